#pragma once
// The support mail: a new message to the support address in the user's mail app, with a
// subject by feedback kind and a prepared body. The feedback form offers it when a send
// fails (with Feedback::composeText of its message); the Help page names the address.
// Main thread.

#include "feedback/Feedback.hpp"

#include <QString>
#include <QUrl>

namespace mufflin {

// The address fixed in the build.
QString supportAddress();
// "Bug report", "Feature request", "Support", "Feedback".
QString supportMailTitle(Feedback::Kind kind);
// "mailto:<address>?subject=Mufflin%3A%20...&body=...". Every character of the subject and
// the body outside the unreserved ones (letters, digits, "-", ".", "_", "~") is
// percent-encoded as UTF-8, so no text in the body (app and device names chosen by others
// among it) can add a field or a recipient. Invalid when the address is empty.
QUrl supportMailUrl(Feedback::Kind kind, const QString& body, const QString& address = supportAddress());
// Opens the mail; nothing happens when no URL can be built.
void openSupportMail(Feedback::Kind kind, const QString& body);

} // namespace mufflin
