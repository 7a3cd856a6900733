#include "platform/Collation.hpp"

#include <gtest/gtest.h>

using mufflin::platform::localizedCaseInsensitiveCompare;
using mufflin::platform::plainCompare;

TEST(CollationTest, ThePlainOrderComparesComposedScalarValues) {
    EXPECT_LT(plainCompare("Zulu", "alpha"), 0); // capitals first
    EXPECT_GT(localizedCaseInsensitiveCompare("Zulu", "alpha"), 0);
    EXPECT_EQ(plainCompare("Caf\u00e9", "Cafe\u0301"), 0); // composed and decomposed é
    // A scalar above FFFF (two UTF-16 units starting D8xx) sorts after U+FF5E.
    EXPECT_LT(plainCompare(QString::fromUtf8("\uff5e"), QString::fromUtf8("\U0001F600")), 0);
    EXPECT_LT(plainCompare("ab", "abc"), 0);
    EXPECT_EQ(plainCompare("", ""), 0);
}
