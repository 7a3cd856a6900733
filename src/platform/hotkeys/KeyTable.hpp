#pragma once
// KeyTable: the one translation between the key codes and modifier masks Mufflin stores for
// a shortcut and the keys of this machine. A stored key code names a key by its place on
// the keyboard (code 1 is the key that types S on a US layout), so each entry gives the
// Linux input code of that key (the X keycode is that code plus 8 on every X server that
// reads the keyboard through evdev), Qt's key for it (synthetic key events carry no scan
// code), the label shown on its cap, and the name of its keysym for desktops that take a
// shortcut as text (the desktop portal's triggers). Keys with no stored code (Print, Scroll
// Lock, Pause, Menu, Num Lock) are not in the table and cannot become shortcuts.
//
// Used by the X11 shortcut grabs, the portal's shortcuts and the shortcut recorder, which
// maps a key event back through the same entries. Constant data; any thread.

#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>
#include <span>

namespace mufflin::platform {

class KeyTable {
public:
    // Bits of a stored modifier mask.
    static constexpr quint32 command = 0x100; // Super here
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 option = 0x800; // Alt here
    static constexpr quint32 control = 0x1000;
    static constexpr quint32 allModifiers = command | shift | option | control;

    struct Key {
        quint32 keyCode;    // the stored code
        quint16 evdevCode;  // KEY_* of linux/input-event-codes.h
        int qtKey;          // Qt::Key
        bool keypad;        // Qt reports it with the keypad modifier
        bool modifier;      // a modifier key itself, never a shortcut's key
        const char* label;  // UTF-8
        const char* keysym; // X and xkbcommon name; null for a modifier key

        QString text() const { return QString::fromUtf8(label); }
        // The X keycode of the key on an evdev-based server.
        quint32 xKeycode() const { return quint32(evdevCode) + evdevToXKeycode; }
    };

    static constexpr quint32 evdevToXKeycode = 8;

    static std::span<const Key> all();
    static const Key* byKeyCode(quint32 keyCode);
    static const Key* byEvdevCode(quint32 evdevCode);
    // From the scan code of a key event on X11 (the X keycode).
    static const Key* byXKeycode(quint32 xKeycode);
    // From Qt's key and whether the keypad modifier was set; the left one of a pair of
    // modifier keys.
    static const Key* byQtKey(int qtKey, bool keypad = false);

    // The stored mask for Qt's modifiers: Ctrl, Alt, Shift and Meta (Super on X11).
    static quint32 modifiers(Qt::KeyboardModifiers qtModifiers);
    static Qt::KeyboardModifiers qtModifiers(quint32 modifiers);
    // "Ctrl", "Alt", "Shift", "Super": the caps of the modifiers present, in that order.
    static QStringList modifierCaps(quint32 modifiers);
    // The combination as a shortcut trigger, the form the desktop portal takes: "CTRL+ALT+LOGO+s" (modifiers
    // in that order, then the keysym's name). None for a key code not in the table or a modifier key.
    static std::optional<QString> trigger(quint32 keyCode, quint32 modifiers);
};

} // namespace mufflin::platform
