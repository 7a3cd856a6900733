/*
 * Shows which call is lowering the other apps and edits the set of apps whose calls are ignored.
 * That set lives in the volume controller, reached through the presenter: each getter reads it
 * afresh, each edit goes straight to it, and its signals make the view read again. Without a
 * controller the lists are empty and edits do nothing. The applications and icons are needed only
 * for the chooser and come from the constructor or from classBegin.
 */
#include "settings/CallsPage.hpp"

#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "settings/ApplicationChooser.hpp"
#include "settings/SettingsMenu.hpp"
#include "settings/SettingsPresenter.hpp"
#include "toolkit/AppIconCache.hpp"
#include "toolkit/ViewServices.hpp"

namespace mufflin {
CallsPage::CallsPage(QObject* parent) : QObject(parent) {}

CallsPage::CallsPage(platform::Applications& applications, AppIconCache& icons, QObject* parent)
    : QObject(parent), applications_(&applications), icons_(&icons) {}

// QML calls this before it assigns the properties, so the services are in place by the time a
// presenter arrives.
void CallsPage::classBegin() {
    ViewServices& services = ViewServices::of(*this);
    applications_ = &services.applications();
    icons_ = &services.icons();
}

void CallsPage::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    // controller() goes through presenter_, so the old controller has to be let go before the next
    // line replaces it.
    if (VolumeController* old = controller()) old->disconnect(this);
    presenter_ = presenter;
    if (VolumeController* c = controller()) {
        for (auto signal : {&VolumeController::callChanged, &VolumeController::listRefreshed})
            connect(c, signal, this, &CallsPage::changed);
        connect(c, &VolumeController::appChanged, this, &CallsPage::changed);
    }
    emit presenterChanged();
    emit changed();
}

VolumeController* CallsPage::controller() const {
    return presenter_ ? presenter_->controller() : nullptr;
}

QString CallsPage::status() const {
    VolumeController* c = controller();
    if (!c || !c->callAppName()) return {};
    return QStringLiteral("Turned down now for ") + platform::shownName(*c->callAppName());
}

bool CallsPage::offersIgnore() const {
    VolumeController* c = controller();
    // Both the name and the identifier must be known, as callers and the line below dereference
    // the identifier.
    if (!c || !c->callAppName() || !c->callAppID()) return false;
    const QString& id = *c->callAppID();
    return id != QLatin1String(screenSharingID) && id != QLatin1String(systemCallsID);
}

QList<IgnoredCallApp> CallsPage::ignoredApps() const {
    QList<IgnoredCallApp> list;
    VolumeController* c = controller();
    // Walks the known apps and not the ignored identifiers, so an ignored identifier without a
    // known app doesn't appear.
    if (!c) return list;
    for (const KnownApp& app : c->knownApps())
        if (c->callIgnoredAppIDs().contains(app.id)) list.append({app});
    return list;
}

void CallsPage::ignoreCallApp() {
    VolumeController* c = controller();
    // offersIgnore() is asked again at the click: the call may have ended since the button was
    // drawn, and then there is no identifier to dereference.
    if (c && offersIgnore()) c->setIgnoresCalls(true, *c->callAppID());
}

void CallsPage::remove(const QString& appID) {
    if (VolumeController* c = controller()) c->setIgnoresCalls(false, appID);
}

QVariantList CallsPage::addMenuEntries() const {
    QVariantList ordinary, background;
    if (VolumeController* c = controller()) {
        for (const KnownApp& app : c->knownApps()) {
            // Already ignored apps are left out, so an app is either in this menu or in the page's
            // list.
            if (c->callIgnoredAppIDs().contains(app.id)) continue;
            // An app counts as background only when it has a running instance that isn't a regular
            // app; a known app that isn't running goes with the ordinary ones.
            const QVariantMap item{{QStringLiteral("title"), platform::shownName(app.name)},
                                   {QStringLiteral("appID"), app.id}};
            (app.app && !app.app->isRegularApp ? background : ordinary) << item;
        }
    }
    QVariantList list = ordinary;
    // The heading appears only with something below it. The background items are then appended one
    // by one, not as a nested list.
    if (!background.isEmpty())
        list << QVariantMap{{QStringLiteral("title"), QStringLiteral("Background")},
                            {QStringLiteral("header"), true}}
             << background;
    list << SettingsMenu::divider()
         << QVariantMap{{QStringLiteral("title"), QStringLiteral("Choose App\u2026")},
                        {QStringLiteral("action"), QStringLiteral("choose")}};
    return list;
}

void CallsPage::performAdd(const QVariantMap& entry) {
    // The chooser entry carries an action and no appID, so it is tested first. An entry with
    // neither, such as the heading, falls through to the empty identifier and changes nothing.
    if (entry.value(QStringLiteral("action")).toString() == QLatin1String("choose")) {
        chooseApps();
        return;
    }
    const QString id = entry.value(QStringLiteral("appID")).toString();
    if (VolumeController* c = controller(); c && !id.isEmpty()) c->setIgnoresCalls(true, id);
}

void CallsPage::chooseApps() {
    applicationchooser::Request request;
    request.message = QStringLiteral("Choose apps to ignore during calls");
    request.prompt = QStringLiteral("Ignore");
    request.allowsMultiple = true;
    request.over = SettingsPresenter::windowOf(presenter_);
    request.applications = applications_;
    request.icons = icons_;
    // The controller is found again when the answer comes.
    applicationchooser::choose(
        request, [controller = QPointer<VolumeController>(controller())](const QList<QUrl>& chosen) {
            if (!controller) return;
            for (const QUrl& url : chosen)
                controller->ignoreCallsForApps(url);
        });
}

} // namespace mufflin
