#pragma once
// CallsPage: the Calls page's decisions: the status of a call that turns the other apps
// down now (with "Ignore" for an ordinary app, never for the system's call or
// screen-sharing service), the list of apps ignored for calls and the Add App menu
// (ordinary apps, then running background apps under "Background", then "Choose App…" over
// the application chooser). The ducking settings are the settings presenter's stored
// settings. Made by the page's view with the settings presenter, over its engine's apps and
// icons (ViewServices), or in C++ over the ones it is given; main thread.

#include "settings/PageRecords.hpp"
#include "settings/SettingsPresenter.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class AppIconCache;
class VolumeController;

namespace platform {
class Applications;
}

class CallsPage : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_NAMED_ELEMENT(CallsPagePresenter)
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    // "Turned down now for Video Calls"; empty while no call turns the others down.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool offersIgnore READ offersIgnore NOTIFY changed)
    // In the order of the known apps.
    Q_PROPERTY(QList<mufflin::IgnoredCallApp> ignoredApps READ ignoredApps NOTIFY changed)

public:
    static constexpr char screenSharingID[] = "com.apple.replayd";
    static constexpr char systemCallsID[] = "com.apple.avconferenced";

    // Made by QML: the apps and the icons come with classBegin.
    explicit CallsPage(QObject* parent = nullptr);
    // Over `applications` and `icons`, which outlive it.
    CallsPage(platform::Applications& applications, AppIconCache& icons, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);

    QString status() const;
    bool offersIgnore() const;
    QList<IgnoredCallApp> ignoredApps() const;

    // Ignores the app whose call turns the others down now.
    Q_INVOKABLE void ignoreCallApp();
    Q_INVOKABLE void remove(const QString& appID);
    // The Add App menu for SettingsMenu; app items carry "appID", the last item "choose".
    Q_INVOKABLE QVariantList addMenuEntries() const;
    Q_INVOKABLE void performAdd(const QVariantMap& entry);
    // Opens the application chooser; every chosen app is ignored.
    Q_INVOKABLE void chooseApps();

signals:
    void presenterChanged();
    void changed();

private:
    VolumeController* controller() const;

    platform::Applications* applications_ = nullptr;
    QPointer<AppIconCache> icons_;
    QPointer<SettingsPresenter> presenter_;
};

} // namespace mufflin
