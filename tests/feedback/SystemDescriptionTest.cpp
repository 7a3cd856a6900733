// The three lines that name the program and the machine.
#include "feedback/SystemDescription.hpp"

#include "support/QtPrinting.hpp"

#include <gtest/gtest.h>

namespace mufflin {
namespace {

// Each row is a whole os-release text and the one line made from it. PRETTY_NAME comes first, then
// NAME, then plain "Linux"; ID is never used as the name. A name without a version gets VERSION,
// or VERSION_ID if there is none, so the Fedora row ends in "40 (Workstation Edition)". Quotes and
// backslash escapes are undone, and empty text gives an empty name.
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
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.osRelease);
        EXPECT_EQ(distributionName(row.osRelease), row.expected);
    }
}

TEST(SystemDescription, NamesTheProgramTheSystemAndAModelOnlyWhenTheMachineHasOne) {
    const QByteArray debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    const QString head = "Mufflin 0.1.0 (7)\nDebian GNU/Linux 12 (bookworm)";
    struct Row {
        const char* why;
        QByteArray model;
        QString expected;
    };
    // A model is cleaned before it is judged: line breaks become spaces, the ends are trimmed, and
    // fillers are matched on what is left, as the spaces around "System Product Name" show. The
    // device tree row gives its length, 22 letters and the zero byte, because a plain C string
    // would stop before that byte.
    const Row rows[] = {
        {"a model", "ThinkPad X1 Carbon Gen 9\n", head + "\nComputer: ThinkPad X1 Carbon Gen 9"},
        // A device tree's model ends in a zero byte; bad bytes read as replacement marks.
        {"a device tree", QByteArray("Raspberry Pi 4 Model B\0", 23),
         head + "\nComputer: Raspberry Pi 4 Model B"},
        {"lines and bad bytes", "Model\nX\xff", head + "\nComputer: Model X\ufffd"},
        {"nothing", "", head},
        {"only spaces", "  \n", head},
        {"a firmware filler", "To be filled by O.E.M.\n", head},
        {"another filler", " System Product Name ", head},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(systemDescription({"0.1.0", "7", ""}, debian, row.model), row.expected);
    }
    // Without os-release the system is named by its kernel.
    EXPECT_EQ(systemDescription({"0.1.0", "7", ""}, "", "", "Linux 6.1.0-18-amd64"),
              "Mufflin 0.1.0 (7)\nLinux 6.1.0-18-amd64");

    // Without arguments the text describes the machine running the test, so only its shape can be
    // checked.
    const QString description = systemDescription();
    EXPECT_FALSE(description.contains("?")) << description.toStdString();
    const QStringList lines = description.split('\n');
    // Stops the test here, since lines[0] and lines[1] below must exist.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Mufflin " + platform::BuildInfo::main().shortVersion + " (" +
                            platform::BuildInfo::main().buildNumber + ")");
    EXPECT_FALSE(lines[1].isEmpty());
    // The model line depends on the machine, so two lines are also a pass.
    if (lines.size() == 3) {
        EXPECT_TRUE(lines[2].startsWith("Computer: "));
    }
}

} // namespace
} // namespace mufflin
