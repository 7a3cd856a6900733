/*
 * Reads the log on a background thread through a replaceable reader and publishes the result
 * through two observed members. Each collect() starts a coroutine that takes the place of the
 * last, and a coroutine writes to the object only if it was not cancelled and the object still
 * exists.
 */
#include "feedback/RecentLogCollector.hpp"

#include "feedback/Feedback.hpp"
#include "platform/Observed.hpp"

#include <QPointer>

namespace mufflin {

RecentLogCollector::RecentLogCollector(QObject* parent)
    : QObject(parent), namesToHide([] { return Feedback::namesToHide(); }),
      readLog([](const QStringList& names) { return Feedback::recentLog(names); }) {}

RecentLogCollector::~RecentLogCollector() = default;

void RecentLogCollector::collect() {
    // The previous log stays readable until the new one replaces it.
    platform::assignObserved(this, isCollecting_, true, &RecentLogCollector::isCollectingChanged);
    // Replacing the task cancels the one before, which then drops what it read.
    collection_ = run(namesToHide(), readLog);
}

Task RecentLogCollector::run(QStringList names,
                             std::function<std::optional<QString>(const QStringList&)> reader) {
    QPointer<RecentLogCollector> self(this);
    const bool cancelledAtStart = co_await isCancelled();
    if (cancelledAtStart) co_return;
    // The closure owns its reader and names, so the background thread never touches the collector,
    // which may be destroyed meanwhile.
    auto read = [reader = std::move(reader), names = std::move(names)] { return reader(names); };
    auto reading = inBackground(std::move(read));
    std::optional<QString> log = co_await reading;
    const bool cancelled = co_await isCancelled();
    if (cancelled || !self) co_return;
    collection_.detach();
    // The log is set before isCollecting ends, so whoever reacts to the end already finds the new
    // text.
    platform::assignObserved(this, log_, std::move(log), &RecentLogCollector::logChanged);
    platform::assignObserved(this, isCollecting_, false, &RecentLogCollector::isCollectingChanged);
}

} // namespace mufflin
