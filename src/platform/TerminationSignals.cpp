/*
 * Carries a signal from signal context into the Qt event loop. The handler writes the signal
 * number as one byte to a non-blocking pipe, and a socket notifier on the read end calls drain(),
 * which emits received() and asks the application to quit.
 */
#include "platform/TerminationSignals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mufflin::platform {

namespace {

// The write end of the pipe, for the handler. Lock-free, so safe in a signal handler.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Runs in signal context: only async-signal-safe calls.
void onSignal(int signalNumber) {
    const int saved = errno;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // Reset before the write, so a repeat of the same signal ends the program even if the event
    // loop never reads the pipe.
    sigaction(signalNumber, &byDefault, nullptr);
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    // The interrupted code may be about to look at errno, which the calls above can change.
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default action.
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    signalPipe.store(pipe_[1]);
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm_);
    sigaction(SIGINT, &action, &previousInt_);
}

TerminationSignals::~TerminationSignals() {
    if (pipe_[1] < 0) return;
    // The old actions return before the pipe closes, so later signals no longer reach onSignal().
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
    signalPipe.store(-1);
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::drain() {
    unsigned char byte = 0;
    // Ends when the pipe is empty, as the non-blocking read then fails instead of waiting.
    while (::read(pipe_[0], &byte, 1) == 1) {
        emit received(int(byte));
        QCoreApplication::quit();
    }
}

} // namespace mufflin::platform
