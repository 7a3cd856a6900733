/*
 * Runs names with invisible direction controls through shownName and compares each result with the
 * exact text expected. Input and expected text are both written with readable tokens and both pass
 * through spelled() first, so the comparison is between real control characters. A non-empty name
 * must come back between FSI and PDI, with whatever it opens inside also closed inside.
 */
#include "platform/OutsideText.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace mufflin::platform {
namespace {

// Writes the invisible controls as <RLO>, <PDF>, ... so the cases can be read.
QString spelled(QString text) {
    static const std::pair<const char*, char16_t> controls[] = {
        {"<LRM>", 0x200E}, {"<LRE>", 0x202A}, {"<RLE>", 0x202B}, {"<PDF>", 0x202C}, {"<LRO>", 0x202D},
        {"<RLO>", 0x202E}, {"<LRI>", 0x2066}, {"<RLI>", 0x2067}, {"<FSI>", 0x2068}, {"<PDI>", 0x2069},
    };
    // No token is part of another, so the order of the replacements does not matter.
    for (const auto& [token, c] : controls)
        text.replace(QLatin1String(token), QString(QChar(c)));
    return text;
}

TEST(OutsideTextTest, ANameIsShownIsolatedOnOneLineWithoutOverridesOrWhatItLeavesOpen) {
    struct Case {
        const char* what;
        const char* name;
        const char* shown;
    };
    // Each line break or tab becomes its own space, so "\r\t" gives two. A PDF belongs to the
    // innermost opening: in "<RLE>a<LRO>b<PDF>c<PDF>" the first one goes with the override and the
    // second stays to close the embedding.
    const Case cases[] = {
        {"plain", "Music", "<FSI>Music<PDI>"},
        {"empty stays empty", "", ""},
        {"line breaks and tabs are spaces", "Line one\nLine two\r\tthree\u2028four\u2029five\u0085six",
         "<FSI>Line one Line two  three four five six<PDI>"},
        {"an override goes with its end", "<RLO>RLO evil.exe<PDF> tail", "<FSI>RLO evil.exe tail<PDI>"},
        {"an override left open goes", "Player <RLO>exe.txt", "<FSI>Player exe.txt<PDI>"},
        {"an embedding it closes stays", "<RLE>a<LRO>b<PDF>c<PDF>", "<FSI><RLE>abc<PDF><PDI>"},
        {"a stray end of embedding or isolate goes", "a<PDF>b<PDI>c", "<FSI>abc<PDI>"},
        {"an isolate left open goes, or it would take the closing one", "a<LRI>b", "<FSI>ab<PDI>"},
        {"the end of an isolate ends what opened inside it", "<RLI><RLE>x<PDI>y<PDF>",
         "<FSI><RLI>x<PDI>y<PDI>"},
        {"an end inside an isolate cannot close an embedding outside it", "<RLE>a<RLI>b<PDF><PDI><PDF>",
         "<FSI><RLE>a<RLI>b<PDI><PDF><PDI>"},
        {"marks and right-to-left letters are the name's own", "<LRM>\u05E9\u05DC\u05D5\u05DD 2",
         "<FSI><LRM>\u05E9\u05DC\u05D5\u05DD 2<PDI>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownName(spelled(QString::fromUtf8(c.name))), spelled(QString::fromUtf8(c.shown)))
            << c.what;
}

} // namespace
} // namespace mufflin::platform
