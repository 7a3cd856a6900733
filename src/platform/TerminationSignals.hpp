#pragma once
// TerminationSignals: turns SIGTERM and SIGINT into an orderly quit of the event loop, so
// a terminated program still leaves through main's normal exit path, where the defaults
// store writes what is pending. A second signal, once the first has been seen, ends the
// program at once (the default action), in case the quit hangs.
//
// main owns one for the life of the event loop; it lives on the main thread. Only one may
// exist at a time; the previous signal actions come back when it goes.

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace mufflin::platform {

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // On the main thread, just before the application is asked to quit.
    void received(int signalNumber);

private:
    void drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

} // namespace mufflin::platform
