// Symbols: every name the views use resolves to a picture; anything else, path-like names
// included, gets the fallback; pictures come in the asked colour and size.
#include "toolkit/Symbols.hpp"

#include "support/ViewHarness.hpp"

#include <QFile>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

// Every symbol name the panel, the settings window and the welcome window use.
const QStringList viewSymbols{"airplayaudio",
                              "airpods",
                              "app.badge",
                              "app.dashed",
                              "arrow.down",
                              "arrow.triangle.swap",
                              "arrow.up",
                              "arrow.up.right",
                              "arrow.uturn.backward",
                              "bell.badge",
                              "bolt",
                              "bolt.fill",
                              "book.fill",
                              "briefcase.fill",
                              "checklist",
                              "checkmark.circle.fill",
                              "chevron.down",
                              "chevron.right",
                              "circle",
                              "command",
                              "computermouse",
                              "computermouse.fill",
                              "contextualmenu.and.cursorarrow",
                              "cup.and.saucer",
                              "cup.and.saucer.fill",
                              "display",
                              "doc.on.doc",
                              "ear",
                              "ellipsis",
                              "envelope",
                              "exclamationmark.circle",
                              "exclamationmark.triangle",
                              "exclamationmark.triangle.fill",
                              "eye.slash",
                              "film.fill",
                              "gamecontroller.fill",
                              "globe",
                              "hand.draw",
                              "hand.tap",
                              "headphones",
                              "hifispeaker",
                              "hifispeaker.2",
                              "hifispeaker.2.fill",
                              "hifispeaker.fill",
                              "info",
                              "ladybug",
                              "laptopcomputer",
                              "lifepreserver",
                              "lightbulb",
                              "lightbulb.max",
                              "menubar.arrow.up.rectangle",
                              "menubar.rectangle",
                              "mic",
                              "mic.fill",
                              "moon",
                              "moon.fill",
                              "moon.zzz",
                              "music.note",
                              "paintbrush.fill",
                              "phone",
                              "phone.badge.checkmark",
                              "phone.fill",
                              "pin",
                              "pin.fill",
                              "pin.slash",
                              "plus",
                              "questionmark.bubble.fill",
                              "rectangle.inset.filled.and.person.filled",
                              "scroll",
                              "slider.horizontal.3",
                              "slider.vertical.3",
                              "speaker.fill",
                              "speaker.slash",
                              "speaker.slash.fill",
                              "speaker.wave.1.fill",
                              "speaker.wave.2",
                              "speaker.wave.2.fill",
                              "speaker.wave.3.fill",
                              "square.and.arrow.down",
                              "square.grid.2x2",
                              "square.grid.2x2.fill",
                              "square.stack.3d.up",
                              "square.stack.3d.up.fill",
                              "trash",
                              "video",
                              "waveform",
                              "waveform.path.ecg",
                              "waveform.slash",
                              "wrench.and.screwdriver.fill"};

// Pixels that are not transparent.
int inked(const QImage& image) {
    // A pixel counts only when its alpha is above 40 of 255, so the faint fringe of a smoothed
    // edge is left out, and so is anything dimmed that far.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 40) ++count;
    return count;
}

TEST(SymbolsTest, EveryNameTheViewsUseResolvesAndDraws) {
    for (const QString& name : viewSymbols) {
        SCOPED_TRACE(name.toStdString());
        const Symbols::Entry entry = Symbols::resolve(name);
        // This check has to come first: the fallback glyph draws more than 20 pixels too, so the
        // count below could not tell a missing symbol from a real one.
        EXPECT_NE(entry.kind, Symbols::Entry::Kind::fallback);
        if (entry.kind == Symbols::Entry::Kind::file) {
            EXPECT_TRUE(QFile::exists(entry.file));
        }
        const QImage image = Symbols::render(name, Qt::red, QSize(32, 32));
        EXPECT_EQ(image.size(), QSize(32, 32));
        EXPECT_GT(inked(image), 20);
    }
    // Numbered badges are built from the name instead of being listed. 1 and 50 are the ends of
    // the accepted range; the next test shows 0 and 51 turned away.
    for (int n : {1, 9, 10, 42, 50}) {
        const auto entry = Symbols::resolve(QStringLiteral("%1.square.fill").arg(n));
        EXPECT_EQ(entry.kind, Symbols::Entry::Kind::badge);
        EXPECT_EQ(entry.number, n);
    }
    for (const QString& name : viewSymbols)
        EXPECT_TRUE(Symbols::names().contains(name)) << name.toStdString();
}

TEST(SymbolsTest, UnknownAndPathLikeNamesGetTheFallback) {
    // Names have to match exactly. Case, a trailing space, a leading zero or a sign is enough to
    // miss, and neither a resource path nor the bare name of a picture gets past the lookup.
    for (const char* name :
         {"", "no.such.symbol", "../../etc/passwd", ":/symbols/push-pin-bold", "pin/../pin", "push-pin-bold",
          "PIN", "pin ", "0.square.fill", "51.square.fill", "01.square.fill", "-1.square.fill", "5.square",
          "speaker.wave.4.fill", "%2e%2e/pin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Symbols::resolve(QString::fromLatin1(name)).kind, Symbols::Entry::Kind::fallback);
        EXPECT_GT(inked(Symbols::render(QString::fromLatin1(name), Qt::black, QSize(24, 24))), 20)
            << "the fallback glyph still shows something";
    }
}

TEST(SymbolsTest, PicturesTakeTheColourAndAnEvenAlphaOfIt) {
    const QImage image = Symbols::render("bolt.fill", QColor(30, 160, 90), QSize(48, 48));
    int solid = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Smoothed edges have a lower alpha, and their colour loses precision when it is
            // stored premultiplied, so only fully opaque pixels are held to the asked colour.
            if (c.alpha() == 255) {
                ++solid;
                EXPECT_TRUE(test::near(c, QColor(30, 160, 90), 1)) << test::describe(c);
            }
        }
    // Without a minimum number of solid pixels, an empty picture would pass the loop above with
    // nothing compared.
    EXPECT_GT(solid, 100);
    const QImage faint = Symbols::render("bolt.fill", QColor(0, 0, 0, 100), QSize(48, 48));
    int maxAlpha = 0;
    for (int y = 0; y < faint.height(); ++y)
        for (int x = 0; x < faint.width(); ++x)
            maxAlpha = std::max(maxAlpha, faint.pixelColor(x, y).alpha());
    // The highest alpha shows whether overlapping shapes add up. Two layers painted separately at
    // alpha 100 would reach about 161 where they cross; the picture has to stay at 100.
    EXPECT_NEAR(maxAlpha, 100, 2);
}

TEST(SymbolsTest, ALevelLightsASpeakersWavesUpToIt) {
    // The level is a share of the waves: 0.34 of 3 is 1.02 and lights one, 0.67 of 3 is 2.01 and
    // lights two.
    EXPECT_EQ(Symbols::litWaves(0, 3), 0);
    EXPECT_EQ(Symbols::litWaves(0.34, 3), 1);
    EXPECT_EQ(Symbols::litWaves(0.67, 3), 2);
    EXPECT_EQ(Symbols::litWaves(1, 3), 3);
    // A negative level lights every wave, unlike 0, which lights none.
    EXPECT_EQ(Symbols::litWaves(-1, 3), 3);
    // Dim waves still draw, so the silent speaker is lighter but not smaller.
    const int silent = inked(Symbols::render("speaker.wave.3.fill", Qt::white, QSize(64, 64), 0));
    const int full = inked(Symbols::render("speaker.wave.3.fill", Qt::white, QSize(64, 64), 1));
    // The silent speaker has the smaller count because inked leaves out pixels dimmed to alpha 40
    // or less.
    EXPECT_LT(silent, full);
}

TEST(SymbolsTest, ACheckMarkBadgeTakesTheIconsFreeCornerInItsColour) {
    const QImage phone = Symbols::render("phone", Qt::red, QSize(64, 64));
    const QImage checked = Symbols::render("phone.badge.checkmark", Qt::red, QSize(64, 64));
    const QRect corner(40, 4, 20, 20);
    // The plain phone has to leave this corner empty, or the ink found there in the next check
    // could belong to the handset and not to the badge.
    EXPECT_EQ(inked(phone.copy(corner)), 0);
    EXPECT_GT(inked(checked.copy(corner)), 40);
    // The handset itself is the phone's, not struck through.
    const QRect handset(4, 4, 24, 24);
    // Equal counts in the handset's area mean the badge neither covers nor cuts away any of it
    // there. The area spans 4 to 27 both ways and so stays clear of the corner, which begins at
    // 40.
    EXPECT_EQ(inked(checked.copy(handset)), inked(phone.copy(handset)));
    // The colour is checked apart from the ink, since the count above would accept a check mark of
    // any colour.
    EXPECT_GT(test::countNear(checked, corner, Qt::red, 1), 10);
}

TEST(SymbolsTest, ImageIdsCarryAnyNameThrough) {
    // Slash, percent, question mark and hash all have a meaning in a URL or in the id itself, so
    // each has to come back unchanged from the round trip.
    for (const char* name : {"speaker.wave.2.fill", "a/b", "50%", "?x=1#y", "7.square.fill"}) {
        const QString id = Symbols::imageId(QString::fromLatin1(name), QColor(1, 2, 3, 4), 0.25);
        EXPECT_FALSE(id.section('/', 0, 0).contains('/'));
        const auto request = Symbols::parseImageId(id);
        // The request is optional and is dereferenced below, so a failed parse has to end the test
        // here.
        ASSERT_TRUE(request) << id.toStdString();
        EXPECT_EQ(request->name, QString::fromLatin1(name));
        // The alpha of 4 is part of the comparison, so an id that carried only red, green and blue
        // would fail.
        EXPECT_EQ(request->color, QColor(1, 2, 3, 4));
        EXPECT_DOUBLE_EQ(request->level, 0.25);
    }
    // An id without a colour and a level is refused, and so is one whose colour cannot be read;
    // neither falls back to a default.
    EXPECT_FALSE(Symbols::parseImageId("pin"));
    EXPECT_FALSE(Symbols::parseImageId("pin/notacolour/1"));

    SymbolImageProvider provider;
    QSize size;
    // The provider gets the same kind of id that the parser reads. It returns the picture and also
    // reports its size through the pointer, here the requested 40 by 40.
    const QImage image = provider.requestImage(Symbols::imageId("pin", Qt::blue), &size, QSize(40, 40));
    EXPECT_EQ(size, QSize(40, 40));
    EXPECT_GT(inked(image), 20);
}

} // namespace
} // namespace mufflin
