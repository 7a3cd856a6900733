/*
 * Shows a level, a preset switch or the permission notice in a small window near the tray icon,
 * then fades it out after a given time. show() turns the kind into plain fields for the view,
 * works out the frame from the anchor and the screens, and starts both the fade-in and the hide
 * timer. Repeated calls reuse the same window and content_, so an overlay already up changes in
 * place. hide() only starts the fade-out, at whose end the window unmaps itself.
 */
#include "overlay/VolumeOverlay.hpp"

#include "overlay/OverlayModule.hpp"
#include "overlay/OverlayWindow.hpp"
#include "platform/OutsideText.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "toolkit/Theme.hpp"
#include "toolkit/VolumeTrack.hpp"

#include <QPainterPath>
#include <QQuickItem>
#include <QVariantMap>

#include <algorithm>

namespace mufflin {

using platform::DesignRect;

// The view is given a pointer to content_, which is declared before window_ and so outlives the
// window and its view.
VolumeOverlay::VolumeOverlay(QQmlEngine& engine, QObject* parent)
    : QObject(parent), window_(std::make_unique<OverlayWindow>(
                           engine, QUrl(QLatin1String(OverlayModule::volumeOverlayViewUrl)),
                           QVariantMap{{QStringLiteral("content"), QVariant::fromValue(&content_)}})) {
    // Being a child object, the table goes after window_ does, so a fade in progress does not lose
    // its curve.
    auto* motion = new MotionTable(this);
    fadeIn_ = motion->byName(QStringLiteral("overlayIn"));
    fadeOut_ = motion->byName(QStringLiteral("overlayOut"));
    window_->setClickThrough(true);
    window_->onViewMade = [this](QQuickItem& view) {
        connect(&view, SIGNAL(openSettings()), this, SLOT(openAudioCaptureSettings()));
    };
}

VolumeOverlay::~VolumeOverlay() = default;

QString VolumeOverlay::levelText(float volume, bool muted) {
    // Mute hides the percentage, though the volume itself is still passed on in the content.
    return muted ? QStringLiteral("Muted") : volumetrack::percentText(volume);
}

double VolumeOverlay::widthFor(const Kind& kind) {
    return std::holds_alternative<Permission>(kind) ? permissionWidth : width;
}

DesignRect VolumeOverlay::frameFor(double w, const DesignRect& anchor,
                                   const std::vector<platform::ScreenArea>& screens,
                                   std::optional<std::size_t> mainScreen) {
    const auto screen = platform::placement::screenFor(anchor, screens, std::nullopt, mainScreen);
    // When no screen is found, an empty area stands in, so screens is not indexed without a valid
    // position.
    const platform::ScreenArea area = screen ? screens[*screen] : platform::ScreenArea{};
    const DesignRect& visible = area.visible;
    // A zero anchor means the icon's place is unknown; the tray corner then serves as the icon for
    // both x and y.
    const DesignRect icon = anchor.isZero() ? platform::placement::trayCorner(visible) : anchor;
    // The right-hand limit wins on a screen too narrow for both margins.
    double x = std::max(icon.midX() - w / 2, visible.minX() + platform::placement::screenMargin);
    // With a margin of 12 and w 240, a visible area from 0 to 1920 and an icon centred at 1900
    // give 1780, held back to 1920 - 12 - 240 = 1668. On an area only 200 wide the left limit
    // gives 12 but this one gives -52, which is used.
    x = std::min(x, visible.maxX() - platform::placement::screenMargin - w);
    const double y = platform::placement::hungWindowMinY(icon, area.frame, visible, height, gap);
    return {x, y, w, height};
}

OverlayContent::Fields VolumeOverlay::contentFor(const Kind& kind) {
    using Shown = OverlayContent::Kind;
    // Each branch fills only the fields its kind uses. The rest keep their defaults, so nothing of
    // the previous kind lingers once set() replaces the whole.
    OverlayContent::Fields fields;
    if (const auto* content = std::get_if<Content>(&kind)) {
        fields.kind = Shown::Level;
        fields.title = platform::shownName(content->title);
        fields.iconPid = content->iconPid;
        fields.volume = content->volume;
        fields.muted = content->isMuted;
        fields.levelText = levelText(content->volume, content->isMuted);
    } else if (const auto* preset = std::get_if<PresetSwitch>(&kind)) {
        fields.kind = Shown::Preset;
        fields.title = platform::shownName(preset->preset.name);
        fields.preset = QVariant::fromValue(preset->preset);
        fields.number = preset->number;
        fields.isOn = preset->isOn;
        fields.levelText = preset->isOn ? QStringLiteral("On") : QStringLiteral("Off");
        fields.detail = preset->detail;
    } else {
        // The notice has no text here; the view knows it by its kind alone.
        fields.kind = Shown::Permission;
    }
    return fields;
}

bool VolumeOverlay::isShown() const {
    // Stays true during a fade-out, until the window is unmapped.
    return window_->isShown();
}

void VolumeOverlay::show(const Kind& kind, const DesignRect& anchor, Seconds duration) {
    // Kept after the overlay hides, so kind() still tells what showed last.
    kind_ = kind;
    // Must come before view(), so that a view made on this call is built with its content.
    content_.set(contentFor(kind));
    window_->view(); // made with its content on the first show
    // Set on every show, since the same window serves kinds that let presses through and the
    // notice that takes them.
    window_->setClickThrough(!std::holds_alternative<Permission>(kind));
    const platform::DesktopMap desktop = platform::DesktopMap::current();
    const double w = widthFor(kind);
    const DesignRect frame = frameFor(w, anchor, desktop.screens(), desktop.primary());
    window_->setFrame(frame);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, height), cornerRadius, cornerRadius);
    window_->setShape(shape);
    // An overlay already up keeps its opacity, so repeated level changes do not flicker; only a
    // hidden one starts from 0.
    if (!window_->isShown()) {
        window_->setAlpha(0);
        window_->orderFront();
    }
    // Also when it shows: a fade-out in progress turns back to full opacity.
    window_->fadeTo(1, *fadeIn_);
    // Replaces the timer of the previous show, so the time counts from the latest change.
    hiding_ = hideLater(this, duration);
}

Task VolumeOverlay::hideLater(QPointer<VolumeOverlay> self, Seconds duration) {
    const bool slept = co_await sleepFor(duration);
    if (!slept || !self) co_return;
    // This task is the one hiding_ refers to, and hide() cancels hiding_, so it is released before
    // the call.
    self->hiding_.detach();
    self->hide();
}

void VolumeOverlay::hide() {
    // Cancelled even when the window is not up: where orderFront() could not show it, show() has
    // still started a timer.
    hiding_.cancel();
    if (!window_->isShown()) return;
    window_->fadeTo(0, *fadeOut_);
}

void VolumeOverlay::openAudioCaptureSettings() {
    QPointer<VolumeOverlay> self(this);
    if (onOpenSettings) onOpenSettings();
    if (self) hide();
}

} // namespace mufflin
