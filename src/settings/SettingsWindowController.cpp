/*
 * Makes the settings window on the first show(), keeps it for later ones and watches its events.
 * makeWindow() first builds the objects the content binds to, then the view, and hands them over
 * as initial properties before the QML is loaded. The controller owns those objects and the view,
 * so the view has to be destroyed first. Once the window exists, eventFilter() looks at its events
 * without consuming them, to end a panel preview on closing and text editing on a press elsewhere.
 */
#include "settings/SettingsWindowController.hpp"

#include "audio/AudioPermission.hpp"
#include "features/SoundModel.hpp"
#include "feedback/Feedback.hpp"
#include "feedback/HelpDesk.hpp"
#include "model/Preferences.hpp"
#include "model/VolumeController.hpp"
#include "platform/Log.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/update/UpdateController.hpp"
#include "platform/windowing/WindowActivation.hpp"
#include "settings/GettingStarted.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "settings/TextFields.hpp"
#include "settings/UpdatesSection.hpp"
#include "toolkit/TrayIconImages.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace mufflin {
namespace {

const platform::Logger& settingsWindowControllerLog() {
    static const platform::Logger logger(QStringLiteral("Settings"));
    return logger;
}

} // namespace

SettingsWindowController::SettingsWindowController(platform::UserDefaults& store, SoundModel& sound,
                                                   platform::UpdateController& updates,
                                                   platform::LaunchAtLogin* login, Feedback* feedback,
                                                   QObject* parent)
    : QObject(parent), store_(store), sound_(sound), updater_(updates), login_(login), feedback_(feedback) {}

SettingsWindowController::~SettingsWindowController() {
    // The view goes before the objects its content binds to.
    window_.reset();
}

QQuickWindow* SettingsWindowController::window() const {
    return window_.get();
}

void SettingsWindowController::show() {
    // On the very first opening this may store the help page, before the content reads it.
    noteSettingsOpened(store_);
    // Sent before the window is made, so on the first opening a listener still gets null from
    // window().
    emit willShow();
    if (!window_) makeWindow();
    window_->show();
    window_->raise();
    platform::activate(*window_, QString());
    // No field is being edited when the window comes up.
    textfields::endEditing(*window_);
    // From the first show() on, eventFilter() acts on presses.
    monitoringClicks_ = true;
}

void SettingsWindowController::makeWindow() {
    presenter_ = std::make_unique<SettingsPresenter>(store_, sound_);
    // The build information is read while the window is made, so a change to `bundle` counts only
    // before the first show().
    updates_ = std::make_unique<UpdatesSection>(updater_, bundle.hasUpdatePublicKey());
    // The shared login item is asked for only when none was given.
    platform::LaunchAtLogin& login = login_ ? *login_ : platform::LaunchAtLogin::shared();
    gettingStarted_ = std::make_unique<GettingStarted>(store_, sound_.services().permission, login);
    help_ = std::make_unique<HelpDesk>(feedback_ ? *feedback_ : Feedback::shared());

    // Artwork that was set earlier stays. The function captures nothing, so it can outlive this
    // controller, and a style it can't read is drawn as the wave.
    if (!SettingsToolkit::menuBarArtwork)
        SettingsToolkit::menuBarArtwork = [](const QString& style, const QColor& color, int pixels) {
            return trayicon::renderIn(trayiconstyle::fromRaw(style).value_or(TrayIconStyle::wave), color,
                                      pixels);
        };
    window_ = std::make_unique<QQuickView>();
    presenter_->setWindow(window_.get());
    // The engine needs its types and services before setSource() creates the first object from
    // them.
    SettingsToolkit::prepareEngine(*window_->engine(), store_, sound_.services());
    window_->setTitle(QLatin1String(title));
    // Titled and closable; neither resizable nor minimisable.
    window_->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what fix the size; the flags above only choose the title
    // bar's parts.
    window_->setMinimumSize(contentSize);
    window_->setMaximumSize(contentSize);
    window_->resize(contentSize);
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties apply to the root object as it is created, so they must be set before
    // setSource(). QML gets plain pointers here, and ownership stays with the controller.
    window_->setInitialProperties({{"presenter", QVariant::fromValue(presenter_.get())},
                                   {"login", QVariant::fromValue<QObject*>(&login)},
                                   {"updates", QVariant::fromValue<QObject*>(updates_.get())},
                                   {"help", QVariant::fromValue<QObject*>(help_.get())},
                                   {"gettingStarted", QVariant::fromValue<QObject*>(gettingStarted_.get())},
                                   {"version", bundle.shortVersion},
                                   {"build", bundle.buildNumber}});
    window_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Mufflin/Settings/SettingsView.qml")));
    // A qrc file loads at once, so the status is final by this line. After an error the window is
    // still kept and shown, without its content.
    if (window_->status() == QQuickView::Error)
        for (const QQmlError& error : window_->errors())
            settingsWindowControllerLog().error(
                QStringLiteral("The settings view could not be made: %1").arg(error.toString()));
    if (QScreen* screen = window_->screen()) {
        const QRect available = screen->availableGeometry();
        // Half the content size is taken from the centre of the area that panels leave free. On
        // 1920 × 1040 at the origin the centre is (959, 519), so the window goes to (959 - 450,
        // 519 - 340) = (509, 179).
        window_->setPosition(available.center() - QPoint(contentSize.width() / 2, contentSize.height() / 2));
    }
    window_->installEventFilter(this);
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    // While the destructor resets window_, the pointer is already null, so late events of the
    // dying view stop here.
    if (watched != window_.get()) return false;
    // Closing ends a panel preview the appearance page may have started.
    if (event->type() == QEvent::Close) {
        platform::NotificationCenter::defaultCenter().post(Preferences::panelPreview, false);
        return false;
    }
    // A press while a text field has the keyboard: anywhere but on a text field, editing
    // ends. The press itself goes on.
    if (!monitoringClicks_ || event->type() != QEvent::MouseButtonPress) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
    // The filter runs before the window handles the press, so editing has ended by the time a
    // slider or button under the pointer reacts.
    if (textfields::pressEndsEditing(*window_, press->scenePosition())) textfields::endEditing(*window_);
    return false;
}

} // namespace mufflin
