/*
 * Sorts the volume model's apps and outputs into the three keyed lists of the cards layout and
 * tracks which quiet app is open. Model signals and clicks both end in refresh(), which builds the
 * rows from scratch and hands them to the lists, then compares the derived values before and after
 * to decide which signals to send. The opened id is the lasting choice; the opened app object is
 * looked up from it at each refresh.
 */
#include "panel/CardsLayoutPresenter.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/PresetController.hpp"
#include "features/SoundModel.hpp"
#include "model/AppItem.hpp"
#include "model/AppListModel.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"

#include <algorithm>

namespace mufflin {

SoundModel* CardsLayoutPresenter::sound() const {
    return sound_;
}

// With 15 icons at 7 to a row the starts are 0, 7 and 14, so three rows; a count of 0 gives no
// rows.
QList<int> CardsLayoutPresenter::rowStarts(int count, int perRow) {
    // A step of 0 would never reach the end.
    const int step = std::max(1, perRow);
    QList<int> starts;
    for (int start = 0; start < count; start += step)
        starts << start;
    return starts;
}

// With "a" open, a click on "a" gives none and a click on "b" gives "b". An empty optional equals
// no id, so the first click opens.
std::optional<QString> CardsLayoutPresenter::toggled(const std::optional<QString>& open,
                                                     const QString& clicked) {
    if (open == clicked) return std::nullopt;
    return clicked;
}

QString CardsLayoutPresenter::quietHelpText(const QString& name, bool isMuted) {
    const QString shown = platform::shownName(name);
    return isMuted ? shown + QStringLiteral(", muted") : shown;
}

CardsLayoutPresenter::CardsLayoutPresenter(QObject* parent) : QObject(parent) {}

void CardsLayoutPresenter::setSound(SoundModel* sound) {
    if (sound_ == sound) return;
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    sound_ = sound;
    apps_ = sound_ ? sound_->controller().apps() : nullptr;
    if (sound_) {
        const auto on = [this](auto* sender, auto signal) {
            connections_ << connect(sender, signal, this, &CardsLayoutPresenter::refresh);
        };
        VolumeController* vc = &sound_->controller();
        on(apps_.data(), &AppListModel::arrangementChanged);
        // The outputs' cards hold the records of the apps that play on them.
        on(vc, &VolumeController::listRefreshed);
        on(vc, &VolumeController::routesChanged);
        on(&vc->devices(), &OutputDeviceMonitor::devicesChanged);
        on(&vc->devices(), &OutputDeviceMonitor::defaultDeviceIDChanged);
        PresetController* presets = &sound_->presets();
        on(presets, &PresetController::activeIDChanged);
        on(presets, &PresetController::levelsChanged);
        on(presets, &PresetController::outputsChanged);
    }
    emit soundChanged();
    refresh();
}

AppItem* CardsLayoutPresenter::openedQuietApp() const {
    return openedQuietApp_;
}

void CardsLayoutPresenter::setPerRow(int perRow) {
    perRow = std::max(1, perRow);
    if (perRow == perRow_) return;
    perRow_ = perRow;
    emit perRowChanged();
    // quietRowCount depends on perRow_ but is announced by listsChanged, so that signal must go
    // out here too.
    emit listsChanged();
}

void CardsLayoutPresenter::toggleQuietApp(const QString& appID) {
    openQuietAppID_ = toggled(openQuietAppID_, appID);
    refresh();
    // Sent even when refresh() finds the same opened app, because the id can change while no quiet
    // app matches it.
    emit openQuietAppChanged();
}

void CardsLayoutPresenter::refresh() {
    QList<KeyedListModel::Row> outputs, apps, quiet;
    AppItem* opened = nullptr;
    if (sound_) {
        for (const auto& [device, routed] : sound_->controller().appsByOutput())
            outputs << KeyedListModel::Row{
                QString::number(device.id),
                QVariantMap{{QStringLiteral("device"), QVariant::fromValue(device)},
                            {QStringLiteral("apps"), QVariant::fromValue(routed)}}};
    }
    if (apps_) {
        using Group = AppItem::Group;
        for (AppItem* app : apps_->items()) {
            const KeyedListModel::Row row{app->id(), QVariant::fromValue(app)};
            if (app->group() == Group::Pinned || app->group() == Group::Playing) apps << row;
            // The lists are exclusive: pinned and playing apps go to the cards, quiet ones to the
            // grid, and an app of another group to neither.
            if (app->group() != Group::Quiet) continue;
            quiet << row;
            if (!opened && openQuietAppID_ == app->id()) opened = app;
        }
    }
    // These three are read from the lists themselves, so they must be taken before the updates
    // below; afterwards the old values are gone. A change that leaves them alike, such as a second
    // playing app stopping while the first stays, sends no listsChanged.
    const bool hadApps = hasListedApps();
    const QString target = tipTargetAppID();
    const int quietBefore = quietCount();
    outputCards_.update(outputs);
    appCards_.update(apps);
    quietApps_.update(quiet);
    if (hadApps != hasListedApps() || target != tipTargetAppID() || quietBefore != quietCount())
        emit listsChanged();
    if (opened != openedQuietApp_) {
        openedQuietApp_ = opened;
        emit openQuietAppChanged();
    }
}

} // namespace mufflin
