#pragma once
// MemoryRelease: gives the system back what the program's views took, a moment after the
// last of them hid (the panel, an overlay, the bubble, the settings window) and once after
// start-up: the pages of code, constant data and fonts they ran through, and the heap's free
// pages (platform::releaseIdlePages). A view that shows before then cancels it, so a quick
// reopen finds everything as it was; a later one reads those pages back from the page cache.
// It sees every window show and hide through an event filter on the application, so a new
// window needs nothing of its own.
// main makes one for the program's life. The wait is a task on the scheduler. Main thread.

#include "platform/Task.hpp"

#include <QObject>
#include <QPointer>

#include <functional>

namespace mufflin {

class MemoryRelease final : public QObject {
    Q_OBJECT

public:
    // How long after the last view hid the memory goes back.
    static constexpr Seconds delay = 1;

    // `release` gives the memory back; tests count it.
    explicit MemoryRelease(std::function<void()> release, QObject* parent = nullptr);
    ~MemoryRelease() override;

    bool isPending() const { return pending_.isRunning(); }
    // Whether a window of Qt Quick (a view) shows.
    static bool anyViewShows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static Task releaseLater(QPointer<MemoryRelease> self);

    std::function<void()> release_;
    Task pending_;
};

} // namespace mufflin
