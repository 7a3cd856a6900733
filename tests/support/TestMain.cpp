// Test entry point: the environment every test runs in, a Qt application object (some Qt
// classes need one) and GoogleTest. Started with "--audio-permission-preflight", a test
// binary is the permission check's child instead, as the program would be, so tests can
// run the real child protocol.
#include "audio/AudioPermission.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Offscreen Qt and software Quick unless a test run asks otherwise; runtime and config
// folders of the build's own; never the user's defaults file. Children inherit it.
void setTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    qputenv("XDG_RUNTIME_DIR", MUFFLIN_TEST_RUNTIME_DIR);
    qputenv("XDG_CONFIG_HOME", MUFFLIN_TEST_CONFIG_DIR);
    qunsetenv("MUFFLIN_DEFAULTS_FILE");
}

} // namespace

// Read by the sanitizers at start-up, when they are built in.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "suppressions=" MUFFLIN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

int main(int argc, char** argv) {
    mufflin::runPermissionPreflightMode(argc, argv);
    setTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
