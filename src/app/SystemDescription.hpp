#pragma once
// The system description: three lines that the feedback form attaches to a message and the
// Help page copies, naming the program and the machine:
//   Mufflin 0.1.0 (1)
//   Debian GNU/Linux 12 (bookworm)
//   Computer: ThinkPad X1 Carbon Gen 9
// "?" stands for what cannot be read. Any thread.

#include "platform/BundleInfo.hpp"

#include <QByteArray>
#include <QString>

namespace mufflin {

// This build on this machine: the bundle's version, /etc/os-release (else
// /usr/lib/os-release) and the firmware's product name (/sys/class/dmi/id/product_name).
QString systemDescription();
// The same from given contents; an empty file reads as unknown.
QString systemDescription(const platform::BundleInfo& bundle, const QByteArray& osRelease,
                          const QByteArray& productName);
// The distribution's name and version from an os-release file: its PRETTY_NAME (else NAME
// and VERSION), with VERSION_ID added when the name does not already hold it.
QString distributionName(const QByteArray& osRelease);

} // namespace mufflin
