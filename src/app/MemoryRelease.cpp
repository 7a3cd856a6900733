#include "app/MemoryRelease.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThread>

namespace mufflin {

MemoryRelease::MemoryRelease(std::function<void(platform::RenderLoop)> release, QObject* parent)
    : QObject(parent), release_(std::move(release)) {
    QCoreApplication::instance()->installEventFilter(this);
    // What start-up alone ran through goes back too.
    pending_ = releaseLater(this);
}

MemoryRelease::~MemoryRelease() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool MemoryRelease::anyViewShows() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (qobject_cast<QQuickWindow*>(window) && window->isVisible()) return true;
    return false;
}

platform::RenderLoop MemoryRelease::renderLoop() const {
    return ownRenderThread_->load(std::memory_order_relaxed) ? platform::RenderLoop::ownThread
                                                             : platform::RenderLoop::mainThread;
}

bool MemoryRelease::eventFilter(QObject* watched, QEvent* event) {
    // Only views count: a tray's own window (the XEmbed fallback) shows all the time.
    const QEvent::Type type = event->type();
    auto* view = qobject_cast<QQuickWindow*>(watched);
    if (!view || (type != QEvent::Show && type != QEvent::Hide)) return false;
    if (type == QEvent::Hide) {
        pending_ = releaseLater(this);
        return false;
    }
    pending_.cancel();
    // Qt Quick synchronizes a frame on the thread that renders it, whichever backend and
    // render loop it chose; the first frame after a show tells.
    QObject::connect(
        view, &QQuickWindow::beforeSynchronizing, view,
        [ownThread = ownRenderThread_, main = QThread::currentThread()] {
            if (QThread::currentThread() != main) ownThread->store(true, std::memory_order_relaxed);
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    return false;
}

Task MemoryRelease::releaseLater(QPointer<MemoryRelease> self) {
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    self->pending_.detach();
    // Another view still shows: its own hiding starts the wait again.
    if (anyViewShows()) co_return;
    self->release_(self->renderLoop());
}

} // namespace mufflin
