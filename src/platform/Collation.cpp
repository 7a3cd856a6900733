#include "platform/Collation.hpp"

#include <QCollator>
#include <QLocale>

namespace mufflin::platform {

int localizedCaseInsensitiveCompare(const QString& a, const QString& b) {
    // A collator is not safe to share between threads; each keeps its own.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

} // namespace mufflin::platform
