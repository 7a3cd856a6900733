/*
 * Implements string handles as single-owner heap objects: makeString() creates one, stringValue()
 * copies its text out without releasing it, and releaseString() ends it.
 */
#include "platform/hal/AudioTypes.hpp"

#include <utility>

namespace mufflin::platform::hal {

class StringObject {
public:
    StringObject(QString value, std::shared_ptr<std::atomic<int>> liveCount)
        : value_(std::move(value)), liveCount_(std::move(liveCount)) {
        // Relaxed order is enough because the counter guards no other data.
        if (liveCount_) liveCount_->fetch_add(1, std::memory_order_relaxed);
    }
    ~StringObject() {
        if (liveCount_) liveCount_->fetch_sub(1, std::memory_order_relaxed);
    }
    // A copied object would lower the count on destruction without ever having raised it.
    StringObject(const StringObject&) = delete;
    StringObject& operator=(const StringObject&) = delete;

    const QString& value() const { return value_; }

private:
    QString value_;
    std::shared_ptr<std::atomic<int>> liveCount_;
};

StringRef makeString(const QString& value, std::shared_ptr<std::atomic<int>> liveCount) {
    return new StringObject(value, std::move(liveCount));
}

QString stringValue(StringRef string) {
    return string ? string->value() : QString();
}

void releaseString(StringRef string) {
    delete string;
}

} // namespace mufflin::platform::hal
