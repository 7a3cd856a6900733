#pragma once
// PointerBubble: the bubble that shows once, after the welcome window, where the program's
// icon lives: under the tray icon with its arrow pointing up at it; where a tray holds the
// icon without saying where (a StatusNotifierItem tray), at the top centre of the screen
// without an arrow, saying the icon is in the tray; or, when no tray shows the icon, there
// too, saying how to show it, with the shortcut that opens the panel when one works. The
// last two offer to open the panel anyway. It fades out by itself after 30 s (60 s for the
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

class Motion;
class OverlayWindow;

class PointerBubble final : public QObject {
    Q_OBJECT

public:
    using Form = PointerContent::Form;

    static constexpr QSizeF size{260, 81};
    static constexpr QSizeF inTraySize{340, 113};
    static constexpr QSizeF hiddenSize{340, 141};
    static constexpr double arrowHeight = 9;
    // Between the icon (or the top of the visible area) and the arrow's tip.
    static constexpr double gap = 2;
    static constexpr Seconds shownFor = 30;
    static constexpr Seconds hiddenShownFor = 60;

    explicit PointerBubble(QQmlEngine& engine, QObject* parent = nullptr);
    ~PointerBubble() override;

    // The keys that open the panel now ("Ctrl+Alt+Super+S"), for the explanation to quote;
    // none when no shortcut for it works. Set once by the owner; unset, none.
    std::function<std::optional<QString>()> openPanelShortcut;

    // Under the icon's frame; without one, on that screen, saying the icon is in the tray
    // when a tray holds it, else how to show it. `open` opens the panel when the bubble is
    // clicked.
    void show(std::optional<platform::DesignRect> iconFrame, bool trayHoldsIcon,
              const platform::ScreenArea& screen, std::function<void()> open);
    // Cancels the automatic hide and fades the bubble out if it shows.
    void hide();
    // A click on the bubble or its button: hides it, then opens the panel.
    void activate();

    bool isShown() const;
    Form form() const { return form_; }
    bool isIconHidden() const { return form_ == Form::Hidden; }
    bool isHidePending() const { return hiding_.isRunning(); }
    OverlayWindow& window() const { return *window_; }
    const PointerContent& content() const { return content_; }

    // The bubble's frame, and its arrow tip's x inside it (none in the hidden-icon form).
    struct Placement {
        platform::DesignRect frame;
        std::optional<double> arrowX;
    };
    static Form formFor(const std::optional<platform::DesignRect>& iconFrame, bool trayHoldsIcon);
    static QSizeF sizeOf(Form form);
    static Placement placement(Form form, std::optional<platform::DesignRect> iconFrame,
                               const platform::ScreenArea& screen);

    // What the view shows for that placement, quoting the open-panel shortcut when it works.
    static PointerContent::Fields contentFor(Form form, const Placement& placement,
                                             const std::optional<QString>& openShortcut);
    static QString title(Form form);
    static QString message(Form form, const std::optional<QString>& openShortcut);
    // How to show a hidden icon, and the open-panel shortcut when one works.
    static QString hiddenIconMessage(const std::optional<QString>& openShortcut);

private:
    static Task hideLater(QPointer<PointerBubble> self, Seconds delay);

    PointerContent content_;
    std::unique_ptr<OverlayWindow> window_;
    Motion* fadeIn_ = nullptr;
    Motion* fadeOut_ = nullptr;
    std::function<void()> open_;
    Form form_ = Form::Pointing;
    Task hiding_;
};

} // namespace mufflin
