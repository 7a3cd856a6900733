// The tip of a control shows half a second after the pointer came to rest on it, and goes
// with the pointer or with its text.
#include "toolkit/HelpTip.hpp"

#include "support/TestPlatform.hpp"

#include <QToolTip>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

TEST(HelpTipTest, ShowsAfterTheDelayAndGoesWithThePointer) {
    test::TestPlatform platform;
    HelpTip tip;
    tip.setText("Mute Music");
    tip.setHovered(true);
    platform.advance(0.4);
    EXPECT_FALSE(tip.isShowing());
    platform.advance(0.2);
    EXPECT_TRUE(tip.isShowing());
    tip.setHovered(false);
    EXPECT_FALSE(tip.isShowing());

    // Leaving before the delay cancels it; an empty text never shows.
    tip.setHovered(true);
    platform.advance(0.3);
    tip.setHovered(false);
    tip.setHovered(true);
    platform.advance(0.3);
    EXPECT_FALSE(tip.isShowing());
    tip.setText("");
    platform.advance(1);
    EXPECT_FALSE(tip.isShowing());
}

// A tip may carry an app's name: markup in it is shown as the characters it is.
TEST(HelpTipTest, ShowsANameThatLooksLikeMarkupAsPlainText) {
    test::TestPlatform platform;
    HelpTip tip;
    tip.setText("<b>Player</b> & Co");
    tip.setHovered(true);
    platform.advance(0.6);
    ASSERT_TRUE(tip.isShowing());
    if (!QToolTip::isVisible()) GTEST_SKIP() << "this platform shows no tool tips";
    EXPECT_TRUE(QToolTip::text().contains("&lt;b&gt;Player&lt;/b&gt; &amp; Co"))
        << QToolTip::text().toStdString();
}

} // namespace
} // namespace mufflin
