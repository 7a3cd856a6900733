#pragma once
// CallButtonPresenter: whether an app that uses the microphone counts as a call, so that
// the other apps are turned down while it does. It shows only while ducking during calls
// is on ("ducksDuringCalls") and the app uses the microphone, follows both and the model's
// ignored apps, and a press stores the opposite of the state on screen at the press.
// Main thread.
#include "panel/RoundButtonPresenter.hpp"

#include <QPointer>

Q_MOC_INCLUDE("model/VolumeController.hpp")

namespace mufflin {

class VolumeController;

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
