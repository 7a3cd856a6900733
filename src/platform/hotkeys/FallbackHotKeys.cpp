/*
 * Keeps a shortcut under one ref of its own that maps to a portal ref and, while grabsHold_ is
 * set, a grab ref. The portal's standing drives the switch: portalStands() calls standIn() to grab
 * what is held or release() to let it go, and both then answer the owner through onAnswer. Presses
 * from either way reach the same onPress.
 */
#include "platform/hotkeys/FallbackHotKeys.hpp"

#include "platform/Log.hpp"

#include <algorithm>
#include <vector>

namespace mufflin::platform {

FallbackHotKeys::FallbackHotKeys(std::unique_ptr<PortalHotKeys> portal, Factory grabs)
    : portal_(std::move(portal)), makeGrabs_(std::move(grabs)) {
    portal_->onPress = [this](quint32 number) {
        if (onPress) onPress(number);
    };
    portal_->onAnswer = [this](const std::vector<Answer>& answers) {
        // One shortcut bound by the portal is enough to let the next absence be logged again; a
        // pass refused throughout leaves the flag as it was.
        if (std::any_of(answers.begin(), answers.end(),
                        [](const Answer& answer) { return answer.status == noError; }))
            toldStandingIn_ = false;
        answer(answers);
    };
    portal_->onStanding = [this](PortalHotKeys::Standing standing) { portalStands(standing); };
}

FallbackHotKeys::~FallbackHotKeys() {
    // portal_ is declared first and so destroyed last: a standing reported while it goes down
    // would reach held_ and grabs_ after their end.
    portal_->onStanding = nullptr;
}

HotKeyRegistrar& FallbackHotKeys::current() const {
    // The flag decides, not the pointer: grabs_ stays allocated after release() for the next time.
    if (grabsHold_) return *grabs_;
    return *portal_;
}

HotKeyRegistrar::Registration FallbackHotKeys::registerHotKey(const Request& request) {
    Held held{request};
    const Registration viaPortal = portal_->registerHotKey(request);
    held.portal = viaPortal.ref;
    held.portalStatus = viaPortal.status;
    const qint32 status = grabsHold_ ? grab(held) : viaPortal.status;
    // A refused request uses up a ref and an entry too, so the status, not the ref, tells whether
    // the shortcut is bound.
    const Ref ref = nextRef_++;
    held_.emplace(ref, std::move(held));
    return {status, ref};
}

void FallbackHotKeys::unregisterHotKey(Ref ref) {
    const auto found = held_.find(ref);
    if (found == held_.end()) return;
    if (found->second.portal != 0) portal_->unregisterHotKey(found->second.portal);
    if (found->second.grab != 0) grabs_->unregisterHotKey(found->second.grab);
    held_.erase(found);
}

void FallbackHotKeys::commit() {
    // The portal keeps the pass for when it can bind it.
    portal_->commit();
    if (grabsHold_) grabs_->commit();
}

bool FallbackHotKeys::answersLater() const {
    return current().answersLater();
}

HotKeyRegistrar::Reach FallbackHotKeys::reach() const {
    return current().reach();
}

void FallbackHotKeys::portalStands(PortalHotKeys::Standing standing) {
    const Logger log(QStringLiteral("HotKeys"));
    switch (standing) {
    case PortalHotKeys::Standing::offered:
        if (grabsHold_) release();
        return;
    case PortalHotKeys::Standing::away:
        if (!grabsHold_ && !toldStandingIn_)
            log.notice(QStringLiteral(
                "Global shortcuts are taken from XWayland until the desktop portal answers again"));
        toldStandingIn_ = true;
        break;
    case PortalHotKeys::Standing::withoutShortcuts:
        log.notice(QStringLiteral("No desktop portal offers global shortcuts: they are taken from XWayland"));
        break;
    case PortalHotKeys::Standing::refused:
        log.notice(QStringLiteral("The desktop portal opened no session for global shortcuts: they are taken "
                                  "from XWayland instead"));
        break;
    }
    // A second standIn() would overwrite the grab refs in held_, and the first grabs could no
    // longer be released.
    if (!grabsHold_) standIn();
}

qint32 FallbackHotKeys::grab(Held& held) {
    const Registration registration = grabs_->registerHotKey(held.request);
    // 0 marks a failed grab, which unregisterHotKey() and release() then skip.
    held.grab = registration.status == noError ? registration.ref : 0;
    return registration.status;
}

// Runs inside the portal's word, which has ended its pass.
void FallbackHotKeys::standIn() {
    if (!grabs_) {
        grabs_ = makeGrabs_();
        grabs_->onPress = [this](quint32 number) {
            if (onPress) onPress(number);
        };
    }
    // Set before the answer goes out, so that an owner calling reach() from onAnswer reads the
    // grabs.
    grabsHold_ = true;
    std::vector<Answer> answers;
    for (auto& [ref, held] : held_)
        answers.push_back({held.request.number, grab(held), {}});
    grabs_->commit();
    // Also with nothing held: the owner reads how far the shortcuts reach now.
    answer(answers);
}

// Runs before the portal asks for its session, which answers for what it took.
void FallbackHotKeys::release() {
    std::vector<Answer> answers;
    for (auto& [ref, held] : held_) {
        if (held.grab != 0) grabs_->unregisterHotKey(held.grab);
        held.grab = 0;
        // With three shortcuts held and one refused by the portal, only that one is answered here.
        if (held.portalStatus != noError) answers.push_back({held.request.number, held.portalStatus, {}});
    }
    grabs_->commit();
    grabsHold_ = false;
    // Sent last, when the loop over held_ is done and the flag is cleared, so the owner may change
    // its registrations from the callback.
    answer(answers);
}

void FallbackHotKeys::answer(const std::vector<Answer>& answers) {
    if (onAnswer) onAnswer(answers);
}

} // namespace mufflin::platform
