#pragma once
// Alerts: how the program's dialogs that wait for an answer (the boost warning, the
// application chooser) come up. Each opens without blocking, modal to the window that asked
// for it, so that window takes no clicks until it is answered, and in front. And one question
// waits at a time: a click elsewhere that would ask again (the panel while the settings
// window asks, say) brings the waiting one forward instead of stacking another.
// Main thread.

#include <QPointer>

#include <functional>
#include <memory>

class QDialog;
class QWindow;

namespace mufflin::alerts {

// Opens the dialog without blocking, modal to `over` (with none, to no window), and brings
// it to the front; it is the one raise() brings back while it is open.
void open(QDialog& dialog, QWindow* over);
// Brings the dialog open() showed last forward, while it is still open.
void raise();

// Whether a question waits for its answer. A question enters when it is asked and leaves
// through the function enter() returns, which the answer calls (a late or second call does
// no harm). Its owner keeps one gate per place that asks.
class Gate {
public:
    bool isWaiting() const { return waiting_ && *waiting_; }
    std::function<void()> enter();
    // Forgets the waiting question: its answer, if it ever comes, no longer counts.
    void reset() { waiting_.reset(); }

private:
    std::shared_ptr<bool> waiting_;
};

} // namespace mufflin::alerts
