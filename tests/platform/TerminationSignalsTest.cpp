/*
 * Raises SIGTERM and SIGINT for real inside the test process and checks where they come out. While
 * a TerminationSignals lives, its own action is installed and the signal arrives as received on
 * the event loop; its destruction restores the actions that were there before.
 */
#include "platform/TerminationSignals.hpp"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <csignal>

using mufflin::platform::TerminationSignals;

namespace {

void customHandler(int) {}

sighandler_t currentHandler(int signalNumber) {
    struct sigaction current {};
    // A null new action makes sigaction report the installed one without changing it.
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace

TEST(TerminationSignals, SigtermAndSigintArriveOnTheEventLoopInsteadOfEndingTheProgram) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        TerminationSignals termination;
        QEventLoop loop;
        int received = 0;
        QObject::connect(&termination, &TerminationSignals::received, &loop, [&](int s) {
            received = s;
            loop.quit();
        });
        // raise returns only after the handler has run, so a received of 0 on the next line proves
        // the handler did not emit directly.
        std::raise(signalNumber);
        EXPECT_EQ(received, 0) << "delivered on the loop, not in the handler";
        loop.exec();
        EXPECT_EQ(received, signalNumber);
        // A second signal would end the program: the default action is back.
        EXPECT_EQ(currentHandler(signalNumber), SIG_DFL);
    }
}

TEST(TerminationSignals, PutsThePreviousActionsBackWhenItGoes) {
    struct sigaction custom {};
    custom.sa_handler = customHandler;
    sigemptyset(&custom.sa_mask);
    struct sigaction oldTerm {
    }, oldInt{};
    sigaction(SIGTERM, &custom, &oldTerm);
    sigaction(SIGINT, &custom, &oldInt);
    {
        TerminationSignals termination;
        EXPECT_NE(currentHandler(SIGTERM), customHandler);
    }
    EXPECT_EQ(currentHandler(SIGTERM), customHandler);
    EXPECT_EQ(currentHandler(SIGINT), customHandler);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
}
