#pragma once
// Xvfb: a private X server for the tests that talk to X themselves (key grabs, the pointer).
// It picks a free display number on its own (-displayfd), so tests running side by side
// never meet; the server goes with the object. xdotool() drives it through XTest and waits
// for the command to end, by which time the server has processed its requests.
//
// Starting the server and running xdotool are the only real waits here, bounded.

#include "support/ChildLifetime.hpp"
#include "support/Patience.hpp"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace mufflin::test {

class Xvfb {
public:
    Xvfb() {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24")});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        endWithTest(server_);
        server_.start();
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(kPatienceMs))
            number += server_.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty()) {
            ADD_FAILURE() << "Xvfb did not start: " << server_.readAllStandardError().toStdString();
            return;
        }
        display_ = ":" + number;
    }
    ~Xvfb() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    QByteArray display() const { return display_; }

    // Runs xdotool with these arguments on this server; true when it succeeded.
    bool xdotool(const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

private:
    QProcess server_;
    QByteArray display_;
};

} // namespace mufflin::test
