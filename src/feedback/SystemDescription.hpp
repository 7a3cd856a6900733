#pragma once
// The system description: the lines that the feedback form attaches to a message and the
// Help page copies, naming the program and the machine:
//   Mufflin 0.1.0 (1)
//   Debian GNU/Linux 12 (bookworm)
//   Computer: ThinkPad X1 Carbon Gen 9
// The computer's line is left out when the machine does not say what it is: a placeholder
// would be sent and copied as if it were a fact. Any thread.

#include "platform/BuildInfo.hpp"

#include <QByteArray>
#include <QString>

namespace mufflin {

// This build on this machine: the bundle's version, /etc/os-release (else
// /usr/lib/os-release, else the kernel's name and release) and the model: the firmware's
// product name (/sys/class/dmi/id/product_name), else the device tree's model.
QString systemDescription();
// The same from given contents; an empty file reads as unknown.
QString systemDescription(const platform::BuildInfo& bundle, const QByteArray& osRelease,
                          const QByteArray& model, const QString& kernel = QString());
// The distribution's name and version from an os-release file: its PRETTY_NAME (else NAME
// and VERSION), with VERSION_ID added when the name does not already hold it; empty when
// the file names nothing.
QString distributionName(const QByteArray& osRelease);
// The machine's model as the firmware writes it (up to a zero byte, spaces evened out);
// empty when there is none or it is one of the fillers firmware ships with ("To Be Filled
// By O.E.M.", "System Product Name", ...).
QString machineModel(const QByteArray& raw);

} // namespace mufflin
