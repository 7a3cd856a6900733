// Entry point of the view tests: the test environment (the offscreen platform with the
// software renderer, so the views' pixels are the same on every machine), a GUI
// application and GoogleTest. Started with "--audio-permission-preflight", it is the
// permission check's child instead.
#include "audio/AudioPermission.hpp"
#include "support/TestEnvironment.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    mufflin::runPermissionPreflightMode(argc, argv);
    mufflin::test::setTestEnvironment();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
