#include "platform/Collation.hpp"

#include <QCollator>
#include <QLocale>

#include <algorithm>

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

int plainCompare(const QString& a, const QString& b) {
    return codePointCompare(a.normalized(QString::NormalizationForm_C),
                            b.normalized(QString::NormalizationForm_C));
}

int codePointCompare(const QString& a, const QString& b) {
    // UTF-16 units sort like scalar values except that surrogates (D800-DFFF, the scalars
    // from 10000 up) sort below E000-FFFF; lifting them above restores scalar order.
    const auto rank = [](char16_t unit) {
        return unit >= 0xD800 ? (unit >= 0xE000 ? unit - 0x800 : unit + 0x2000) : int(unit);
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x != y) return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace mufflin::platform
