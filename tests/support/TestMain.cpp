// Test entry point: the test environment, a Qt application object (some Qt classes need
// one) and GoogleTest. Started with "--audio-permission-preflight", a test binary is the
// permission check's child instead, as the program would be, so tests can run the real
// child protocol.
#include "audio/AudioPermission.hpp"
#include "support/TestEnvironment.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    mufflin::runPermissionPreflightMode(argc, argv);
    mufflin::test::setTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
