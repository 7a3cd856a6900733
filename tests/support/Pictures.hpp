#pragma once
// Reading the pictures of a desktop that the end-to-end tests take.

#include <QImage>
#include <QRect>

#include <cstdlib>

namespace mufflin::test {

// Whether two pixels differ by more than a picture's noise (a compositor's dithering, a fade's
// last step).
inline bool pixelsDiffer(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
}

// Where `after` differs from `before` (pictures of the same area) within `within` (all of it
// when empty), in their coordinates; empty when nothing there changed.
inline QRect changedArea(const QImage& before, const QImage& after, const QRect& within = QRect()) {
    QRect changed;
    if (before.size() != after.size()) return changed;
    const QRect area = within.isEmpty() ? before.rect() : within & before.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixelsDiffer(before.pixel(x, y), after.pixel(x, y))) changed |= QRect(x, y, 1, 1);
    return changed;
}

} // namespace mufflin::test
