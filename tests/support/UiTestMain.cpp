// Entry point of the view tests: the test environment (the offscreen platform with the
// software renderer, so the views' pixels are the same on every machine), an application
// with widgets (menus and alerts are widgets) and GoogleTest. Started with "--audio-permission-preflight", it
// is the permission check's child instead.
#include "audio/AudioPermission.hpp"
#include "support/TestEnvironment.hpp"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    mufflin::runPermissionPreflightMode(argc, argv);
    mufflin::test::setTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
