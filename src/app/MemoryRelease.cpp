#include "app/MemoryRelease.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

namespace mufflin {

MemoryRelease::MemoryRelease(std::function<void()> release, QObject* parent)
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

bool MemoryRelease::eventFilter(QObject* watched, QEvent* event) {
    // Only views count: a tray's own window (the XEmbed fallback) shows all the time.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && qobject_cast<QQuickWindow*>(watched)) {
        if (type == QEvent::Show)
            pending_.cancel();
        else
            pending_ = releaseLater(this);
    }
    return false;
}

Task MemoryRelease::releaseLater(QPointer<MemoryRelease> self) {
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    self->pending_.detach();
    // Another view still shows: its own hiding starts the wait again.
    if (anyViewShows()) co_return;
    self->release_();
}

} // namespace mufflin
