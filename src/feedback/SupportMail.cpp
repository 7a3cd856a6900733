#include "feedback/SupportMail.hpp"

#include "feedback/UrlOpener.hpp"

namespace mufflin {

QString supportAddress() {
    return QStringLiteral(MUFFLIN_SUPPORT_ADDRESS);
}

QString supportMailTitle(Feedback::Kind kind) {
    switch (kind) {
    case Feedback::Kind::bug:
        return QStringLiteral("Bug report");
    case Feedback::Kind::feature:
        return QStringLiteral("Feature request");
    case Feedback::Kind::help:
        return QStringLiteral("Support");
    case Feedback::Kind::other:
        break;
    }
    return QStringLiteral("Feedback");
}

QUrl supportMailUrl(Feedback::Kind kind, const QString& body, const QString& address) {
    if (address.isEmpty()) return {};
    // Encoded by hand: a query builder leaves "+" (read as a space by some mail apps) and,
    // in some forms, "&", "=" and "#" as they are.
    const QByteArray subject = QUrl::toPercentEncoding(QStringLiteral("Mufflin: ") + supportMailTitle(kind));
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@") + "?subject=" + subject +
                               "&body=" + QUrl::toPercentEncoding(body);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void openSupportMail(Feedback::Kind kind, const QString& body) {
    const QUrl url = supportMailUrl(kind, body);
    if (url.isValid()) openUrl(url);
}

} // namespace mufflin
