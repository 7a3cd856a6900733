/*
 * Holds one constant array that ties each stored key code to its Linux input code, Qt key, cap
 * label and keysym name, and answers every lookup by scanning that array from the front. The
 * lookups differ only in the field they compare, and they return a pointer into the array, or null
 * when no entry matches, so a caller can go from an event's code to an entry and read the stored
 * code off it. Where two entries share the compared value, their order in the array decides which
 * is found. The modifier functions work on masks alone, and the trigger text joins both halves.
 * Nothing here changes at run time.
 */
#include "platform/hotkeys/KeyTable.hpp"

#include <linux/input-event-codes.h>

#include <array>

namespace mufflin::platform {

namespace {

using Key = KeyTable::Key;

// Plain keys, keypad keys and modifier keys.
constexpr Key plain(quint32 code, quint16 evdev, Qt::Key qt, const char* label, const char* keysym) {
    return Key{code, evdev, qt, false, false, label, keysym};
}
// The keypad flag is what tells apart entries that share a Qt key: Qt::Key_1 stands at code 18 in
// the main row and at code 83 here, and byQtKey needs the flag to choose.
constexpr Key keypad(quint32 code, quint16 evdev, Qt::Key qt, const char* label, const char* keysym) {
    return Key{code, evdev, qt, true, false, label, keysym};
}
// A null keysym marks a key that has no trigger text; trigger() tests for it, so a registration
// through the portal with such a key code ends as invalidKey.
constexpr Key modifierKey(quint32 code, quint16 evdev, Qt::Key qt, const char* label) {
    return Key{code, evdev, qt, false, true, label, nullptr};
}

// In the order of the stored codes (but for the Super keys). Labels are the US layout's, as key caps show
// them; the arrows, editing keys and Escape use the glyphs of the shortcut caps. Keysyms are what the US
// layout's key gives without a modifier (the keypad's with Num Lock on).
constexpr std::array keys{
    plain(0, KEY_A, Qt::Key_A, "A", "a"),
    plain(1, KEY_S, Qt::Key_S, "S", "s"),
    plain(2, KEY_D, Qt::Key_D, "D", "d"),
    plain(3, KEY_F, Qt::Key_F, "F", "f"),
    plain(4, KEY_H, Qt::Key_H, "H", "h"),
    plain(5, KEY_G, Qt::Key_G, "G", "g"),
    plain(6, KEY_Z, Qt::Key_Z, "Z", "z"),
    plain(7, KEY_X, Qt::Key_X, "X", "x"),
    plain(8, KEY_C, Qt::Key_C, "C", "c"),
    plain(9, KEY_V, Qt::Key_V, "V", "v"),
    plain(10, KEY_102ND, Qt::Key_Less, "<", "less"),
    plain(11, KEY_B, Qt::Key_B, "B", "b"),
    plain(12, KEY_Q, Qt::Key_Q, "Q", "q"),
    plain(13, KEY_W, Qt::Key_W, "W", "w"),
    plain(14, KEY_E, Qt::Key_E, "E", "e"),
    plain(15, KEY_R, Qt::Key_R, "R", "r"),
    plain(16, KEY_Y, Qt::Key_Y, "Y", "y"),
    plain(17, KEY_T, Qt::Key_T, "T", "t"),
    plain(18, KEY_1, Qt::Key_1, "1", "1"),
    plain(19, KEY_2, Qt::Key_2, "2", "2"),
    plain(20, KEY_3, Qt::Key_3, "3", "3"),
    plain(21, KEY_4, Qt::Key_4, "4", "4"),
    plain(22, KEY_6, Qt::Key_6, "6", "6"),
    plain(23, KEY_5, Qt::Key_5, "5", "5"),
    plain(24, KEY_EQUAL, Qt::Key_Equal, "=", "equal"),
    plain(25, KEY_9, Qt::Key_9, "9", "9"),
    plain(26, KEY_7, Qt::Key_7, "7", "7"),
    plain(27, KEY_MINUS, Qt::Key_Minus, "-", "minus"),
    plain(28, KEY_8, Qt::Key_8, "8", "8"),
    plain(29, KEY_0, Qt::Key_0, "0", "0"),
    plain(30, KEY_RIGHTBRACE, Qt::Key_BracketRight, "]", "bracketright"),
    plain(31, KEY_O, Qt::Key_O, "O", "o"),
    plain(32, KEY_U, Qt::Key_U, "U", "u"),
    plain(33, KEY_LEFTBRACE, Qt::Key_BracketLeft, "[", "bracketleft"),
    plain(34, KEY_I, Qt::Key_I, "I", "i"),
    plain(35, KEY_P, Qt::Key_P, "P", "p"),
    plain(36, KEY_ENTER, Qt::Key_Return, "↩", "Return"),
    plain(37, KEY_L, Qt::Key_L, "L", "l"),
    plain(38, KEY_J, Qt::Key_J, "J", "j"),
    plain(39, KEY_APOSTROPHE, Qt::Key_Apostrophe, "'", "apostrophe"),
    plain(40, KEY_K, Qt::Key_K, "K", "k"),
    plain(41, KEY_SEMICOLON, Qt::Key_Semicolon, ";", "semicolon"),
    plain(42, KEY_BACKSLASH, Qt::Key_Backslash, "\\", "backslash"),
    plain(43, KEY_COMMA, Qt::Key_Comma, ",", "comma"),
    plain(44, KEY_SLASH, Qt::Key_Slash, "/", "slash"),
    plain(45, KEY_N, Qt::Key_N, "N", "n"),
    plain(46, KEY_M, Qt::Key_M, "M", "m"),
    plain(47, KEY_DOT, Qt::Key_Period, ".", "period"),
    plain(48, KEY_TAB, Qt::Key_Tab, "⇥", "Tab"),
    plain(49, KEY_SPACE, Qt::Key_Space, "Space", "space"),
    plain(50, KEY_GRAVE, Qt::Key_QuoteLeft, "`", "grave"),
    plain(51, KEY_BACKSPACE, Qt::Key_Backspace, "⌫", "BackSpace"),
    plain(53, KEY_ESC, Qt::Key_Escape, "⎋", "Escape"),
    // The left Super key first, so Qt's key finds it.
    modifierKey(55, KEY_LEFTMETA, Qt::Key_Meta, "Super"),
    modifierKey(54, KEY_RIGHTMETA, Qt::Key_Meta, "Super"),
    modifierKey(56, KEY_LEFTSHIFT, Qt::Key_Shift, "Shift"),
    modifierKey(57, KEY_CAPSLOCK, Qt::Key_CapsLock, "Caps Lock"),
    modifierKey(58, KEY_LEFTALT, Qt::Key_Alt, "Alt"),
    modifierKey(59, KEY_LEFTCTRL, Qt::Key_Control, "Ctrl"),
    modifierKey(60, KEY_RIGHTSHIFT, Qt::Key_Shift, "Shift"),
    modifierKey(61, KEY_RIGHTALT, Qt::Key_Alt, "Alt"),
    modifierKey(62, KEY_RIGHTCTRL, Qt::Key_Control, "Ctrl"),
    plain(64, KEY_F17, Qt::Key_F17, "F17", "F17"),
    keypad(65, KEY_KPDOT, Qt::Key_Period, "Num .", "KP_Decimal"),
    keypad(67, KEY_KPASTERISK, Qt::Key_Asterisk, "Num *", "KP_Multiply"),
    keypad(69, KEY_KPPLUS, Qt::Key_Plus, "Num +", "KP_Add"),
    plain(72, KEY_VOLUMEUP, Qt::Key_VolumeUp, "Volume Up", "XF86AudioRaiseVolume"),
    plain(73, KEY_VOLUMEDOWN, Qt::Key_VolumeDown, "Volume Down", "XF86AudioLowerVolume"),
    plain(74, KEY_MUTE, Qt::Key_VolumeMute, "Mute", "XF86AudioMute"),
    keypad(75, KEY_KPSLASH, Qt::Key_Slash, "Num /", "KP_Divide"),
    keypad(76, KEY_KPENTER, Qt::Key_Enter, "Enter", "KP_Enter"),
    keypad(78, KEY_KPMINUS, Qt::Key_Minus, "Num -", "KP_Subtract"),
    plain(79, KEY_F18, Qt::Key_F18, "F18", "F18"),
    plain(80, KEY_F19, Qt::Key_F19, "F19", "F19"),
    keypad(81, KEY_KPEQUAL, Qt::Key_Equal, "Num =", "KP_Equal"),
    keypad(82, KEY_KP0, Qt::Key_0, "Num 0", "KP_0"),
    keypad(83, KEY_KP1, Qt::Key_1, "Num 1", "KP_1"),
    keypad(84, KEY_KP2, Qt::Key_2, "Num 2", "KP_2"),
    keypad(85, KEY_KP3, Qt::Key_3, "Num 3", "KP_3"),
    keypad(86, KEY_KP4, Qt::Key_4, "Num 4", "KP_4"),
    keypad(87, KEY_KP5, Qt::Key_5, "Num 5", "KP_5"),
    keypad(88, KEY_KP6, Qt::Key_6, "Num 6", "KP_6"),
    keypad(89, KEY_KP7, Qt::Key_7, "Num 7", "KP_7"),
    plain(90, KEY_F20, Qt::Key_F20, "F20", "F20"),
    keypad(91, KEY_KP8, Qt::Key_8, "Num 8", "KP_8"),
    keypad(92, KEY_KP9, Qt::Key_9, "Num 9", "KP_9"),
    plain(93, KEY_YEN, Qt::Key_yen, "¥", "yen"),
    plain(94, KEY_RO, Qt::Key_Underscore, "_", "underscore"),
    keypad(95, KEY_KPJPCOMMA, Qt::Key_Comma, "Num ,", "KP_Separator"),
    plain(96, KEY_F5, Qt::Key_F5, "F5", "F5"),
    plain(97, KEY_F6, Qt::Key_F6, "F6", "F6"),
    plain(98, KEY_F7, Qt::Key_F7, "F7", "F7"),
    plain(99, KEY_F3, Qt::Key_F3, "F3", "F3"),
    plain(100, KEY_F8, Qt::Key_F8, "F8", "F8"),
    plain(101, KEY_F9, Qt::Key_F9, "F9", "F9"),
    plain(103, KEY_F11, Qt::Key_F11, "F11", "F11"),
    plain(105, KEY_F13, Qt::Key_F13, "F13", "F13"),
    plain(106, KEY_F16, Qt::Key_F16, "F16", "F16"),
    plain(107, KEY_F14, Qt::Key_F14, "F14", "F14"),
    plain(109, KEY_F10, Qt::Key_F10, "F10", "F10"),
    plain(111, KEY_F12, Qt::Key_F12, "F12", "F12"),
    plain(113, KEY_F15, Qt::Key_F15, "F15", "F15"),
    // The key in Insert's place.
    plain(114, KEY_INSERT, Qt::Key_Insert, "Insert", "Insert"),
    plain(115, KEY_HOME, Qt::Key_Home, "↖", "Home"),
    plain(116, KEY_PAGEUP, Qt::Key_PageUp, "⇞", "Page_Up"),
    plain(117, KEY_DELETE, Qt::Key_Delete, "⌦", "Delete"),
    plain(118, KEY_F4, Qt::Key_F4, "F4", "F4"),
    plain(119, KEY_END, Qt::Key_End, "↘", "End"),
    plain(120, KEY_F2, Qt::Key_F2, "F2", "F2"),
    plain(121, KEY_PAGEDOWN, Qt::Key_PageDown, "⇟", "Page_Down"),
    plain(122, KEY_F1, Qt::Key_F1, "F1", "F1"),
    plain(123, KEY_LEFT, Qt::Key_Left, "←", "Left"),
    plain(124, KEY_RIGHT, Qt::Key_Right, "→", "Right"),
    plain(125, KEY_DOWN, Qt::Key_Down, "↓", "Down"),
    plain(126, KEY_UP, Qt::Key_Up, "↑", "Up"),
};

} // namespace

// The entries come in array order, with 55 ahead of 54. The array lives as long as the program, so
// the span and pointers taken from it stay good.
std::span<const Key> KeyTable::all() {
    return keys;
}

// The code is searched for, not used as an index: the array has gaps (no 52 or 63) and is not
// strictly sorted. Codes are unique, so at most one entry matches. Modifier keys are found too; a
// caller that wants only shortcut keys has to check the modifier flag.
const Key* KeyTable::byKeyCode(quint32 keyCode) {
    for (const Key& key : keys)
        if (key.keyCode == keyCode) return &key;
    return nullptr;
}

// The argument is wider than the 16-bit field and is compared unshortened, so a value above 65535
// matches nothing instead of wrapping onto a real key.
const Key* KeyTable::byEvdevCode(quint32 evdevCode) {
    for (const Key& key : keys)
        if (key.evdevCode == evdevCode) return &key;
    return nullptr;
}

const Key* KeyTable::byXKeycode(quint32 xKeycode) {
    // The subtraction is unsigned and would wrap below 8: 3 would become 4294967291. A scan code
    // of 0, as in an event that carries none, ends here as null. A real one shifts down: 38
    // becomes 30, which is KEY_A, stored code 0.
    if (xKeycode < evdevToXKeycode) return nullptr;
    return byEvdevCode(xKeycode - evdevToXKeycode);
}

// Both the Qt key and the keypad flag must match. Qt::Key_Return is found only without the flag
// and Qt::Key_Enter only with it; a keypad key pressed with Num Lock off, such as Qt::Key_Home
// with the flag set, gives null. For Qt::Key_Shift the first match is code 56, never 60.
const Key* KeyTable::byQtKey(int qtKey, bool keypad) {
    // A letter typed with Shift may arrive in lower case.
    if (qtKey >= 'a' && qtKey <= 'z') qtKey -= 'a' - 'A';
    for (const Key& key : keys)
        if (key.qtKey == qtKey && key.keypad == keypad) return &key;
    return nullptr;
}

// Qt modifiers with no stored bit, such as the keypad modifier, are dropped. Ctrl with Shift gives
// 0x1000 | 0x200 = 0x1200.
quint32 KeyTable::modifiers(Qt::KeyboardModifiers qtModifiers) {
    quint32 mask = 0;
    if (qtModifiers & Qt::ControlModifier) mask |= control;
    if (qtModifiers & Qt::AltModifier) mask |= option;
    if (qtModifiers & Qt::ShiftModifier) mask |= shift;
    if (qtModifiers & Qt::MetaModifier) mask |= command;
    return mask;
}

// The inverse of modifiers() for the four stored bits; other bits in the mask are ignored. A mask
// of 0 gives no modifiers.
Qt::KeyboardModifiers KeyTable::qtModifiers(quint32 modifiers) {
    Qt::KeyboardModifiers result;
    if (modifiers & control) result |= Qt::ControlModifier;
    if (modifiers & option) result |= Qt::AltModifier;
    if (modifiers & shift) result |= Qt::ShiftModifier;
    if (modifiers & command) result |= Qt::MetaModifier;
    return result;
}

std::optional<QString> KeyTable::trigger(quint32 keyCode, quint32 modifiers) {
    const Key* key = byKeyCode(keyCode);
    // Two cases end here: a code without an entry, such as 52, and a modifier key, such as 55.
    if (!key || !key->keysym) return std::nullopt;
    QStringList parts;
    // The order of these tests fixes the order in the text, whatever the mask's bit order. Code 49
    // with mask 0x300 becomes "SHIFT+LOGO+space"; with mask 0 it is "space" alone.
    if (modifiers & control) parts << QStringLiteral("CTRL");
    if (modifiers & option) parts << QStringLiteral("ALT");
    if (modifiers & shift) parts << QStringLiteral("SHIFT");
    if (modifiers & command) parts << QStringLiteral("LOGO");
    // The keysym is the unshifted one even when Shift is in the mask: code 0 with Shift gives
    // "SHIFT+a", not "SHIFT+A".
    parts << QString::fromLatin1(key->keysym);
    return parts.join(QLatin1Char('+'));
}

// Only the modifiers are listed, so the key's own cap has to come from Key::text(). Mask 0x900
// gives "Alt", "Super"; mask 0 gives an empty list.
QStringList KeyTable::modifierCaps(quint32 modifiers) {
    QStringList caps;
    if (modifiers & control) caps << QStringLiteral("Ctrl");
    if (modifiers & option) caps << QStringLiteral("Alt");
    if (modifiers & shift) caps << QStringLiteral("Shift");
    if (modifiers & command) caps << QStringLiteral("Super");
    return caps;
}

} // namespace mufflin::platform
