// The marshmallow look: its fixed grain and a stage whose glows stretch with it.
#include "toolkit/Marshmallow.hpp"
#include "toolkit/Palette.hpp"

#include "support/ViewHarness.hpp"

#include <QPainter>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

TEST(GrainTest, TheSequenceIsFixedAndEveryPixelIsWhiteAtItsAlpha) {
    const auto first = grain::firstValues();
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 6), (std::vector<int>{55, 40, 78, 17, 15, 63}));

    const QByteArray bytes = grain::bytes();
    ASSERT_EQ(bytes.size(), 102400);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uchar(bytes[i * 4]), first[std::size_t(i)]);
    bool equalBytes = true;
    int highest = 0;
    for (int i = 0; i < bytes.size(); i += 4) {
        equalBytes &= bytes[i] == bytes[i + 1] && bytes[i] == bytes[i + 2] && bytes[i] == bytes[i + 3];
        highest = std::max(highest, int(uchar(bytes[i])));
    }
    EXPECT_TRUE(equalBytes);
    EXPECT_LE(highest, 85);

    // Premultiplied: the first pixel is white at alpha 55.
    const QImage& image = grain::image();
    ASSERT_EQ(image.size(), QSize(160, 160));
    const QColor firstPixel = image.pixelColor(0, 0);
    EXPECT_EQ(firstPixel.alpha(), 55);
    EXPECT_EQ(firstPixel.red(), 255);
    EXPECT_EQ(grain::bytes(), bytes) << "the same on every call";
}

QImage stage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    MarshmallowStage::paintStage(&painter, size);
    return image;
}

TEST(MarshmallowStageTest, GlowsSitAtFractionsOfTheStageAndStretchWithIt) {
    for (QSize size : {QSize(300, 300), QSize(600, 200)}) {
        SCOPED_TRACE(size.width());
        const QImage image = stage(size);
        const auto at = [&](double fx, double fy) {
            return test::pixel(image, QPointF(fx * (size.width() - 1), fy * (size.height() - 1)));
        };
        // Everywhere opaque, pale, pinkish: the base under the glows and grain.
        for (QPointF f : {QPointF(0.5, 0.5), QPointF(0.02, 0.98), QPointF(0.98, 0.5)}) {
            const QColor c = at(f.x(), f.y());
            EXPECT_EQ(c.alpha(), 255);
            EXPECT_GT(c.red(), 225);
            EXPECT_GE(c.red(), c.green());
        }
        // The pink glow centred at the top right is pinker than the white one at top left.
        const QColor pinkGlow = at(0.98, 0.05);
        const QColor whiteGlow = at(0.18, 0.12);
        EXPECT_LT(pinkGlow.green(), whiteGlow.green());
    }
    // The glow table as given.
    const auto& glows = MarshmallowStage::glows();
    EXPECT_EQ(glows[2].color.alphaF(), 0.6f);
    EXPECT_EQ(glows[1].center, QPointF(1.0, 0.05));
    EXPECT_EQ(glows[3].radius, QSizeF(0.7, 0.5));
}

TEST(MarshmallowStageTest, PaletteIsFixed) {
    EXPECT_EQ(MarshmallowPalette::base(), srgb(0.992, 0.953, 0.965));
    EXPECT_EQ(MarshmallowPalette::ink(), srgb(0.11, 0.063, 0.094));
    EXPECT_EQ(MarshmallowPalette::berry(), srgb(0.6, 0.12, 0.36));
}

} // namespace
} // namespace mufflin
