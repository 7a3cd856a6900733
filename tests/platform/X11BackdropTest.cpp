// What the tray icon sits on, from the tray's pixels and the colours it publishes: the
// commonest colour wins over a neighbour's icon, a gradient and stray pixels, a translucent
// place tells no colour, and only a well-formed colours property names the icons' colour.
#include "platform/tray/X11Backdrop.hpp"

#include <QPainter>

#include <gtest/gtest.h>

using mufflin::platform::X11Backdrop;

namespace {

QImage panel(QColor colour, QSize size = QSize(30, 30)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool near(const std::optional<QColor>& got, QColor wanted, int by = 4) {
    return got && std::abs(got->red() - wanted.red()) <= by &&
           std::abs(got->green() - wanted.green()) <= by && std::abs(got->blue() - wanted.blue()) <= by;
}

} // namespace

TEST(X11Backdrop, TheCommonestColourAroundTheIconIsThePanels) {
    const QRect icon(4, 4, 22, 22);
    const QRegion around = QRegion(0, 0, 30, 30) - icon;

    // A neighbour's icon takes a side of the ring; the icon's own pixels are left out.
    QImage neighbours = panel(QColor(24, 24, 26));
    QPainter p(&neighbours);
    p.fillRect(0, 0, 3, 30, Qt::white);
    p.fillRect(icon, Qt::white);
    p.end();
    EXPECT_TRUE(near(X11Backdrop::dominantColour(neighbours, around), QColor(24, 24, 26)));

    // A panel drawn as a gradient: a colour of its commonest band, not the mean of its ends.
    QImage gradient = panel(Qt::black);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            gradient.setPixelColor(
                x, y, y < 20 ? QColor(236 - y / 4, 236 - y / 4, 236 - y / 4) : QColor(150, 150, 150));
    EXPECT_TRUE(near(X11Backdrop::dominantColour(gradient, QRegion(gradient.rect())), QColor(234, 234, 234)));

    // A panel whose 32-bit pixels are premultiplied, as a translucent tray's are.
    QImage premultiplied(30, 30, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(QColor(200, 100, 50));
    EXPECT_TRUE(near(X11Backdrop::dominantColour(premultiplied, around), QColor(200, 100, 50)));
}

TEST(X11Backdrop, ATranslucentOrEmptyPlaceTellsNoColour) {
    QImage translucent(30, 30, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(QColor(0, 0, 0, 128));
    EXPECT_EQ(X11Backdrop::dominantColour(translucent, QRegion(translucent.rect())), std::nullopt);

    // A few opaque pixels (the icon's) on a translucent panel do not make it their colour.
    QPainter p(&translucent);
    p.fillRect(10, 10, 6, 6, Qt::white);
    p.end();
    EXPECT_EQ(X11Backdrop::dominantColour(translucent, QRegion(translucent.rect())), std::nullopt);

    EXPECT_EQ(X11Backdrop::dominantColour(panel(Qt::white), QRegion()), std::nullopt);
    EXPECT_EQ(X11Backdrop::dominantColour(panel(Qt::white), QRegion(40, 40, 5, 5)), std::nullopt)
        << "outside";
}

TEST(X11Backdrop, TheTraysIconColourIsTheFirstOfItsTwelveChannels) {
    const QList<quint32> amberOnRedYellowGreen{0xffff, 0xcccc, 0x0000, 0xcc00, 0,      0,
                                               0xf500, 0x7900, 0,      0x4e00, 0x9a00, 0x0600};
    EXPECT_EQ(X11Backdrop::trayForeground(amberOnRedYellowGreen), QColor(255, 204, 0));
    EXPECT_EQ(X11Backdrop::trayForeground(amberOnRedYellowGreen.mid(0, 3)), std::nullopt);
    EXPECT_EQ(X11Backdrop::trayForeground({}), std::nullopt);
}
