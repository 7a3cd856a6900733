#pragma once
// AppsPage: the Apps page's decisions: every known app as a row under "Apps" (not running,
// or a regular app) or "System and background" (running, not a regular app), each with
// its summary line, placement, level, output, the Muted, Louder, EQ and Ignore calls
// chips and whether Reset has anything to forget; which one row is open; and what each
// control does. Everything is read from the volume controller (the level in force) and
// changed through its operations; turning Louder or EQ on asks the boost warning first.
// Made by the page's view with the settings presenter; main thread.

#include "model/AppRecords.hpp"

#include "settings/PageRecords.hpp"
#include "settings/SettingsPresenter.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

class VolumeController;

class AppsPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppsPagePresenter)

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    Q_PROPERTY(QList<mufflin::AppSettingsRow> apps READ apps NOTIFY changed)
    Q_PROPERTY(QList<mufflin::AppSettingsRow> backgroundApps READ backgroundApps NOTIFY changed)
    Q_PROPERTY(QString openAppID READ openAppID NOTIFY changed)

public:
    explicit AppsPage(QObject* parent = nullptr);

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);

    QList<AppSettingsRow> apps() const { return rows(false); }
    QList<AppSettingsRow> backgroundApps() const { return rows(true); }
    QString openAppID() const { return openAppID_; }

    // Opens the row, closing the one that was open; the open row closes.
    Q_INVOKABLE void toggle(const QString& appID);
    Q_INVOKABLE void setPlacement(const QString& appID, const QString& placement);
    Q_INVOKABLE void setVolume(const QString& appID, double volume);
    Q_INVOKABLE void toggleMute(const QString& appID);
    Q_INVOKABLE void toggleBoost(const QString& appID);
    Q_INVOKABLE void toggleEQ(const QString& appID);
    Q_INVOKABLE void toggleIgnoresCalls(const QString& appID);
    Q_INVOKABLE void reset(const QString& appID);

    // The placement picker: the four placements, the app's ticked; items carry "placement".
    Q_INVOKABLE QVariantList placementEntries(const QString& appID) const;
    // The output picker: the default output ("System Output (Speakers)"), every connected
    // output, and the app's remembered output when it is not connected; items carry "uid"
    // ("" for the default output).
    Q_INVOKABLE QVariantList outputEntries(const QString& appID) const;
    Q_INVOKABLE void chooseOutput(const QString& appID, const QString& uid);

    static QString placementTitle(PanelPlacement placement);
    // "Playing · 40% · Muted · On Speakers"
    static QString summary(const VolumeController& controller, const KnownApp& app);
    // Whether anything is set for the app that Reset would forget.
    static bool canReset(const VolumeController& controller, const QString& appID);
    // The placement the picker shows: pinned while the app is in the pin list.
    static PanelPlacement shownPlacement(const VolumeController& controller, const QString& appID);

signals:
    void presenterChanged();
    void changed();

private:
    VolumeController* controller() const;
    QList<AppSettingsRow> rows(bool background) const;
    QString outputTitle(const QString& appID) const;

    QPointer<SettingsPresenter> presenter_;
    QString openAppID_;
};

} // namespace mufflin
