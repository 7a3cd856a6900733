#include "platform/hotkeys/FallbackHotKeys.hpp"

#include "platform/Log.hpp"
#include "platform/hotkeys/PortalHotKeys.hpp"

#include <vector>

namespace mufflin::platform {

FallbackHotKeys::FallbackHotKeys(std::unique_ptr<PortalHotKeys> portal, Factory fallback)
    : portal_(std::move(portal)), makeFallback_(std::move(fallback)) {
    wire(*portal_);
    portal_->onNoSession = [this] { fallBack(); };
}

FallbackHotKeys::~FallbackHotKeys() {
    portal_->onNoSession = nullptr;
}

void FallbackHotKeys::wire(HotKeyRegistrar& registrar) {
    registrar.onPress = [this](quint32 number) {
        if (onPress) onPress(number);
    };
    registrar.onAnswer = [this](const std::vector<Answer>& answers) {
        if (onAnswer) onAnswer(answers);
    };
}

HotKeyRegistrar& FallbackHotKeys::current() const {
    if (fallback_) return *fallback_;
    return *portal_;
}

HotKeyRegistrar::Registration FallbackHotKeys::registerHotKey(const Request& request) {
    const Registration registration = current().registerHotKey(request);
    if (registration.status != noError) return {registration.status, 0};
    const Ref ref = nextRef_++;
    held_.emplace(ref, Held{request, registration.ref});
    return {noError, ref};
}

void FallbackHotKeys::unregisterHotKey(Ref ref) {
    const auto found = held_.find(ref);
    if (found == held_.end()) return;
    if (found->second.inner != 0) current().unregisterHotKey(found->second.inner);
    held_.erase(found);
}

void FallbackHotKeys::commit() {
    current().commit();
}

bool FallbackHotKeys::answersLater() const {
    return current().answersLater();
}

HotKeyRegistrar::Reach FallbackHotKeys::reach() const {
    return current().reach();
}

// Runs inside the portal's answer, which has ended its pass: the portal stays, idle.
void FallbackHotKeys::fallBack() {
    if (fallback_) return;
    Logger(QStringLiteral("HotKeys"))
        .notice(QStringLiteral("The desktop portal opened no session for global shortcuts: they are taken "
                               "from XWayland instead"));
    fallback_ = makeFallback_();
    wire(*fallback_);
    std::vector<Answer> answers;
    for (auto& [ref, held] : held_) {
        const Registration registration = fallback_->registerHotKey(held.request);
        held.inner = registration.status == noError ? registration.ref : 0;
        answers.push_back({held.request.number, registration.status, {}});
    }
    fallback_->commit();
    if (onAnswer && !answers.empty()) onAnswer(answers);
}

} // namespace mufflin::platform
