/*
 * Decides from the program's open windows whether it should be a regular application or an
 * accessory. Window events and focus changes only post a check; the check takes the window states
 * from the replaceable windows function, judges them in wantedPolicy() and calls the applyPolicy
 * and activate hooks. Nothing is watched until installObservers() is called.
 */
#include "app/DockIcon.hpp"

#include "platform/Log.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace mufflin {
namespace {

const platform::Logger& dockIconLog() {
    static const platform::Logger logger(QStringLiteral("App"));
    return logger;
}

QList<DockIcon::WindowState> topLevelWindows() {
    QList<DockIcon::WindowState> states;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        states.append(DockIcon::stateOf(*window));
    return states;
}

} // namespace

DockIcon::WindowState DockIcon::stateOf(const QWindow& window) {
    const Qt::WindowType type = window.type();
    const Qt::WindowFlags flags = window.flags();
    WindowState state;
    // Types are compared whole because Qt's popup and tool values include the Qt::Window bit, so
    // testing that bit alone would match them too.
    state.isPanel = type == Qt::Popup || type == Qt::Tool || type == Qt::ToolTip ||
                    type == Qt::SplashScreen || type == Qt::Drawer || type == Qt::Sheet;
    state.hasTitleBar =
        (type == Qt::Window || type == Qt::Dialog) && !flags.testFlag(Qt::FramelessWindowHint);
    state.isVisible = window.isVisible();
    state.isMinimised = window.windowStates().testFlag(Qt::WindowMinimized);
    return state;
}

DockIcon::Policy DockIcon::wantedPolicy(const QList<WindowState>& windows) {
    for (const WindowState& window : windows) {
        if (window.isPanel || !window.hasTitleBar) continue;
        // One such window is enough; an empty list falls through to accessory.
        if (window.isVisible || window.isMinimised) return Policy::regular;
    }
    return Policy::accessory;
}

DockIcon::DockIcon(QObject* parent) : QObject(parent), windows(topLevelWindows) {}

DockIcon::~DockIcon() {
    // The application object may already be gone when this is destroyed.
    if (observing_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void DockIcon::installObservers() {
    if (observing_) return;
    observing_ = true;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::focusWindowChanged, this, &DockIcon::scheduleUpdate);
        app->installEventFilter(this);
    }
}

bool DockIcon::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application sees the events of all its main-thread objects, so others are
    // dropped early. Returning false lets every event carry on to its receiver.
    if (!watched->isWindowType()) return false;
    switch (event->type()) {
    case QEvent::Show: // a window the desktop did not give the keyboard to still counts
    case QEvent::Close:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        scheduleUpdate();
        break;
    default:
        break;
    }
    return false;
}

void DockIcon::scheduleUpdate() {
    // The filter runs before the window handles the event, so its state is read later. Repeated
    // checks end at the comparison with policy_.
    Scheduler::shared().post([self = QPointer<DockIcon>(this)] {
        if (self) self->updateActivationPolicy();
    });
}

void DockIcon::updateActivationPolicy() {
    const Policy wanted = wantedPolicy(windows ? windows() : QList<WindowState>{});
    if (wanted == policy_) return;
    // Stored before the hooks run, so a check made from inside one sees the new policy.
    policy_ = wanted;
    dockIconLog().debug(wanted == Policy::regular
                            ? QStringLiteral("A titled window is open: a regular application")
                            : QStringLiteral("No titled window: an accessory"));
    if (applyPolicy) applyPolicy(wanted);
    if (wanted == Policy::regular && activate) activate();
}

} // namespace mufflin
