// The real program, run from outside as a person runs it.
#include "support/Program.hpp"

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

// The permission's fresh check runs in the background right after the first taps start; a
// quit then must wait for it and drop its answer, not crash on the way out.
TEST(Program, QuitsCleanlyOnSIGTERMWhileItsFirstChecksRun) {
    for (int run = 0; run < 4; ++run) {
        Program program;
        program.start();
        ASSERT_TRUE(program.waitForLog("Tap started")) << program.log.toStdString();
        EXPECT_TRUE(program.endWith(SIGTERM)) << "run " << run << ": " << program.log.toStdString();
        EXPECT_EQ(program.process.exitCode(), 0) << "run " << run;
    }
}

} // namespace
} // namespace mufflin::test
