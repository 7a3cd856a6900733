/*
 * Tells the user where the program's icon is, in a bubble that fades out by itself. show() picks a
 * form from what is known of the icon, and the form decides size, text, position and how long the
 * bubble stays. The result goes into content_, which the view reads, and into the window's frame
 * and shape. Both the timer task and a click end in hide(), which only starts the fade-out; the
 * window unmaps itself when that fade reaches 0.
 */
#include "overlay/PointerBubble.hpp"

#include "overlay/Bubble.hpp"
#include "overlay/OverlayModule.hpp"
#include "overlay/OverlayWindow.hpp"
#include "toolkit/Theme.hpp"

#include <QQuickItem>

#include <algorithm>

namespace mufflin {

using platform::DesignRect;

// The view receives a pointer to content_, so content_ must be declared before window_: it is then
// built first and destroyed after the window and its view.
PointerBubble::PointerBubble(QQmlEngine& engine, QObject* parent)
    : QObject(parent), window_(std::make_unique<OverlayWindow>(
                           engine, QUrl(QLatin1String(OverlayModule::pointerBubbleViewUrl)),
                           QVariantMap{{QStringLiteral("content"), QVariant::fromValue(&content_)}})) {
    // As a child of the bubble, the table is deleted after the window_ member, whose running fades
    // still point to a curve.
    auto* motion = new MotionTable(this);
    fadeIn_ = motion->byName(QStringLiteral("bubbleIn"));
    fadeOut_ = motion->byName(QStringLiteral("bubbleOut"));
    connect(&content_, &PointerContent::openRequested, this, &PointerBubble::activate);
}

PointerBubble::~PointerBubble() = default;

QString PointerBubble::title(Form form) {
    switch (form) {
    case Form::Pointing:
        return QStringLiteral("Mufflin lives here");
    case Form::InTray:
        return QStringLiteral("Mufflin lives in the tray");
    case Form::Hidden:
        return QStringLiteral("Mufflin's icon can't be seen");
    }
    return {};
}

QString PointerBubble::message(Form form, const std::optional<QString>& openShortcut) {
    switch (form) {
    case Form::Pointing:
        return QStringLiteral("Click the icon whenever you want to change a volume.");
    case Form::InTray:
        return QStringLiteral("Click its icon in your panel's tray whenever you want to change a volume.");
    case Form::Hidden:
        return hiddenIconMessage(openShortcut);
    }
    return {};
}

QString PointerBubble::hiddenIconMessage(const std::optional<QString>& openShortcut) {
    QString text =
        QStringLiteral("Show it by enabling the desktop's tray (for example a StatusNotifierItem or "
                       "AppIndicator extension).");
    // A missing or empty shortcut leaves this sentence out, so the text never quotes blank keys.
    if (openShortcut && !openShortcut->isEmpty())
        text += QStringLiteral(" Meanwhile, %1 opens it.").arg(*openShortcut);
    return text;
}

// A known frame wins whatever the tray says; the flag only matters without one.
PointerBubble::Form PointerBubble::formFor(const std::optional<DesignRect>& iconFrame, bool trayHoldsIcon) {
    if (iconFrame) return Form::Pointing;
    return trayHoldsIcon ? Form::InTray : Form::Hidden;
}

QSizeF PointerBubble::sizeOf(Form form) {
    switch (form) {
    case Form::Pointing:
        return size;
    case Form::InTray:
        return inTraySize;
    case Form::Hidden:
        return hiddenSize;
    }
    return size;
}

// Centres the bubble on the icon, or on the screen when there is nothing to point at, then pushes
// it inside the margins. With a margin of 12, a visible area from 0 to 1920 and an icon centred at
// 1900, the 260 wide bubble would start at 1770 but is held at 1920 - 12 - 260 = 1648.
PointerBubble::Placement PointerBubble::placement(Form form, std::optional<DesignRect> iconFrame,
                                                  const platform::ScreenArea& screen) {
    // Only a known frame can be pointed at.
    if (form == Form::Pointing && !iconFrame) form = Form::Hidden;
    const bool pointing = form == Form::Pointing;
    const QSizeF bubble = sizeOf(form);
    const DesignRect& visible = screen.visible;
    const double anchorX = pointing ? iconFrame->midX() : screen.frame.midX();
    // The right-hand limit wins on a screen too narrow for both margins.
    double x = std::max(anchorX - bubble.width() / 2, visible.minX() + platform::placement::screenMargin);
    x = std::min(x, visible.maxX() - platform::placement::screenMargin - bubble.width());
    // Design y grows upwards, so the top edge is maxY. Without an icon, a visible top of 1000 puts
    // the 113 high tray form at 1000 - 2 - 113 = 885.
    double y;
    if (pointing)
        y = platform::placement::hungWindowMinY(*iconFrame, screen.frame, visible, bubble.height(), gap);
    else
        y = visible.maxY() - gap - bubble.height();
    Placement result{{x, y, bubble.width(), bubble.height()}, std::nullopt};
    // Measured from the bubble's left edge after clamping, so the arrow stays on the icon when the
    // bubble was pushed aside: 1900 - 1648 = 252.
    if (pointing) result.arrowX = anchorX - x;
    return result;
}

PointerContent::Fields PointerBubble::contentFor(Form form, const Placement& placement,
                                                 const std::optional<QString>& openShortcut) {
    return {form, QSizeF(placement.frame.width, placement.frame.height), placement.arrowX.value_or(-1),
            title(form), message(form, openShortcut)};
}

bool PointerBubble::isShown() const {
    return window_->isShown();
}

void PointerBubble::show(std::optional<DesignRect> iconFrame, bool trayHoldsIcon,
                         const platform::ScreenArea& screen, std::function<void()> open) {
    form_ = formFor(iconFrame, trayHoldsIcon);
    open_ = std::move(open);
    const Placement place = placement(form_, iconFrame, screen);
    // Filled before view() is called, so that a view made now starts with the right content.
    content_.set(contentFor(form_, place, openPanelShortcut ? openPanelShortcut() : std::nullopt));
    window_->view(); // made with its content on the first show
    window_->setFrame(place.frame);
    window_->setShape(
        Bubble::path(QRectF(0, 0, place.frame.width, place.frame.height), place.arrowX, arrowHeight));
    // Unlike a plain fade to 1, this starts the fade-in from nothing even when the bubble is
    // already up.
    window_->setAlpha(0);
    window_->orderFront();
    window_->fadeTo(1, *fadeIn_);
    // Takes the place of the timer of an earlier show, so the new bubble gets its full time.
    hiding_ = hideLater(this, form_ == Form::Hidden ? hiddenShownFor : shownFor);
}

Task PointerBubble::hideLater(QPointer<PointerBubble> self, Seconds delay) {
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    // hide() cancels hiding_, which is the task running this line, so the task lets go of it
    // first.
    self->hiding_.detach();
    self->hide();
}

void PointerBubble::hide() {
    hiding_.cancel();
    // The window counts as shown until its fade-out ends, so a second hide() during the fade
    // starts a new one from the current opacity.
    if (!window_->isShown()) return;
    window_->fadeTo(0, *fadeOut_);
}

void PointerBubble::activate() {
    // Called through a copy, because opening may lead to a new show() that replaces open_, and
    // nothing of the bubble is used afterwards.
    const std::function<void()> open = open_;
    hide();
    if (open) open();
}

} // namespace mufflin
