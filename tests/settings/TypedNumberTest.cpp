// The typed number: one edit writes at most once, whichever way it ends; a press outside
// every text field commits before it reaches what it hit; the program's presses and focus
// are watched exactly while editing.
#include "settings/TypedNumber.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace mufflin;

namespace {

struct TypedNumberTest : ::testing::Test {
    test::TestPlatform platform;
    test::ViewHarness harness{platform.defaults, platform.services()};
    TypedNumber number;
    QSignalSpy committed{&number, &TypedNumber::committed};

    void SetUp() override {
        // A text field beside a plain button, as in a settings row.
        ASSERT_TRUE(harness.load(test::ViewHarness::withImports(R"(
Rectangle {
    width: 300; height: 100
    TextInput { objectName: "field"; x: 10; y: 10; width: 120; height: 24; text: "40" }
    Rectangle { objectName: "button"; x: 160; y: 10; width: 120; height: 24 }
})")));
        number.setScale(100);
        number.setMinimum(0);
        number.setMaximum(1);
        number.setUnit(QStringLiteral("%"));
        number.setValue(0.4);
    }

    QPoint centreOf(const char* name) {
        return harness.rectOf(harness.item(QLatin1String(name))).center().toPoint();
    }
    void press(const char* name, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(&harness.window(), button, {}, centreOf(name));
        QTest::mouseRelease(&harness.window(), button, {}, centreOf(name));
    }
    // Starts editing and types over the number.
    void type(const QString& text) {
        number.startEditing();
        number.setText(text);
    }
    double lastCommitted() const { return committed.last().first().toDouble(); }
};

} // namespace

TEST_F(TypedNumberTest, EditingStartsWithTheBareNumberAndShowsItWithItsUnit) {
    EXPECT_EQ(number.shownText(), "40%");
    number.setSigned(true);
    EXPECT_EQ(number.shownText(), "+40%");
    number.startEditing();
    EXPECT_TRUE(number.isEditing());
    EXPECT_TRUE(number.isMonitoring());
    EXPECT_EQ(number.text(), "40"); // no unit, no sign to type around
}

TEST_F(TypedNumberTest, EachWayOfEndingCommitsOnceAndTheRestFindTheEditOver) {
    const std::function<void()> endings[] = {
        [&] { number.commit(); }, // Return, or the field losing focus
        [&] { press("button"); }, // a press outside every text field
        [&] { press("button", Qt::RightButton); },
    };
    for (const auto& end : endings) {
        committed.clear();
        type(QStringLiteral("55"));
        end();
        EXPECT_FALSE(number.isEditing());
        EXPECT_FALSE(number.isMonitoring());
        for (const auto& again : endings)
            again();
        ASSERT_EQ(committed.count(), 1);
        EXPECT_DOUBLE_EQ(lastCommitted(), 0.55);
    }
}

TEST_F(TypedNumberTest, APressOnATextFieldLeavesTheEditToTheFocusChange) {
    type(QStringLiteral("55"));
    press("field");
    EXPECT_TRUE(number.isEditing());
    EXPECT_EQ(committed.count(), 0);
}

TEST_F(TypedNumberTest, EscapeAndTheViewGoingWriteNothing) {
    type(QStringLiteral("55"));
    number.cancel();
    EXPECT_FALSE(number.isEditing());
    EXPECT_FALSE(number.isMonitoring());
    press("button");
    number.commit();
    EXPECT_EQ(committed.count(), 0);

    // Destroyed while editing: nothing is left watching the program's presses.
    auto gone = std::make_unique<TypedNumber>();
    QSignalSpy goneCommitted(gone.get(), &TypedNumber::committed);
    gone->startEditing();
    gone.reset();
    press("button");
    EXPECT_EQ(goneCommitted.count(), 0);
}

TEST_F(TypedNumberTest, TextWithoutANumberEndsTheEditAndKeepsTheValue) {
    type(QStringLiteral("loud"));
    number.commit();
    EXPECT_FALSE(number.isEditing());
    EXPECT_EQ(committed.count(), 0);
}

TEST_F(TypedNumberTest, AWindowOfTheProgramLosingTheKeyboardCommits) {
    harness.window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.window()));
    type(QStringLiteral("12.6"));
    QWindow other;
    other.resize(50, 50);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(committed.count(), 1);
    EXPECT_DOUBLE_EQ(lastCommitted(), 0.13);
    EXPECT_FALSE(number.isMonitoring());
}
