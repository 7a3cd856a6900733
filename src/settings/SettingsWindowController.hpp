#pragma once
// SettingsWindowController: owns the settings window. The application makes it once at
// start-up with the volume controller; show() (the panel's settings button, the welcome
// checklist) brings the window up. The window is made on first showing and kept: closing
// only hides it, and the next show() brings back the same window with its page and its
// sound target. Closing it posts Preferences::panelPreview with false, so a panel preview the
// appearance page started ends. While a text field is being edited, a press anywhere else
// in the window (a slider, a button, empty space) ends the editing; a press on another
// text field leaves it to the focus change.
//
// The window: titled "Mufflin Settings", closable, neither resizable nor minimisable,
// 900 × 680, centred when made; its content is SettingsView. Main thread.

#include "platform/BuildInfo.hpp"

#include <QObject>
#include <QSize>

#include <memory>

class QQuickView;
class QQuickWindow;

namespace mufflin {

class Feedback;
class GettingStarted;
class HelpDesk;
class SettingsPresenter;
class SoundModel;
class UpdatesSection;

namespace platform {
class LaunchAtLogin;
class UpdateController;
class UserDefaults;
} // namespace platform

class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr QSize contentSize{900, 680};
    static constexpr char title[] = "Mufflin Settings";

    // The Updates settings show and change `updates`, which outlives the controller. The
    // login item and the feedback sender are the shared ones unless given (tests).
    SettingsWindowController(platform::UserDefaults& store, SoundModel& sound,
                             platform::UpdateController& updates, platform::LaunchAtLogin* login = nullptr,
                             Feedback* feedback = nullptr, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // What the build says of itself: the About page's version and whether it updates.
    platform::BuildInfo bundle = platform::BuildInfo::main();
    void show();

    // Null until the first show().
    QQuickWindow* window() const;
    SettingsPresenter* presenter() const { return presenter_.get(); }
    HelpDesk* helpDesk() const { return help_.get(); }
    bool isMonitoringClicks() const { return monitoringClicks_; }

signals:
    // Before every show, for whatever brings the program forward (the desktop decides the rest).
    void willShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWindow();

    platform::UserDefaults& store_;
    SoundModel& sound_;
    platform::UpdateController& updater_;
    platform::LaunchAtLogin* login_;
    Feedback* feedback_;
    std::unique_ptr<SettingsPresenter> presenter_;
    std::unique_ptr<GettingStarted> gettingStarted_;
    std::unique_ptr<HelpDesk> help_;
    std::unique_ptr<UpdatesSection> updates_;
    std::unique_ptr<QQuickView> window_;
    bool monitoringClicks_ = false;
};

} // namespace mufflin
