// Entry point of the view tests: the test environment (the offscreen platform with the
// software renderer, so the views' pixels are the same on every machine), an application
// with widgets (menus and alerts are widgets) and GoogleTest. Started with "--audio-permission-preflight", it
// is the permission check's child instead.
//
// A QML warning (a type error in a binding, a binding loop, a property that cannot be
// assigned) fails the test during which it came: the program prints the same on a person's
// terminal, and a binding that threw has left its item where it should not be.
#include "audio/AudioPermission.hpp"
#include "support/TestEnvironment.hpp"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

QtMessageHandler passOn = nullptr;

bool comesFromQml(const QMessageLogContext& context) {
    const QByteArrayView file(context.file ? context.file : "");
    const QByteArrayView category(context.category ? context.category : "");
    return file.endsWith(".qml") || category == "qml" || category == "js";
}

void failOnQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) && comesFromQml(context))
        ADD_FAILURE() << "QML warning: " << message.toStdString();
    if (passOn) passOn(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    mufflin::runPermissionPreflightMode(argc, argv);
    mufflin::test::setTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    passOn = qInstallMessageHandler(failOnQmlWarnings);
    return RUN_ALL_TESTS();
}
