#include "welcome/WelcomeWindowController.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/Log.hpp"
#include "platform/Task.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/windowing/WindowActivation.hpp"
#include "welcome/WelcomeModule.hpp"
#include "welcome/WelcomePresenter.hpp"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace mufflin {
namespace {

const platform::Logger& welcomeWindowControllerLog() {
    static const platform::Logger logger(QStringLiteral("Welcome"));
    return logger;
}

} // namespace

WelcomeWindowController::WelcomeWindowController(platform::UserDefaults& store, OutputDeviceMonitor& devices,
                                                 const SystemServices& services, std::function<void()> finish,
                                                 platform::LaunchAtLogin* login, QObject* parent)
    : QObject(parent), store_(store), devices_(devices), services_(services), finish_(std::move(finish)),
      login_(login) {}

WelcomeWindowController::~WelcomeWindowController() {
    window_.reset();
    closedWindow_.reset();
}

bool WelcomeWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Close) finishOnce();
    return false;
}

QQuickWindow* WelcomeWindowController::window() const {
    return window_.get();
}

void WelcomeWindowController::show() {
    store_.set(settings::name(settings::hasSeenWelcome), true);
    store_.set(settings::name(settings::panelTip), 0); // the slider tip shows next

    presenter_ = std::make_unique<WelcomePresenter>(devices_, services_.permission, login_,
                                                    [self = QPointer<WelcomeWindowController>(this)] {
                                                        if (self) self->closeWindow();
                                                    });
    window_ = std::make_unique<QQuickView>();
    WelcomeModule::prepareEngine(*window_->engine(), store_, services_);
    window_->setTitle(QLatin1String(title));
    window_->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setMinimumSize(contentSize);
    window_->setMaximumSize(contentSize);
    window_->resize(contentSize);
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    window_->setInitialProperties({{"presenter", QVariant::fromValue<QObject*>(presenter_.get())}});
    window_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Mufflin/Welcome/WelcomeView.qml")));
    if (window_->status() == QQuickView::Error)
        for (const QQmlError& error : window_->errors())
            welcomeWindowControllerLog().error(
                QStringLiteral("The welcome view could not be made: %1").arg(error.toString()));
    // Return presses "Get Started" from the start.
    if (QQuickItem* root = window_->rootObject()) root->forceActiveFocus();
    if (QScreen* screen = window_->screen()) {
        const QRect available = screen->availableGeometry();
        window_->setPosition(available.center() - QPoint(contentSize.width() / 2, contentSize.height() / 2));
    }
    window_->installEventFilter(this);

    emit willShow();
    window_->show();
    window_->raise();
    platform::activate(*window_, QString());
}

void WelcomeWindowController::closeWindow() {
    if (window_) window_->close();
}

void WelcomeWindowController::finishOnce() {
    if (hasFinished_) return;
    hasFinished_ = true;
    // The window is closing from inside its own event handling: it goes once that is over,
    // and still goes with this controller if no later turn comes (a quit), so its engine
    // is never left behind.
    if (window_) {
        window_->removeEventFilter(this);
        closedWindow_ = std::move(window_);
    }
    // Its start action may be what is closing the window: it goes on a later turn too, and
    // a permission request it started runs on without it.
    if (presenter_) presenter_.release()->deleteLater();
    // On a later turn, so the owner may let go of this controller in its finish action.
    Scheduler::shared().post([self = QPointer<WelcomeWindowController>(this)] {
        if (!self) return;
        self->closedWindow_.reset();
        if (self->finish_) self->finish_();
    });
}

} // namespace mufflin
