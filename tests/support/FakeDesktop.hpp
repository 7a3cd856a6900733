#pragma once
// Fakes of the desktop around the tray icon, for tests of TrayController and what
// later hangs off it: a tray icon that records what it was given and lets the test click,
// middle-click and scroll it, an outside-click watch the test presses, and a shortcut
// registrar the test presses keys on. Main thread.

#include "app/TrayController.hpp"
#include "platform/hotkeys/HotKeyRegistrar.hpp"
#include "platform/tray/TrayIcon.hpp"
#include "platform/windowing/OutsideClickMonitor.hpp"

#include <QPointer>

namespace mufflin::test {

class FakeTrayIcon final : public platform::TrayIcon {
    Q_OBJECT
public:
    Kind kind() const override { return kind_; }
    bool isShown() const override { return kind_ != Kind::none; }
    void setIcon(const Icon& icon) override {
        images = icon.images;
        themedName = icon.themedName;
        ++imageSets;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const QList<MenuEntry>& entries) override { menu = entries; }
    std::optional<QRect> geometry() const override { return frame; }
    Backdrop backdrop() const override { return backdrop_; }

    // What the host would do.
    void click(std::optional<QPoint> nativePosition = std::nullopt, const QString& activationToken = {}) {
        emit activated(nativePosition, activationToken);
    }
    void middleClick() { emit middleClicked(); }
    void scroll(int delta, Qt::Orientation orientation = Qt::Vertical) { emit scrolled(delta, orientation); }
    void sitOn(const Backdrop& backdrop) {
        backdrop_ = backdrop;
        emit backdropChanged();
    }

    Kind kind_ = Kind::statusNotifierItem;
    Backdrop backdrop_;
    std::optional<QRect> frame; // logical, as an X11 tray reports it
    QList<QImage> images;
    QString themedName;
    int imageSets = 0;
    QString toolTip;
    QList<MenuEntry> menu;
};

class FakeOutsideClicks final : public platform::OutsideClickMonitor {
    Q_OBJECT
public:
    void start() override {
        running_ = true;
        ++starts;
    }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    // A press outside the program's windows; reported only while running, as the real one.
    void press(QPointF logicalPosition) {
        if (running_) emit clicked(logicalPosition);
    }
    int starts = 0;

private:
    bool running_ = false;
};

// The fakes handed to a controller, still reachable by the test.
struct FakeDesktop {
    QPointer<FakeTrayIcon> tray;
    QPointer<FakeOutsideClicks> outsideClicks;
    // Owned by the controller's shortcuts, which live as long as it does.
    platform::FakeHotKeyRegistrar* hotKeys = nullptr;

    TrayController::Desktop make() {
        auto trayIcon = std::make_unique<FakeTrayIcon>();
        auto clicks = std::make_unique<FakeOutsideClicks>();
        auto registrar = std::make_unique<platform::FakeHotKeyRegistrar>();
        tray = trayIcon.get();
        outsideClicks = clicks.get();
        hotKeys = registrar.get();
        return {std::move(trayIcon), std::move(clicks), std::move(registrar)};
    }
};

} // namespace mufflin::test
