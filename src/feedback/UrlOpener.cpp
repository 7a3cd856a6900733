/*
 * Looks the opener up on every call, so installing or removing one takes effect immediately.
 */
#include "feedback/UrlOpener.hpp"

#include <QDesktopServices>

namespace mufflin {

void openUrl(const QUrl& url) {
    if (UrlOpener* opener = UrlOpener::installed())
        opener->open(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace mufflin
