#pragma once
// AppList: the audio processes as the panel lists them. A pass turns the process monitor's
// list into apps (one per bundle id, else per name, in the order of their first process),
// keeps since when each app plays, and sorts the apps into four groups: pinned (in pin
// order), playing (placed automatically and playing for a second or more, newest first),
// quiet (placed there, or regular apps that do not play, by name) and hidden (the rest).
// An app that starts playing is promoted once its second is up, by a pass the list asks
// its owner for. It also finds the app a helper process belongs to.
//
// Owned by VolumeController, which runs the passes and hands it the desktop's apps (where a
// helper's bundle lies) and what to do when a promotion is due. Its groups notify only when they change; its
// task holds it weakly. Main thread only.

#include "audio/AudioProcess.hpp"
#include "model/AppRecords.hpp"
#include "platform/Task.hpp"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mufflin {

namespace platform {
class Applications;
}

class AppList final : public QObject {
    Q_OBJECT

public:
    // Since when each app plays, on the scheduler's continuous clock.
    using PlayingSince = QMap<QString, Seconds>;

    static constexpr Seconds promotionDelay = 1.0; // an app plays this long before it is listed as playing
    static constexpr Seconds minimumPromotionWait = 0.05;

    // `promote` runs a new pass once an app has played long enough to be listed as playing.
    AppList(const platform::Applications& workspace, std::function<void()> promote,
            QObject* parent = nullptr);
    ~AppList() override;

    const QList<AudioApp>& pinnedApps() const { return pinnedApps_; }
    const QList<AudioApp>& playingApps() const { return playingApps_; }
    const QList<AudioApp>& silentApps() const { return silentApps_; }
    const QList<AudioApp>& hiddenApps() const { return hiddenApps_; }
    // The listed apps: pinned, playing, quiet, hidden.
    QList<AudioApp> allApps() const;
    const PlayingSince& playingSince() const { return playingSince_; }

    // The listed app with this id, or the first whose processes include this process, or
    // the first with this pid.
    std::optional<AudioApp> app(const QString& appID) const;
    std::optional<AudioApp> appWithProcess(quint32 processID) const;
    std::optional<QString> appIDForPID(qint32 pid) const;

    // The first half of a pass: the apps of these processes, at `now`, where a process
    // whose tap heard nothing for a while (one of `silentProcessIDs`) does not count as
    // playing; keeps since when each of them plays.
    QList<AudioApp> makeApps(const QList<AudioProcess>& processes, const QSet<quint32>& silentProcessIDs,
                             Seconds now);
    // The second half: sorts the apps of makeApps into the four groups, by the pins and the
    // placement in force of each, and schedules the next promotion.
    void sort(const QList<AudioApp>& apps, const QStringList& pinnedAppIDs,
              const std::function<PanelPlacement(const QString& appID)>& placementOf, Seconds now);

    // The app a helper's id belongs to, when the helper's bundle lies inside the app's.
    std::optional<QString> owningAppID(const QString& appID) const;

signals:
    void pinnedAppsChanged();
    void playingAppsChanged();
    void silentAppsChanged();
    void hiddenAppsChanged();

private:
    // One app from its processes (never empty), in monitor order.
    static AudioApp makeApp(const QString& appID, const QList<AudioProcess>& processes,
                            const QSet<quint32>& silentProcessIDs);
    bool playedLongEnough(const AudioApp& app, Seconds now) const;
    void setPinnedApps(const QList<AudioApp>& apps);
    void setPlayingApps(const QList<AudioApp>& apps);
    void setSilentApps(const QList<AudioApp>& apps);
    void setHiddenApps(const QList<AudioApp>& apps);
    static Task runPromotion(QPointer<AppList> self, Seconds delay);

    const platform::Applications& workspace_;
    std::function<void()> promote_;
    QList<AudioApp> pinnedApps_;
    QList<AudioApp> playingApps_;
    QList<AudioApp> silentApps_;
    QList<AudioApp> hiddenApps_;
    // The same apps by id.
    QHash<QString, AudioApp> listedByID_;
    PlayingSince playingSince_;
    Task promotion_;
};

} // namespace mufflin
