#pragma once
// Where one app plays:
//   - OutputPicker: the "Play On" choice of an app's menu and of its output button: the
//     system's default output ("System Output (Speakers)"), every connected output, and
//     the app's remembered output when it is not connected ("Earbuds (not connected)").
//     The check sits on the app's route (the active preset's output for it, else its
//     saved one), or on the default output when it has none. Choosing a connected output
//     routes the app there; choosing the default output or the output that is not
//     connected clears the route, so the app follows the default output again.
//   - OutputButtonPresenter: the round "output" button of an app row, a filled speaker
//     while the app has a route of its own; its menu is the picker, inline.
// Main thread.

#include "panel/MenuModel.hpp"
#include "panel/RoundButtonPresenter.hpp"

#include <QPointer>

class QQuickItem;

Q_MOC_INCLUDE("model/VolumeController.hpp")

namespace mufflin {

class OutputDeviceMonitor;
class VolumeController;

class OutputPicker {
public:
    OutputPicker() = delete;

    // The name of the system's default output: its data source's, else its own; "none"
    // when no listed output is the default.
    static QString defaultOutputName(const OutputDeviceMonitor& devices);
    static QList<MenuItem::Choice> choices(const VolumeController& controller, const QString& appID);
    // The route's UID, or "" (the default output) when the app has none.
    static QString selection(const VolumeController& controller, const QString& appID);
    static void choose(VolumeController& controller, const QString& appID, const QString& uid);
    // The picker as a menu item; it finds the controller and the app again when chosen.
    static MenuItem item(VolumeController& controller, const QString& appID, bool isInline);
};

class OutputButtonPresenter : public RoundButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(mufflin::VolumeController* controller READ controller WRITE setController NOTIFY inputsChanged)
    Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY inputsChanged)
    // The display text of the app in the texts, usually its name.
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY inputsChanged)

public:
    // With a route, the name of its output.
    static Face faceFor(bool hasRoute);
    static Texts textsFor(const std::optional<QString>& routeName, const QString& target);

    explicit OutputButtonPresenter(QObject* parent = nullptr);

    VolumeController* controller() const { return controller_; }
    void setController(VolumeController* controller);
    QString appID() const { return appID_; }
    void setAppID(const QString& id);
    QString target() const { return target_; }
    void setTarget(const QString& target);

    MenuModel menu() const;
    Q_INVOKABLE void popupBelow(QQuickItem* button);

signals:
    void inputsChanged();

private:
    void update();

    QPointer<VolumeController> controller_;
    QString appID_;
    QString target_;
};

} // namespace mufflin
