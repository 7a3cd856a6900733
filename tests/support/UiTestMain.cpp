// Entry point of the view tests: a GUI application on the offscreen platform with the
// software renderer (the views' pixels are the same on every machine), and GoogleTest.
// Started with "--audio-permission-preflight", it is the permission check's child instead.
#include "audio/AudioPermission.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    mufflin::runPermissionPreflightMode(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
