#pragma once
// The presenters of the small round buttons that a row puts in its action cluster:
//   - MuteButtonPresenter: mutes or unmutes what the row stands for (an app, "the
//     System"); a press is the owner's.
//   - PinButtonPresenter: pins an app to the top of the panel; a press is the owner's.
//   - CallButtonPresenter: whether an app that uses the microphone counts as a call, so
//     that the other apps are turned down while it does. It shows only while ducking
//     during calls is on ("ducksDuringCalls") and the app uses the microphone, follows
//     both and the model's ignored apps, and a press stores the opposite of the state on
//     screen at the press.
// Each decides its face and texts from its inputs; the static functions are those tables.
// Mute and pin share ToggleButtonPresenter, which holds the state and the target.
// Main thread.

#include "panel/RoundButtonPresenter.hpp"

#include <QPointer>

Q_MOC_INCLUDE("model/VolumeController.hpp")

namespace mufflin {

class VolumeController;

// A button with two faces for what it acts on, `target` (an app's name, "the System"):
// its face and texts come from the subclass's tables for the state and the target.
class ToggleButtonPresenter : public RoundButtonPresenter {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY inputsChanged)

public:
    using FaceTable = Face (*)(bool on);
    using TextsTable = Texts (*)(bool on, const QString& target);

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    QString target() const { return target_; }
    void setTarget(const QString& target);

signals:
    void inputsChanged();

protected:
    ToggleButtonPresenter(FaceTable faceFor, TextsTable textsFor, QObject* parent);

private:
    void update();

    FaceTable faceFor_;
    TextsTable textsFor_;
    bool isOn_ = false;
    QString target_;
};

class MuteButtonPresenter : public ToggleButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    // The target is the display text of what is muted: an app's name, "the System", "all
    // apps".
    Q_PROPERTY(bool isMuted READ isOn WRITE setIsOn NOTIFY inputsChanged)

public:
    static Face faceFor(bool isMuted);
    static Texts textsFor(bool isMuted, const QString& target);

    explicit MuteButtonPresenter(QObject* parent = nullptr)
        : ToggleButtonPresenter(&faceFor, &textsFor, parent) {}
};

class PinButtonPresenter : public ToggleButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isPinned READ isOn WRITE setIsOn NOTIFY inputsChanged)

public:
    static Face faceFor(bool isPinned);
    static Texts textsFor(bool isPinned, const QString& target);

    explicit PinButtonPresenter(QObject* parent = nullptr)
        : ToggleButtonPresenter(&faceFor, &textsFor, parent) {}
};

class CallButtonPresenter : public RoundButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(mufflin::VolumeController* controller READ controller WRITE setController NOTIFY inputsChanged)
    Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY inputsChanged)
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY inputsChanged)
    // The app uses the microphone now.
    Q_PROPERTY(bool isUsingInput READ isUsingInput WRITE setIsUsingInput NOTIFY inputsChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    // The app never counts as a call.
    Q_PROPERTY(bool ignored READ isIgnored NOTIFY changed)

public:
    static bool isShownFor(bool ducksDuringCalls, bool isUsingInput) {
        return ducksDuringCalls && isUsingInput;
    }
    static Face faceFor(bool ignored);
    static Texts textsFor(bool ignored, const QString& name);

    explicit CallButtonPresenter(QObject* parent = nullptr);

    VolumeController* controller() const { return controller_; }
    void setController(VolumeController* controller);
    QString appID() const { return appID_; }
    void setAppID(const QString& id);
    QString appName() const { return appName_; }
    void setAppName(const QString& name);
    bool isUsingInput() const { return isUsingInput_; }
    void setIsUsingInput(bool using_);
    bool isShown() const { return shown_; }
    bool isIgnored() const { return ignored_; }

    // Stores the opposite of the state on screen.
    Q_INVOKABLE void press();

signals:
    void inputsChanged();

private:
    void update();

    QPointer<VolumeController> controller_;
    QString appID_;
    QString appName_;
    bool isUsingInput_ = false;
    bool shown_ = false;
    bool ignored_ = false;
};

} // namespace mufflin
