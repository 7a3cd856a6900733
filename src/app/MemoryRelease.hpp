#pragma once
// MemoryRelease: gives the system back what the program's views took, a moment after the
// last of them hid (the panel, an overlay, the bubble, the settings window) and once after
// start-up: the pages of code, constant data and fonts they ran through, and the heap's free
// pages (platform::releaseIdlePages). A view that shows before then cancels it, so a quick
// reopen finds everything as it was; a later one reads those pages back from the page cache.
// It sees every window show and hide through an event filter on the application, so a new
// window needs nothing of its own, and learns from a view's frames where Qt Quick draws:
// a render thread of Qt Quick's leaves the release nothing but the heap.
// main makes one for the program's life. The wait is a task on the scheduler. Main thread.

#include "platform/Memory.hpp"
#include "platform/Task.hpp"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace mufflin {

class MemoryRelease final : public QObject {
    Q_OBJECT

public:
    // How long after the last view hid the memory goes back.
    static constexpr Seconds delay = 1;

    // `release` gives the memory back, as where Qt Quick draws allows; tests count it.
    explicit MemoryRelease(std::function<void(platform::RenderLoop)> release, QObject* parent = nullptr);
    ~MemoryRelease() override;

    bool isPending() const { return pending_.isRunning(); }
    // On a thread of its own once a view has synchronized a frame there.
    platform::RenderLoop renderLoop() const;
    // Whether a window of Qt Quick (a view) shows.
    static bool anyViewShows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static Task releaseLater(QPointer<MemoryRelease> self);

    std::function<void(platform::RenderLoop)> release_;
    // Set on the render thread, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> ownRenderThread_ = std::make_shared<std::atomic<bool>>(false);
    Task pending_;
};

} // namespace mufflin
