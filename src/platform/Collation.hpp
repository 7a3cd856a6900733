#pragma once
// Collation: the two orders of texts. The system's localized, case-insensitive comparison
// of display texts is the order of every list of names shown to the user and follows the
// system locale; the plain order compares Unicode scalar values after canonical
// composition, whatever the locale (capital letters before small ones). Any thread.

#include <QString>

namespace mufflin::platform {

// Negative, zero or positive as a sorts before, with or after b. Texts that differ only
// in letter case compare equal, so a stable sort keeps their order.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b);

// Negative, zero or positive in plain order. Texts that are canonically equivalent compare
// equal.
int plainCompare(const QString& a, const QString& b);
// The same for texts already in canonical composition (QString::NormalizationForm_C), for
// sorts that compose each text once.
int codePointCompare(const QString& a, const QString& b);

} // namespace mufflin::platform
