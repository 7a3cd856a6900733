/*
 * Holds the last state given for one app and turns each new one into signals. State comes in
 * through update() and setListed(); an action goes the other way, through acting() to the
 * controller under the app's id. Actions write no field here, so a view sees their effect only
 * once update() brings it back.
 */
#include "model/AppItem.hpp"

#include "model/VolumeController.hpp"

namespace mufflin {

namespace {
// Keeps a field; true when it changed.
template <class T> bool keep(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
} // namespace

AppItem::AppItem(VolumeController& controller, const QString& id, QObject* parent)
    : QObject(parent), controller_(&controller), id_(id) {
    // Lets app() carry the id even before the first update().
    state_.app.id = id;
}

void AppItem::update(const State& state) {
    State& s = state_;
    // Every field is compared before any signal goes out, so a handler reads the new state
    // whole.
    const bool name = keep(s.app.name, state.app.name);
    const bool pid = keep(s.app.pid, state.app.pid);
    const bool playing = keep(s.app.isPlaying, state.app.isPlaying);
    const bool input = keep(s.app.isUsingInput, state.app.isUsingInput);
    const bool processes = keep(s.app, state.app);
    const bool group = keep(s.group, state.group);
    // The level is stored whole, so this copy is what tells its parts apart below: going from
    // volume 0.5 to 0.8 with the rest equal emits volumeChanged, not isMutedChanged.
    const AppVolume before = s.level;
    const bool level = keep(s.level, state.level);
    const bool pinned = keep(s.isPinned, state.isPinned);
    // No route and a route with an empty name compare as different, so routeChanged serves
    // hasRoute too.
    const bool route = keep(s.routeName, state.routeName);
    const bool call = keep(s.isInCall, state.isInCall);
    const bool ignores = keep(s.ignoresCalls, state.ignoresCalls);

    if (name) emit nameChanged();
    if (pid) emit pidChanged();
    if (playing) emit isPlayingChanged();
    if (input) emit isUsingInputChanged();
    if (group) emit groupChanged();
    if (before.volume != s.level.volume) emit volumeChanged();
    if (before.isMuted != s.level.isMuted) emit isMutedChanged();
    if (before.isBoosted != s.level.isBoosted) emit isBoostedChanged();
    if (before.isEQOn != s.level.isEQOn) emit isEQOnChanged();
    if (before.placement != s.level.placement) emit placementChanged();
    if (pinned) emit isPinnedChanged();
    if (route) emit routeChanged();
    if (call) emit isInCallChanged();
    if (ignores) emit ignoresCallsChanged();
    if (processes || group || level || pinned || route || call || ignores) emit changed();
}

void AppItem::setListed(bool listed) {
    if (!keep(listed_, listed)) return;
    emit isListedChanged();
    emit changed();
}

VolumeController* AppItem::acting() const {
    // The pointer clears itself when the controller is destroyed, so callers need just one null
    // check.
    return listed_ ? controller_.data() : nullptr;
}

void AppItem::setVolume(float volume) {
    if (auto* vc = acting()) vc->setVolume(id_, volume);
}

void AppItem::toggleMute() {
    if (auto* vc = acting()) vc->toggleMute(id_);
}

void AppItem::togglePin() {
    // The direction comes from the last state, so two calls without an update() between them ask
    // for the same placement.
    if (auto* vc = acting())
        vc->setPinned(state_.isPinned ? PanelPlacement::automatic : PanelPlacement::pinned, id_);
}

void AppItem::toggleBoost() {
    if (auto* vc = acting()) vc->toggleBoost(id_);
}

void AppItem::toggleEQ() {
    if (auto* vc = acting()) vc->toggleEQ(id_);
}

void AppItem::setIgnoresCalls(bool ignores) {
    if (auto* vc = acting()) vc->setIgnoresCalls(ignores, id_);
}

} // namespace mufflin
