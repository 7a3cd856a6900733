// The three lines that name the program and the machine.
#include "app/SystemDescription.hpp"

#include "support/QtPrinting.hpp"

#include <gtest/gtest.h>

namespace mufflin {
namespace {

TEST(SystemDescription, NamesTheDistributionFromOsRelease) {
    struct Row {
        const char* osRelease;
        const char* expected;
    };
    const Row rows[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        // A rolling release has no version.
        {"NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\nID=arch\n", "Arch Linux"},
        // The version is added when the pretty name leaves it out.
        {"PRETTY_NAME='Nimbus OS'\nVERSION_ID=3.1\n", "Nimbus OS 3.1"},
        {"# no pretty name\nNAME=Fedora\\ Linux\nVERSION=\"40 (Workstation Edition)\"\nVERSION_ID=40\n",
         "Fedora Linux 40 (Workstation Edition)"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME OS\"\n", "Say \"hi\" $HOME OS"},
        {"ID=custom\nVERSION_ID=7\n", "Linux 7"},
        {"", "?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.osRelease);
        EXPECT_EQ(distributionName(row.osRelease), row.expected);
    }
}

TEST(SystemDescription, ThreeLinesWithAQuestionMarkForWhatIsUnknown) {
    const QByteArray debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    EXPECT_EQ(systemDescription({"0.1.0", "7", ""}, debian, "ThinkPad X1 Carbon Gen 9\n"),
              "Mufflin 0.1.0 (7)\nDebian GNU/Linux 12 (bookworm)\nComputer: ThinkPad X1 Carbon Gen 9");
    EXPECT_EQ(systemDescription({"0.1.0", "", ""}, "", ""), "Mufflin 0.1.0 (?)\n?\nComputer: ?");
    EXPECT_EQ(systemDescription({"", "", ""}, debian, "  \n"),
              "Mufflin ? (?)\nDebian GNU/Linux 12 (bookworm)\nComputer: ?");
    // Whatever the firmware holds stays on its line, and bad bytes read as replacement marks.
    EXPECT_EQ(systemDescription({"1", "2", ""}, debian, "Model\nX\xff"),
              "Mufflin 1 (2)\nDebian GNU/Linux 12 (bookworm)\nComputer: Model X\ufffd");

    const QStringList lines = systemDescription().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Mufflin " + platform::BundleInfo::main().shortVersion + " (" +
                            platform::BundleInfo::main().buildNumber + ")");
    EXPECT_TRUE(lines[2].startsWith("Computer: "));
}

} // namespace
} // namespace mufflin
