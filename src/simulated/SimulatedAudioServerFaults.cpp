// Fault injection and the call log of the simulated server.
#include "simulated/SimulatedAudioServer.hpp"

#include <algorithm>

namespace mufflin::platform::hal {

namespace {

// Enough for any test and for a long demo run, without growing forever.
constexpr std::size_t kCallLogLimit = 100000;

// Serves both the fault rules and the call log's filters, which is why it is a template: the
// filter type only needs these five fields. A field left unset matches anything, so a filter with
// just a selector fits that selector on any object, scope and element.
template <class Filter>
bool matches(const Filter& f, SimulatedAudioServer::Call call, AudioObjectID object,
             const PropertyAddress& address) {
    return (f.call == SimulatedAudioServer::Call::any || f.call == call) &&
           (!f.object || *f.object == object) && (!f.selector || *f.selector == address.selector) &&
           (!f.scope || *f.scope == address.scope) && (!f.element || *f.element == address.element);
}

} // namespace

// The first rule that fits wins, in the order the rules were added, and a rule passed over keeps
// its count. It takes no lock itself, although addFault and removeFault change the list under
// mutex_, so the caller has to hold that mutex.
std::optional<SimulatedAudioServer::Fault> SimulatedAudioServer::takeFault(Call call, AudioObjectID object,
                                                                           const PropertyAddress& address,
                                                                           ValueKind kind) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        Fault& fault = it->fault;
        if (!matches(fault, call, object, address)) continue;
        if (fault.onAggregate && *fault.onAggregate != isAggregate(object)) continue;
        // The two special behaviours only concern reads of their kind of value.
        if (fault.kind == Fault::Kind::noString && !(call == Call::get && kind == ValueKind::string))
            continue;
        if (fault.kind == Fault::Kind::shortRead && !(call == Call::get && kind == ValueKind::array))
            continue;
        // Copied first, because the erase below destroys the rule that the reference points into.
        Fault taken = fault;
        // A count of 2 drops to 1 on the first use and to 0 on the second, which removes the rule.
        // Fault::always is never counted down.
        if (fault.count != Fault::always && --fault.count <= 0) faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

void SimulatedAudioServer::record(Call call, AudioObjectID object, const PropertyAddress& address,
                                  OSStatus status) {
    // At the limit the oldest record makes room, so the log holds the latest calls in order.
    if (callLog_.size() >= kCallLogLimit) callLog_.pop_front();
    callLog_.push_back({call, object, address, status});
}

SimulatedAudioServer::FaultId SimulatedAudioServer::addFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    const FaultId id = nextFaultId_++;
    faults_.push_back({id, fault});
    return id;
}

void SimulatedAudioServer::removeFault(FaultId id) {
    std::lock_guard lock(mutex_);
    // Removing a rule that has already been used up finds no id and changes nothing.
    std::erase_if(faults_, [id](const FaultRule& rule) { return rule.id == id; });
}

void SimulatedAudioServer::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Returns a copy, which the caller can walk without the lock while new calls are logged.
std::vector<SimulatedAudioServer::CallRecord> SimulatedAudioServer::callLog() const {
    std::lock_guard lock(mutex_);
    return {callLog_.begin(), callLog_.end()};
}

std::vector<SimulatedAudioServer::CallRecord> SimulatedAudioServer::calls(const CallFilter& filter) const {
    std::lock_guard lock(mutex_);
    std::vector<CallRecord> result;
    std::copy_if(callLog_.begin(), callLog_.end(), std::back_inserter(result),
                 [&](const CallRecord& r) { return matches(filter, r.call, r.object, r.address); });
    return result;
}

// Counts only the records still in the log: calls pushed out by the limit or cleared are not
// included.
std::size_t SimulatedAudioServer::callCount(const CallFilter& filter) const {
    std::lock_guard lock(mutex_);
    return std::count_if(callLog_.begin(), callLog_.end(),
                         [&](const CallRecord& r) { return matches(filter, r.call, r.object, r.address); });
}

void SimulatedAudioServer::clearCallLog() {
    std::lock_guard lock(mutex_);
    callLog_.clear();
}

} // namespace mufflin::platform::hal
