#pragma once
// GettingStarted: the checklist at the top of the Help page. Five first steps, each done by
// what the program already knows: the permission to record system audio is allowed,
// Mufflin opens at login, an app's volume was changed once ("startedChangingApp"), an app
// was pinned once ("startedPinningApp"), and a look was picked (any of "popoverLayout",
// "theme", "menuBarIcon" and "panelBackground" stored, whatever its value). The steps follow
// the permission, the login item and the store live, so a step turns done while the page is
// open. Hidden ("gettingStartedHidden") or with every step done, the list folds to a
// summary, which "Show" expands again until the page is next built (appeared()).
//
// One long-lived instance made by the settings window with the permission it is handed
// and the login item; main thread.

#include "settings/PageRecords.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

namespace mufflin {

class AudioPermission;

namespace platform {
class LaunchAtLogin;
class UserDefaults;
} // namespace platform

class GettingStarted : public QObject {
    Q_OBJECT
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(int total READ total CONSTANT)
    // "3 of 5 done".
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY changed)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY changed)
    // "All done" or the count.
    Q_PROPERTY(QString summaryCaption READ summaryCaption NOTIFY changed)
    // In order.
    Q_PROPERTY(QList<mufflin::ChecklistStep> steps READ steps NOTIFY changed)
    Q_PROPERTY(QString tipsCaption READ tipsCaption NOTIFY changed)
    Q_PROPERTY(bool canShowTipsAgain READ canShowTipsAgain NOTIFY changed)

public:
    enum class Step { systemAudio, openAtLogin, changeVolume, pinApp, pickLook };
    static constexpr int stepCount = 5;

    GettingStarted(platform::UserDefaults& store, AudioPermission& permission, platform::LaunchAtLogin& login,
                   QObject* parent = nullptr);

    std::array<bool, stepCount> doneSteps() const;
    int doneCount() const;
    static int total() { return stepCount; }
    QString countText() const;
    bool isHidden() const;
    bool isExpanded() const { return expanded_; }
    bool showsSummary() const;
    QString summaryCaption() const;
    QList<ChecklistStep> steps() const;
    QString caption(Step step) const;
    // The step's button while it is not done; empty when it has none.
    QString button(Step step) const;
    // The panel's first-run tips are over ("panelTip" done or absent).
    bool canShowTipsAgain() const;
    QString tipsCaption() const;

    // The page was built: the list starts folded again (when hidden or all done) and the
    // login step reads the desktop's state, which may have changed meanwhile.
    Q_INVOKABLE void appeared();
    // A step's button: asks again for the permission, turns opening at login on, or opens
    // the Appearance page.
    Q_INVOKABLE void act(int step);
    // "Hide" (true, false) and "Show" (false, true).
    Q_INVOKABLE void setHidden(bool hidden, bool expanded);
    // The panel shows its tips again from the first one.
    Q_INVOKABLE void showTipsAgain();

signals:
    void changed();

private:
    platform::UserDefaults& store_;
    QPointer<AudioPermission> permission_;
    QPointer<platform::LaunchAtLogin> login_;
    bool expanded_ = false;
};

} // namespace mufflin
