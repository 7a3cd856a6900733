#pragma once
// PointerBubble: the bubble that shows once, after the welcome window, where the program's
// icon lives: under the tray icon with its arrow pointing up at it, or, when the icon cannot
// be seen, at the top centre of the screen without an arrow, saying how to show it and
// offering to open the panel anyway. It fades out by itself after 30 s (60 s for the
// explanation), when clicked, or when the panel opens. PointerBubbleView.qml draws it.
//
// TrayController makes one and keeps it for its own life; its tasks and actions hold
// it weakly. Times are on the scheduler's continuous clock. Main thread.

#include "overlay/PointerContent.hpp"
#include "platform/Task.hpp"
#include "platform/windowing/DesignGeometry.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace mufflin {

namespace platform {
class UserDefaults;
}

class Motion;
class OverlayWindow;

class PointerBubble final : public QObject {
    Q_OBJECT

public:
    static constexpr QSizeF size{260, 81};
    static constexpr QSizeF hiddenSize{340, 141};
    static constexpr double arrowHeight = 9;
    // Between the icon (or the top of the visible area) and the arrow's tip.
    static constexpr double gap = 2;
    static constexpr Seconds shownFor = 30;
    static constexpr Seconds hiddenShownFor = 60;

    // The open-panel shortcut it names is read from store.
    PointerBubble(QQmlEngine& engine, const platform::UserDefaults& store, QObject* parent = nullptr);
    ~PointerBubble() override;

    // Under the icon's frame, or (none) the hidden-icon form on that screen; `open` opens the
    // panel when the bubble is clicked.
    void show(std::optional<platform::DesignRect> iconFrame, const platform::ScreenArea& screen,
              std::function<void()> open);
    // Cancels the automatic hide and fades the bubble out if it shows.
    void hide();
    // A click on the bubble or its button: hides it, then opens the panel.
    Q_SLOT void activate();

    bool isShown() const;
    bool isIconHidden() const { return isIconHidden_; }
    bool isHidePending() const { return hiding_.isRunning(); }
    OverlayWindow& window() const { return *window_; }

    // The bubble's frame, and its arrow tip's x inside it (none in the hidden-icon form).
    struct Placement {
        platform::DesignRect frame;
        std::optional<double> arrowX;
    };
    static Placement placement(std::optional<platform::DesignRect> iconFrame,
                               const platform::ScreenArea& screen);

    // What the view shows for that placement.
    static PointerContent::Fields contentFor(const Placement& placement, const platform::UserDefaults& store);
    static QString title(bool iconHidden);
    static QString message(bool iconHidden, const platform::UserDefaults& store);
    // How to show a hidden icon, and the open-panel shortcut when there is one.
    static QString hiddenIconMessage(const platform::UserDefaults& store);

private:
    static Task hideLater(QPointer<PointerBubble> self, Seconds delay);

    const platform::UserDefaults& store_;
    PointerContent content_;
    std::unique_ptr<OverlayWindow> window_;
    Motion* fadeIn_ = nullptr;
    Motion* fadeOut_ = nullptr;
    std::function<void()> open_;
    bool isIconHidden_ = false;
    Task hiding_;
};

} // namespace mufflin
