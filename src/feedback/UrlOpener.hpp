#pragma once
// UrlOpener: where the program hands a URL to the desktop (the mail app for a "mailto" URL,
// the browser for a web page). openUrl() goes to the installed opener when there is one,
// else to the desktop through QDesktopServices, which starts the handler with an argument
// list, never a shell. Tests install a RecordingUrlOpener. Main thread.

#include "platform/Installed.hpp"

#include <QList>
#include <QUrl>

namespace mufflin {

class UrlOpener : public platform::Installed<UrlOpener> {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

using ScopedUrlOpener = platform::ScopedInstall<UrlOpener>;

// Keeps every URL instead of opening it.
class RecordingUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override { opened.append(url); }
    QList<QUrl> opened;
};

// Opens `url` with the installed opener, else with the desktop's handler for its scheme.
void openUrl(const QUrl& url);

} // namespace mufflin
