/*
 * Checks the key table from both ends. Walking the rows of all() shows that a row is found again
 * from its own codes, and literal cases pin stored codes to captions, evdev codes, modifier masks
 * and trigger strings. Stored codes stand here as plain numbers, so a changed row fails against a
 * literal. The tests share no state of their own and can run in any order.
 */
#include "platform/hotkeys/KeyTable.hpp"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <set>

// Last, and in a unit of its own: Xlib's macros (None, Bool, ...) would spoil what follows.
#include <X11/Xlib.h>

using namespace mufflin::platform;

TEST(KeyTable, EachKeyHasOneStoredCodeAndOneInputCode) {
    std::set<quint32> codes, evdevCodes;
    for (const auto& key : KeyTable::all()) {
        EXPECT_TRUE(codes.insert(key.keyCode).second) << key.keyCode;
        EXPECT_TRUE(evdevCodes.insert(key.evdevCode).second) << key.keyCode;
        // Compared by address: the lookup must return the very row being walked, so two rows with
        // the same X keycode could not both pass.
        EXPECT_EQ(KeyTable::byXKeycode(key.xKeycode()), &key);
        EXPECT_FALSE(key.text().isEmpty());
        if (!key.modifier) {
            EXPECT_EQ(KeyTable::byQtKey(key.qtKey, key.keypad), &key) << key.keyCode;
        }
    }
}

TEST(KeyTable, TheShortcutCapsHaveTheirGlyphsAndTheFunctionKeysTheirNames) {
    struct Case {
        quint32 keyCode;
        const char* label;
        quint16 evdev;
    };
    for (const Case& c : {
             // The stored codes do not follow the order of the function keys (F1 is 122, F2 120,
             // F3 99), so each pair is spelled out, not computed.
             Case{126, "↑", KEY_UP},       Case{125, "↓", KEY_DOWN},     Case{123, "←", KEY_LEFT},
             Case{124, "→", KEY_RIGHT},    Case{36, "↩", KEY_ENTER},     Case{48, "⇥", KEY_TAB},
             Case{49, "Space", KEY_SPACE}, Case{51, "⌫", KEY_BACKSPACE}, Case{117, "⌦", KEY_DELETE},
             Case{115, "↖", KEY_HOME},     Case{119, "↘", KEY_END},      Case{116, "⇞", KEY_PAGEUP},
             Case{121, "⇟", KEY_PAGEDOWN}, Case{53, "⎋", KEY_ESC},       Case{122, "F1", KEY_F1},
             Case{120, "F2", KEY_F2},      Case{99, "F3", KEY_F3},       Case{118, "F4", KEY_F4},
             Case{96, "F5", KEY_F5},       Case{97, "F6", KEY_F6},       Case{98, "F7", KEY_F7},
             Case{100, "F8", KEY_F8},      Case{101, "F9", KEY_F9},      Case{109, "F10", KEY_F10},
             Case{103, "F11", KEY_F11},    Case{111, "F12", KEY_F12},    Case{105, "F13", KEY_F13},
             Case{107, "F14", KEY_F14},    Case{113, "F15", KEY_F15},    Case{106, "F16", KEY_F16},
             Case{64, "F17", KEY_F17},     Case{79, "F18", KEY_F18},     Case{80, "F19", KEY_F19},
             Case{90, "F20", KEY_F20},     Case{1, "S", KEY_S},          Case{46, "M", KEY_M},
         }) {
        const auto* key = KeyTable::byKeyCode(c.keyCode);
        // Stops the whole test at a missing key, because the next lines read through the pointer.
        ASSERT_NE(key, nullptr) << c.label;
        EXPECT_EQ(key->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(key->evdevCode, c.evdev) << c.label;
    }
    EXPECT_EQ(KeyTable::byKeyCode(63), nullptr); // no Fn key to grab here
}

TEST(KeyTable, QtKeysAndModifiersFindTheirStoredForms) {
    // 's' is 0x73 while Qt::Key_S is 0x53, so the lower-case letter must lead to the S key as
    // well.
    EXPECT_EQ(KeyTable::byQtKey('s')->keyCode, 1u);
    // Both 1 keys share Qt::Key_1; only the keypad flag tells 83 from 18.
    EXPECT_EQ(KeyTable::byQtKey(Qt::Key_1, true)->keyCode, 83u);
    EXPECT_EQ(KeyTable::byQtKey(Qt::Key_1)->keyCode, 18u);
    EXPECT_EQ(KeyTable::byQtKey(Qt::Key_Meta)->keyCode, 55u);
    EXPECT_EQ(KeyTable::byQtKey(Qt::Key_Print), nullptr);
    const Qt::KeyboardModifiers all =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    // The keypad modifier adds no bit. Without Shift, 0x0200, the mask 0x1B00 becomes the 0x1900
    // of the next check.
    EXPECT_EQ(KeyTable::modifiers(all | Qt::KeypadModifier), 0x1B00u);
    EXPECT_EQ(KeyTable::qtModifiers(0x1900), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(KeyTable::modifierCaps(0x1B00), (QStringList{"Ctrl", "Alt", "Shift", "Super"}));
}

TEST(KeyTable, EveryKeyButTheModifiersIsNamedByARealKeysym) {
    for (const auto& key : KeyTable::all()) {
        if (key.modifier) {
            EXPECT_EQ(key.keysym, nullptr) << key.keyCode;
            continue;
        }
        ASSERT_NE(key.keysym, nullptr) << key.keyCode;
        // Xlib returns NoSymbol for a name it does not know, so a misspelt keysym fails here. The
        // lookup needs no display.
        EXPECT_NE(XStringToKeysym(key.keysym), NoSymbol) << key.keysym;
    }
}

TEST(KeyTable, TriggersAreWrittenAsTheShortcutsSpecificationWritesThem) {
    struct Case {
        quint32 keyCode, modifiers;
        std::optional<QString> trigger;
    };
    for (const Case& c : {
             // 0x1900 gives CTRL, ALT and LOGO, and the key follows by its keysym name, hence the
             // small s.
             Case{1, 0x1900, "CTRL+ALT+LOGO+s"},
             Case{126, KeyTable::control | KeyTable::shift, "CTRL+SHIFT+Up"}, Case{105, 0, "F13"},
             Case{83, KeyTable::option, "ALT+KP_1"}, Case{116, 0x1B00, "CTRL+ALT+SHIFT+LOGO+Page_Up"},
             Case{55, KeyTable::control, std::nullopt}, // the Super key itself
             Case{63, KeyTable::control, std::nullopt}, // no such key
         })
        EXPECT_EQ(KeyTable::trigger(c.keyCode, c.modifiers), c.trigger) << c.keyCode;
}
