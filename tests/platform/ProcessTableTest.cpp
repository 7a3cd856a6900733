// The real machine's process table, read from /proc about this test program and a child
// that runs the same executable.
#include "platform/system/ProcessTable.hpp"

#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace mufflin {
namespace {

using platform::SystemProcessTable;
using ::testing::Contains;

TEST(SystemProcessTableTest, AnswersForThisProgramFromProc) {
    const SystemProcessTable table;
    const std::int32_t own = table.ownPID();
    EXPECT_EQ(own, getpid());
    EXPECT_THAT(table.allPIDs(), Contains(own));
    const auto path = table.executablePath(own);
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).isAbsolute());
    // The kernel keeps 15 characters of the name.
    EXPECT_EQ(table.name(own), QFileInfo(*path).fileName().left(15));
    EXPECT_EQ(table.parentPID(own), getppid());
    EXPECT_EQ(table.flatpakID(own), "");

    EXPECT_EQ(table.executablePath(0), std::nullopt);
    EXPECT_EQ(table.name(-1), std::nullopt);
}

TEST(SystemProcessTableTest, AHelperRunningTheSameExecutableWorksForItsParent) {
    const SystemProcessTable table;
    const auto responsible = table.responsiblePIDFunction();
    ASSERT_TRUE(responsible);
    // This program's parent (the test runner) runs another executable.
    EXPECT_EQ(responsible(getpid()), getpid());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    EXPECT_EQ(table.parentPID(child), getpid());
    EXPECT_EQ(responsible(child), getpid());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace
} // namespace mufflin
