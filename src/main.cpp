#include "platform/QtScheduler.hpp"
#include "platform/TerminationSignals.hpp"
#include "platform/UserDefaults.hpp"

#include <QCoreApplication>

using namespace mufflin;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The scheduler first: the defaults store posts and saves through it until it goes.
    platform::QtScheduler scheduler;
    platform::ScopedScheduler installedScheduler(scheduler);
    auto defaults = platform::UserDefaults::openFile(platform::UserDefaults::defaultFilePath());
    platform::ScopedUserDefaults installedDefaults(*defaults);
    // SIGTERM and SIGINT quit the event loop, so the store flushes on the way out.
    platform::TerminationSignals terminationSignals;
    return 0;
}
