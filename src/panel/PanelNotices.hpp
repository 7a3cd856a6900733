#pragma once
// PanelNoticesPresenter: the two boxed notices under the panel's apps. The permission
// notice shows while the permission to record the apps' sound is missing, and its button
// reads the permission afresh (this desktop has no settings pane to send the user to); it
// goes by itself once the permission reports another state. The stuck-app notice shows
// while the volume model names an app whose tap failed to start, with the whole name, and
// "Try Again" hands every listed app's level to the model once more. Made by the panel's
// QML over the engine's permission (ViewServices), or in C++ over a permission it is given.
// Main thread.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("model/VolumeController.hpp")

namespace mufflin {

class AudioPermission;
class VolumeController;

class PanelNoticesPresenter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(
        mufflin::VolumeController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool showsPermission READ showsPermission NOTIFY showsPermissionChanged)
    Q_PROPERTY(QString permissionText READ permissionText CONSTANT)
    Q_PROPERTY(QString permissionButton READ permissionButton CONSTANT)
    // Empty while no app is stuck.
    Q_PROPERTY(QString stuckText READ stuckText NOTIFY stuckTextChanged)

public:
    static QString permissionText() {
        return QStringLiteral("Allow Mufflin to record system audio to change volumes.");
    }
    static QString permissionButton() { return QStringLiteral("Check Again"); }
    static QString stuckTextFor(const QString& appName);

    // Made by QML: the permission comes with classBegin.
    explicit PanelNoticesPresenter(QObject* parent = nullptr);
    // Follows `permission`.
    explicit PanelNoticesPresenter(AudioPermission& permission, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    VolumeController* controller() const;
    void setController(VolumeController* controller);
    bool showsPermission() const { return showsPermission_; }
    QString stuckText() const { return stuckText_; }

    // "Check Again": a fresh look at the permission, never a new request.
    Q_INVOKABLE void checkPermission();
    // "Try Again".
    Q_INVOKABLE void retry();

signals:
    void controllerChanged();
    void showsPermissionChanged();
    void stuckTextChanged();

private:
    void follow(AudioPermission& permission);
    void updatePermission();
    void updateStuck();

    QPointer<AudioPermission> permission_;
    QPointer<VolumeController> controller_;
    QMetaObject::Connection stuckConnection_;
    bool showsPermission_ = false;
    QString stuckText_;
};

} // namespace mufflin
