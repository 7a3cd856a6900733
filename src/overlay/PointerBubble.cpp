#include "overlay/PointerBubble.hpp"

#include "model/HotKeys.hpp"
#include "overlay/Bubble.hpp"
#include "overlay/OverlayModule.hpp"
#include "overlay/OverlayWindow.hpp"
#include "toolkit/Theme.hpp"

#include <QQuickItem>

#include <algorithm>

namespace mufflin {

using platform::DesignRect;

PointerBubble::PointerBubble(QQmlEngine& engine, const platform::UserDefaults& store, QObject* parent)
    : QObject(parent), store_(store),
      window_(std::make_unique<OverlayWindow>(
          engine, QUrl(QLatin1String(OverlayModule::pointerBubbleViewUrl)),
          QVariantMap{{QStringLiteral("content"), QVariant::fromValue(&content_)}})) {
    auto* motion = new MotionTable(this);
    fadeIn_ = motion->byName(QStringLiteral("bubbleIn"));
    fadeOut_ = motion->byName(QStringLiteral("bubbleOut"));
    window_->onViewMade = [this](QQuickItem& view) {
        connect(&view, SIGNAL(open()), this, SLOT(activate()));
    };
}

PointerBubble::~PointerBubble() = default;

QString PointerBubble::title(bool iconHidden) {
    return iconHidden ? QStringLiteral("Mufflin's icon can't be seen") : QStringLiteral("Mufflin lives here");
}

QString PointerBubble::message(bool iconHidden, const platform::UserDefaults& store) {
    return iconHidden ? hiddenIconMessage(store)
                      : QStringLiteral("Click the icon whenever you want to change a volume.");
}

QString PointerBubble::hiddenIconMessage(const platform::UserDefaults& store) {
    QString text =
        QStringLiteral("Show it by enabling the desktop's tray (for example a StatusNotifierItem or "
                       "AppIndicator extension).");
    if (const auto shortcut = HotKeys::shortcut(store, HotKeys::Target::action(HotKeys::Action::openPanel)))
        text += QStringLiteral(" Meanwhile, %1 opens it.").arg(shortcut->text());
    return text;
}

PointerBubble::Placement PointerBubble::placement(std::optional<DesignRect> iconFrame,
                                                  const platform::ScreenArea& screen) {
    const bool hidden = !iconFrame;
    const QSizeF bubble = hidden ? hiddenSize : size;
    const DesignRect& visible = screen.visible;
    const double anchorX = hidden ? screen.frame.midX() : iconFrame->midX();
    // The right-hand limit wins on a screen too narrow for both margins.
    double x = std::max(anchorX - bubble.width() / 2, visible.minX() + platform::placement::screenMargin);
    x = std::min(x, visible.maxX() - platform::placement::screenMargin - bubble.width());
    double y;
    if (hidden)
        y = visible.maxY() - gap - bubble.height();
    else
        y = platform::placement::hungWindowMinY(*iconFrame, screen.frame, visible, bubble.height(), gap);
    Placement result{{x, y, bubble.width(), bubble.height()}, std::nullopt};
    if (!hidden) result.arrowX = anchorX - x;
    return result;
}

PointerContent::Fields PointerBubble::contentFor(const Placement& placement,
                                                 const platform::UserDefaults& store) {
    const bool hidden = !placement.arrowX;
    return {hidden, placement.arrowX.value_or(-1), title(hidden), message(hidden, store)};
}

bool PointerBubble::isShown() const {
    return window_->isShown();
}

void PointerBubble::show(std::optional<DesignRect> iconFrame, const platform::ScreenArea& screen,
                         std::function<void()> open) {
    isIconHidden_ = !iconFrame;
    open_ = std::move(open);
    const Placement place = placement(iconFrame, screen);
    content_.set(contentFor(place, store_));
    window_->view(); // made with its content on the first show
    window_->setFrame(place.frame);
    window_->setShape(
        Bubble::path(QRectF(0, 0, place.frame.width, place.frame.height), place.arrowX, arrowHeight));
    window_->setAlpha(0);
    window_->orderFront();
    window_->fadeTo(1, *fadeIn_);
    hiding_ = hideLater(this, isIconHidden_ ? hiddenShownFor : shownFor);
}

Task PointerBubble::hideLater(QPointer<PointerBubble> self, Seconds delay) {
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    self->hiding_.detach();
    self->hide();
}

void PointerBubble::hide() {
    hiding_.cancel();
    if (!window_->isShown()) return;
    window_->fadeTo(0, *fadeOut_);
}

void PointerBubble::activate() {
    const std::function<void()> open = open_;
    hide();
    if (open) open();
}

} // namespace mufflin
