#pragma once
// Pointer: reading and moving the mouse pointer, so a finger sliding along the trackpad's
// edge does not drag it along. Positions are the screen's own pixels; the caller only puts
// the pointer back where it read it. X11Pointer is the desktop's; FakePointer is for tests.
// Called on the trackpad reader's thread, one call at a time.

#include <QPoint>

#include <mutex>
#include <optional>
#include <vector>

namespace mufflin::platform {

class Pointer {
public:
    virtual ~Pointer();
    // None when the pointer cannot be read.
    virtual std::optional<QPoint> location() = 0;
    virtual void warp(QPoint to) = 0;
};

class FakePointer final : public Pointer {
public:
    std::optional<QPoint> location() override {
        std::lock_guard lock(mutex_);
        return at_;
    }
    void warp(QPoint to) override {
        std::lock_guard lock(mutex_);
        warps_.push_back(to);
        at_ = to;
    }
    void moveTo(std::optional<QPoint> at) {
        std::lock_guard lock(mutex_);
        at_ = at;
    }
    std::vector<QPoint> warps() const {
        std::lock_guard lock(mutex_);
        return warps_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<QPoint> at_{QPoint(100, 100)};
    std::vector<QPoint> warps_;
};

} // namespace mufflin::platform
