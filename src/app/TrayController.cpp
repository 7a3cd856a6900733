/*
 * Joins the tray icon, the panel, the overlays and the shortcuts to the sound model and the
 * settings store. The constructor prepares the engine, builds the windows on it, connects the
 * inputs, and last applies the stored shortcuts and trackpad edge. Later changes of the store
 * arrive in applyDefaults(), which refreshes the parts that the written keys concern. Whatever
 * affects the icon's look ends in updateIcon(), which gathers the whole state afresh and draws
 * when it differs from the last. The panel's root view waits until hostingView() is first called.
 */
#include "app/TrayController.hpp"

#include "app/FittingHostingView.hpp"
#include "app/PanelWindow.hpp"
#include "app/ShellViews.hpp"
#include "app/TrackpadEdgeMonitor.hpp"
#include "audio/AudioPermission.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/PresetController.hpp"
#include "features/SoundModel.hpp"
#include "model/SettingsSchema.hpp"
#include "model/VolumeController.hpp"
#include "overlay/PointerBubble.hpp"
#include "overlay/VolumeOverlay.hpp"
#include "platform/Installation.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Scheduler.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/appearance/SystemAppearance.hpp"
#include "platform/tray/TrayIcon.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "platform/windowing/OutsideClickMonitor.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace mufflin {

using platform::DesignRect;

TrayController::Desktop TrayController::Desktop::forSession() {
    // Trays that colour icons themselves get the installed symbolic icons, where there are any.
    const auto installation = platform::Installation::forThisProgram();
    return {platform::TrayIcon::forSession(QStringLiteral("mufflin"), QStringLiteral("Mufflin"),
                                           installation ? installation->iconThemeFolder() : QString()),
            platform::OutsideClickMonitor::forSession(), nullptr};
}

TrayController::RootViewFactory TrayController::placeholderRootView() {
    return [](QQmlEngine& engine, SoundModel& sound, std::function<void()>) -> QQuickItem* {
        QQmlComponent component(&engine, QUrl(QLatin1String(shellviews::panelPlaceholderUrl)));
        QObject* created = component.createWithInitialProperties(
            {{QStringLiteral("controller"),
              QVariant::fromValue(static_cast<QObject*>(&sound.controller()))}});
        // A component that failed to load gives a null object and so a null item, and deleting
        // null does nothing. An object that loaded but is no item is deleted here, as the caller
        // gets no pointer to it.
        auto* item = qobject_cast<QQuickItem*>(created);
        if (!item) delete created;
        return item;
    };
}

Seconds TrayController::now() {
    return platform::Scheduler::shared().now();
}

TrayController::TrayController(SoundModel& sound, platform::UserDefaults& store,
                               std::function<void()> openSettings, Desktop desktop, RootViewFactory rootView)
    : sound_(sound), controller_(sound.controller()), presets_(sound.presets()), store_(store),
      openSettings_(std::move(openSettings)), rootView_(std::move(rootView)),
      engine_(std::make_unique<QQmlEngine>()), tray_(std::move(desktop.tray)),
      outsideClicks_(std::move(desktop.outsideClicks)) {
    // The members of Desktop may be null. With these replacements the rest of the class can use
    // both without a test.
    if (!tray_) tray_ = std::make_unique<platform::NoTrayIcon>();
    if (!outsideClicks_) outsideClicks_ = std::make_unique<platform::NoOutsideClicks>();
    // Callbacks that are stored elsewhere without a QObject context capture this pointer and test
    // it at each call. Connections name the controller as their context instead, so they end with
    // it.
    QPointer<TrayController> weak(this);

    // The panel's window; its root view comes with its first show.
    shellviews::prepareEngine(*engine_, store_, sound_.services());
    // The panel, the overlay and the bubble are all built on engine_. It is declared before them
    // in the class and so destroyed after them; keep that order.
    panel_ = std::make_unique<PanelWindow>(*engine_);
    volumeOverlay_ = std::make_unique<VolumeOverlay>(*engine_);
    // The permission notice leads to the panel, whose notice asks for the permission.
    connect(volumeOverlay_.get(), &VolumeOverlay::settingsRequested, this, &TrayController::showPanel);
    pointer_ = std::make_unique<PointerBubble>(*engine_);

    // The icon: its click toggles the panel; its wheel and middle click go to the routes.
    tray_->setToolTip(QStringLiteral("Mufflin"));
    connect(tray_.get(), &platform::TrayIcon::activated, this, &TrayController::activated);
    // The tray's signals carry no modifier keys, so here and for the wheel they are read as the
    // event arrives.
    connect(tray_.get(), &platform::TrayIcon::middleClicked, this, [this] {
        handleIconEvent(
            {IconEvent::Kind::middleClick, 0, Qt::Vertical, QGuiApplication::queryKeyboardModifiers()});
    });
    connect(tray_.get(), &platform::TrayIcon::scrolled, this, [this](int delta, Qt::Orientation orientation) {
        handleIconEvent(
            {IconEvent::Kind::scroll, delta, orientation, QGuiApplication::queryKeyboardModifiers()});
    });
    // Trays that show the icon's own menu: GNOME's on a click, most others on a right click.
    tray_->setMenu(iconMenu());
    // The ink follows what the icon sits on, or else the desktop's look.
    connect(tray_.get(), &platform::TrayIcon::backdropChanged, this, &TrayController::updateIcon);
    if (platform::SystemAppearance::isInstalled())
        connect(&platform::SystemAppearance::shared(), &platform::SystemAppearance::changed, this,
                &TrayController::updateIcon);
    // The first draw comes before the permission is known and so has no badge. watchPermission()
    // below draws again if the permission is missing.
    updateIcon();
    // The destructor does not take this observer out of the list, so it may be called after the
    // controller is gone; the weak test then makes it do nothing.
    controller_.devices().volumeObservers.push_back([weak] {
        if (weak) weak->updateIcon();
    });

    // The panel is never kept open across launches.
    store_.set(settings::name(settings::keepsPanelOpen), false);

    // Connected after the reset above, so that write does not come back through applyDefaults().
    connect(&store_, &platform::UserDefaults::didChange, this, &TrayController::applyDefaults);
    // The preview belongs to the time the program is in front; any other state, such as inactive
    // or hidden, ends it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) endPreview();
    });
    platform::NotificationCenter::defaultCenter().observe(Preferences::panelPreview, this,
                                                          [this](bool on) { handlePreview(on); });
    connect(outsideClicks_.get(), &platform::OutsideClickMonitor::clicked, this,
            &TrayController::handleOutsideClick);

    // Set outright for the first time. Later changes pass the comparison with the panel's current
    // style in applyDefaults().
    applyBackground(Preferences(store_).effectivePanelBackground());
    connect(panel_.get(), &PanelWindow::didClose, this, &TrayController::panelDidClose);
    watchPermission();

    // The routes that end here.
    connect(&controller_, &VolumeController::permissionNeeded, this, &TrayController::permissionNeeded);
    connect(&presets_, &PresetController::switched, this, &TrayController::showPresetSwitch);
    // The registrar is the last member moved out of desktop; the tray and the click watch left it
    // in the initialiser list.
    hotKeys_ = std::make_unique<HotKeys>(
        store_, sound_.services().applications,
        [weak](const HotKeys::Target& target) {
            if (weak) weak->handleHotKey(target);
        },
        std::move(desktop.hotKeys), this);
    // Looked up at each call, so a renamed preset gives its new name at once. A preset that no
    // longer exists gives a null string.
    hotKeys_->presetName = [weak](const QUuid& id) {
        if (!weak) return QString();
        for (const Preset& preset : weak->presets_.presets())
            if (preset.id == id) return preset.name;
        return QString();
    };
    applyHotKeys();
    // The bubble quotes only a shortcut that works, whichever app is in front, in the keys the
    // desktop gave it.
    pointer_->openPanelShortcut = [weak]() -> std::optional<QString> {
        if (!weak || weak->hotKeys_->reach() != platform::HotKeyRegistrar::Reach::everyApp)
            return std::nullopt;
        const auto caps = weak->hotKeys_->workingKeyCaps(HotKeys::Target::action(HotKeys::Action::openPanel));
        // A shortcut that is unset or did not register has no caps to quote. Otherwise they are
        // joined into one text: Ctrl, Alt and M become "Ctrl+Alt+M".
        if (!caps) return std::nullopt;
        return caps->join(QLatin1Char('+'));
    };
    // Connected before the settings are applied, so that no slide is missed once the monitor
    // starts reading.
    connect(&TrackpadEdgeMonitor::shared(), &TrackpadEdgeMonitor::slid, this,
            &TrayController::handleEdgeSlide);
    applyTrackpadEdge();
}

// The body runs while all members are still alive, which closePanel() needs; the panel and the
// engine go only after it.
TrayController::~TrayController() {
    // The shared visibility outlives the panel: it must not say the panel shows.
    if (panel_ && panel_->isShown()) closePanel(QStringLiteral("quitting"));
    // The monitor is the process's; it stops reading with its owner gone.
    if (TrackpadEdgeMonitor::shared().isOn()) TrackpadEdgeMonitor::shared().stop();
}

// Builds the host once. A root view that failed to load is not tried again: the error is logged,
// and the host made with a null root is returned by later calls too.
FittingHostingView& TrayController::hostingView() {
    if (hostingView_) return *hostingView_;
    QPointer<TrayController> weak(this);
    // The settings action looks up openSettings_ when it is called, not now, and does nothing if
    // the controller is gone or no action was given.
    QQuickItem* root = rootView_ ? rootView_(*engine_, sound_,
                                             [weak] {
                                                 if (weak && weak->openSettings_) weak->openSettings_();
                                             })
                                 : nullptr;
    // An item made from C++ and handed to QML could be collected by the engine's garbage
    // collector; C++ ownership rules that out.
    if (root)
        QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
    else
        logger_.error(QStringLiteral("The panel's root view did not load"));
    // Hosted so that the window follows the view's size.
    hostingView_ = new FittingHostingView(panel_->contentHolder(), root, this);
    // A change of the content's size moves the open panel to its new frame with animation.
    connect(hostingView_, &FittingHostingView::fittingSizeChanged, this, [this] { placePanel(true); });
    return *hostingView_;
}

// A click without a usable position leaves lastClickPoint_ as it was, so iconFrame() goes on using
// the click before it.
void TrayController::activated(std::optional<QPoint> nativePosition, const QString& activationToken) {
    // Some trays send the origin when they know no position: no icon lies in that corner.
    if (nativePosition && !nativePosition->isNull())
        lastClickPoint_ = platform::DesktopMap::current().nativeToLogical(QPointF(*nativePosition));
    // Held only while togglePanel() runs. Cleared right after, so that a later show from a
    // shortcut or a notice does not present the token of an old click.
    clickActivationToken_ = activationToken;
    togglePanel();
    clickActivationToken_.clear();
}

QList<platform::TrayIcon::MenuEntry> TrayController::iconMenu() {
    QPointer<TrayController> weak(this);
    return {{QStringLiteral("Open Mufflin"),
             [weak] {
                 // Unlike the icon's click, this entry never closes the panel: if it already
                 // shows, nothing happens.
                 if (weak && !weak->panel_->isShown()) weak->showPanel();
             }},
            {QStringLiteral("Settings…"),
             [weak] {
                 if (weak && weak->openSettings_) weak->openSettings_();
             }},
            {},
            // Queued, so the tray's call is answered first; the loop's end then runs the
            // program's own shutdown, which writes the settings.
            {QStringLiteral("Quit Mufflin"), [] {
                 // Captures nothing, so it works whether or not the controller still exists.
                 QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                           Qt::QueuedConnection);
             }}};
}

// One write may name several keys, so each group is tested on its own and more than one part may
// refresh.
void TrayController::applyDefaults(const QStringList& keys) {
    const auto names = [&](const QStringList& some) { return platform::UserDefaults::namesAny(keys, some); };
    using settings::name;
    if (names({name(settings::menuBarIcon)})) updateIcon();
    if (names({name(settings::keepsPanelOpen)})) applyKeepOpenRule();
    if (names({name(settings::theme), name(settings::panelBackground)})) {
        // The effective style is compared, so a new theme that leaves it the same does not apply
        // the background again.
        const PanelBackground style = Preferences(store_).effectivePanelBackground();
        if (!panel_->style() || *panel_->style() != style) applyBackground(style);
    }
    if (names({name(settings::hotKeys)}) || names(HotKeys::storageKeys())) applyHotKeys();
    if (names({name(settings::edgeSlide), name(settings::edgeSlideSide), name(settings::edgeSlideWidth)}))
        applyTrackpadEdge();
}

void TrayController::applyHotKeys() {
    // A pass with nothing changed registers nothing.
    hotKeys_->setEnabled(Preferences(store_).hotKeysEnabled());
    hotKeys_->registerHotKeys();
}

void TrayController::applyTrackpadEdge() {
    const bool on = settings::current(settings::edgeSlide, store_);
    const double width = settings::current(settings::edgeSlideWidth, store_);
    TrackpadEdgeMonitor& monitor = TrackpadEdgeMonitor::shared();
    // Off and staying off: the shared monitor is not even made to read devices.
    if (!on && !monitor.isOn()) return;
    // Also reached when only the side or width changed while the edge is on; configure() then
    // updates the live recognisers without a restart. When turning off, the side and width are
    // handed over all the same.
    monitor.configure(on, Preferences(store_).edgeSlideSide(), width);
}

void TrayController::updateIcon() {
    trayicon::IconState state;
    state.style = Preferences(store_).trayIconStyle();
    // The symbol is filled in for the speaker style alone. With another style a volume change
    // leaves the state equal to the last one, and nothing is drawn.
    if (state.style == TrayIconStyle::speaker)
        state.symbol = trayicon::speakerSymbol(controller_.devices().outputVolume(),
                                               controller_.devices().isOutputMuted());
    state.badge = permissionBadge_;
    // One reading of the backdrop serves both ink and rim, so the two match. The rim is chosen for
    // the ink and must come after it.
    const platform::TrayIcon::Backdrop backdrop = tray_->backdrop();
    state.ink = trayicon::inkFor(backdrop, platform::SystemAppearance::isInstalled() &&
                                               platform::SystemAppearance::shared().isDark());
    state.rim = trayicon::rimFor(backdrop, state.ink);
    // Volume changes come in bursts while someone drags a slider: draw only on a change.
    if (hasShownIcon_ && state == shownIcon_) return;
    tray_->setIcon({trayicon::renderAll(state), trayicon::themedIconName(state)});
    ++iconRenderCount_;
    // Remembered only after the tray has the pictures. The flag is needed because a default state
    // could equal the first real one, which must still be drawn.
    shownIcon_ = state;
    hasShownIcon_ = true;
}

void TrayController::updatePermissionBadge(bool missing) {
    // The badge starts out false, so a start with the permission in place costs no second draw.
    if (permissionBadge_ == missing) return;
    permissionBadge_ = missing;
    updateIcon();
}

void TrayController::watchPermission() {
    AudioPermission& permission = sound_.services().permission;
    // The signal tells only of changes, so the present state is read once by hand.
    updatePermissionBadge(permission.state() == AudioPermission::State::missing);
    // The reference stays valid in the closure because the sound model outlives the controller,
    // and the connection ends with the controller.
    connect(&permission, &AudioPermission::stateChanged, this, [this, &permission] {
        updatePermissionBadge(permission.state() == AudioPermission::State::missing);
    });
}

DesignRect TrayController::iconFrame() const {
    const platform::DesktopMap desktop = platform::DesktopMap::current();
    // Geometry from the tray wins over a remembered click, as it is asked for anew at each call.
    if (const auto geometry = tray_->geometry()) return desktop.toDesign(QRectF(*geometry));
    if (lastClickPoint_) {
        // The point is converted as an empty rectangle, then a square is centred on it: were the
        // side 20, a click at (500, 10) would give a square from (490, 0) to (510, 20).
        const DesignRect square = desktop.toDesign(QRectF(*lastClickPoint_, QSizeF(0, 0)));
        return {square.x - clickedIconSide / 2, square.y - clickedIconSide / 2, clickedIconSide,
                clickedIconSide};
    }
    return {};
}

bool TrayController::isIconVisible(const platform::ScreenArea& screen) const {
    if (!trayHoldsIcon()) return false;
    // The width test rules out the zero rectangle, iconFrame()'s answer when it knows no place.
    // The screen is then asked for the whole frame, whereas introduceIcon() asks only for its
    // middle.
    const DesignRect frame = iconFrame();
    // No screen here has a camera housing, so a frame on the screen is a frame that shows.
    return frame.width > 0 && screen.frame.contains(frame);
}

void TrayController::introduceIcon() {
    const platform::DesktopMap desktop = platform::DesktopMap::current();
    const auto screens = desktop.screens();
    const DesignRect frame = iconFrame();
    std::optional<std::size_t> screen;
    // A zero frame skips the search altogether; otherwise its middle would be taken for a real
    // point in the corner. The first screen that holds the middle wins.
    for (std::size_t i = 0; i < screens.size() && !frame.isZero(); ++i)
        if (screens[i].frame.contains(frame.mid())) {
            screen = i;
            break;
        }
    // Without a known place for the icon, the bubble goes to the primary screen.
    if (!screen) screen = desktop.primary();
    // With no screen at all there is nowhere to put a bubble, so the panel is asked to show
    // directly.
    if (!screen) {
        showPanel();
        return;
    }
    // The frame is passed on only if it passes isIconVisible() on the chosen screen. Without it,
    // showPointer() tells a tray that hides the position from an icon that does not show.
    showPointer(isIconVisible(screens[*screen]) ? std::optional(frame) : std::nullopt, screens[*screen]);
}

bool TrayController::trayHoldsIcon() const {
    return tray_->kind() != platform::TrayIcon::Kind::none && tray_->isShown();
}

void TrayController::showPointer(std::optional<DesignRect> frame, const platform::ScreenArea& screen) {
    // Three cases come from two facts: a frame means the place is known, no frame but a tray means
    // the icon is there somewhere, and neither means it is hidden. The bubble gets both facts.
    const bool inTray = trayHoldsIcon();
    logger_.info(frame    ? QStringLiteral("Introducing the icon")
                 : inTray ? QStringLiteral("Introducing the icon in a tray that does not say where")
                          : QStringLiteral("Introducing the hidden icon"));
    QPointer<TrayController> weak(this);
    // The bubble may call back long after this returns, hence the weak pointer; its action leads
    // to the panel.
    pointer_->show(frame, inTray, screen, [weak] {
        if (weak) weak->showPanel();
    });
}

} // namespace mufflin
