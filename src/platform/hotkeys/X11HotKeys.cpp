/*
 * Takes global shortcuts by grabbing keys on the X server's root window and reports each press
 * through onPress. The constructor connects, reads the keymap and then lets a socket notifier
 * drive readEvents(), which hands each queued event to handle(). Registration and event handling
 * share the masks found by readKeymap(): the first turns a request into X modifier bits with them,
 * the second strips the lock bits before looking the press up in grabs_. A null connection_ means
 * there is no server, from the start or after lost(), so it has to be tested before any xcb call.
 */
#include "platform/hotkeys/X11HotKeys.hpp"

#include "platform/Scheduler.hpp"
#include "platform/hotkeys/KeyTable.hpp"

#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>
// The extension's header names a member `explicit`.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace mufflin::platform {

namespace {

// Keysyms of the modifier keys, from the X protocol's keysym list.
constexpr quint32 keysymNumLock = 0xff7f;
constexpr quint32 keysymMetaL = 0xffe7;
constexpr quint32 keysymMetaR = 0xffe8;
constexpr quint32 keysymAltL = 0xffe9;
constexpr quint32 keysymAltR = 0xffea;
constexpr quint32 keysymSuperL = 0xffeb;
constexpr quint32 keysymSuperR = 0xffec;

// The key modifiers of an event's state (the rest are pointer buttons).
constexpr quint16 keyModifierBits = 0xff;

// xcb allocates its replies with malloc, so they have to go back through free, not delete.
template <class T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// An empty display falls back to DISPLAY, as xcb_connect does with a null name, so the message
// names the display that was tried.
QString unavailableReason(const QByteArray& display) {
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("Global shortcuts are off: this Wayland session has no X server (XWayland) "
                              "to take them from");
    if (name.isEmpty()) return QStringLiteral("Global shortcuts are off: there is no X display");
    return QStringLiteral("Global shortcuts are off: can't connect to the X display %1")
        .arg(QString::fromLocal8Bit(name));
}

} // namespace

// When the connection fails, the object still exists but holds no connection: registrations then
// answer unavailable and reach() is none.
X11HotKeys::X11HotKeys(const QByteArray& display, bool underWayland, QObject* parent)
    : QObject(parent), underWayland_(underWayland) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed connection still has to be disconnected to free it.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        logger_.error(unavailableReason(display));
        return;
    }
    connection_ = connection;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen the display name chose: ":0.1" gives screenNumber 1, so the iterator
    // moves on once. Grabs are made on that screen's root only.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;

    // Repeats of a held key come as presses alone, so they can be told from new presses.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection_, &xcb_xkb_id);
    if (xkb && xkb->present) {
        Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
            connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr));
        if (use && use->supported) {
            const quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            free(xcb_xkb_per_client_flags_reply(
                connection_,
                xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
                nullptr));
        }
    }

    readKeymap();

    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

// The notifier goes first because it watches the file descriptor that xcb_disconnect closes.
X11HotKeys::~X11HotKeys() {
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_); // the server drops our grabs with the connection
}

// Rebuilds the symbol table and the modifier masks from the server, at the start and on each
// mapping change. If a reply is missing, the affected masks stay 0, and registerHotKey() then
// refuses combinations that need Alt or Super.
void X11HotKeys::readKeymap() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    maxKeycode_ = setup->max_keycode;
    symbolsPerKeycode_ = 0;
    symbols_.clear();
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(connection_,
                                       xcb_get_keyboard_mapping(connection_, xcb_keycode_t(minKeycode_),
                                                                quint8(maxKeycode_ - minKeycode_ + 1)),
                                       nullptr));
    if (mapping) {
        symbolsPerKeycode_ = mapping->keysyms_per_keycode;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        symbols_.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    }

    altMask_ = superMask_ = numLockMask_ = 0;
    quint16 metaMask = 0;
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!modifiers) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    // Mod1 to Mod5 are the bits the server may give to Alt, Super and Num Lock.
    for (int modifier = 3; modifier < 8; ++modifier) {
        // Rows 0 to 2 of the modifier map are Shift, Lock and Control, so row 3 is Mod1 with bit
        // 0x08 and row 7 is Mod5 with 0x80.
        const quint16 bit = quint16(1u << modifier);
        for (int k = 0; k < perModifier; ++k) {
            const quint32 keycode = codes[modifier * perModifier + k];
            // Unused slots of the map hold keycode 0, which lies below the server's minimum;
            // without this test the table index below would wrap around.
            if (keycode < minKeycode_ || keycode > maxKeycode_ || symbolsPerKeycode_ == 0) continue;
            for (int s = 0; s < symbolsPerKeycode_; ++s) {
                // The table is flat, with symbolsPerKeycode_ entries per key: with a minimum of 8
                // and 7 symbols each, keycode 10 starts at index 14.
                const quint32 symbol = symbols_[(keycode - minKeycode_) * symbolsPerKeycode_ + s];
                if ((symbol == keysymAltL || symbol == keysymAltR) && !altMask_) altMask_ = bit;
                if ((symbol == keysymMetaL || symbol == keysymMetaR) && !metaMask) metaMask = bit;
                if ((symbol == keysymSuperL || symbol == keysymSuperR) && !superMask_) superMask_ = bit;
                if (symbol == keysymNumLock && !numLockMask_) numLockMask_ = bit;
            }
        }
    }
    // A keymap that has Meta but no Alt on its modifiers still gets a usable bit for the option
    // modifier.
    if (!altMask_) altMask_ = metaMask;
}

bool X11HotKeys::hasSymbols(quint32 keycode) const {
    if (keycode < minKeycode_ || keycode > maxKeycode_ || symbolsPerKeycode_ == 0) return false;
    const auto first = symbols_.begin() + qsizetype(keycode - minKeycode_) * symbolsPerKeycode_;
    return std::any_of(first, first + symbolsPerKeycode_, [](quint32 symbol) { return symbol != 0; });
}

// A grab matches the exact modifier state, so a combination needs one grab for each state of Caps
// Lock and Num Lock. With Num Lock on 0x10, the variants are 0, 0x02, 0x10 and 0x12.
std::vector<quint16> X11HotKeys::lockVariants() const {
    std::vector<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_) {
        variants.push_back(numLockMask_);
        variants.push_back(quint16(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

// Grabs all lock variants of the combination or keeps none. Control with Shift is 0x05, which with
// Num Lock on 0x10 is grabbed as 0x05, 0x07, 0x15 and 0x17.
HotKeyRegistrar::Registration X11HotKeys::registerHotKey(const Request& request) {
    if (!connection_) return {unavailable, 0};

    const quint32 modifiers = request.modifiers;
    const KeyTable::Key* key = KeyTable::byKeyCode(request.keyCode);
    if (!key || key->modifier || !hasSymbols(key->xKeycode())) return {invalidKey, 0};
    quint16 xModifiers = 0;
    if (modifiers & KeyTable::control) xModifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & KeyTable::shift) xModifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & KeyTable::option) {
        // Leaving the missing modifier out would grab a different combination from the one asked
        // for.
        if (!altMask_) return {invalidKey, 0};
        xModifiers |= altMask_;
    }
    if (modifiers & KeyTable::command) {
        if (!superMask_) return {invalidKey, 0};
        xModifiers |= superMask_;
    }
    const Grab grab{quint8(key->xKeycode()), xModifiers, request.number};

    // The server lets one client grab a combination twice; one number per combination.
    for (const auto& [ref, held] : grabs_)
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) return {inUse, 0};

    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 variant : lockVariants())
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, quint16(xModifiers | variant),
                                               grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    qint32 status = noError;
    // The loop goes on after a failure so that each error is collected and freed; the first one
    // decides the status. XCB_ACCESS means another client holds the combination.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            if (status == noError) status = error->error_code == XCB_ACCESS ? inUse : invalidKey;
            std::free(error);
        }
    }
    // Checking may have read events off the socket without the notifier seeing them.
    Scheduler::shared().post([self = QPointer<X11HotKeys>(this)] {
        // The job may run after this object is gone, hence the QPointer.
        if (self) self->readEvents();
    });
    // A broken connection gives no error from xcb_request_check, so without this test it would
    // pass for success.
    if (xcb_connection_has_error(connection_)) {
        lost();
        return {unavailable, 0};
    }
    if (status != noError) {
        // Only our own grabs go; another client's hold on the combination stays.
        ungrab(grab);
        return {status, 0};
    }
    const Ref ref = nextRef_++;
    grabs_.emplace(ref, grab);
    return {noError, ref};
}

void X11HotKeys::ungrab(const Grab& grab) {
    for (quint16 variant : lockVariants())
        xcb_ungrab_key(connection_, grab.keycode, root_, quint16(grab.modifiers | variant));
    // Ungrab requests have no reply to wait for and would otherwise sit in xcb's output buffer.
    xcb_flush(connection_);
}

// An unknown ref is ignored, which covers refs handed out before lost() emptied grabs_.
void X11HotKeys::unregisterHotKey(Ref ref) {
    const auto found = grabs_.find(ref);
    if (found == grabs_.end()) return;
    if (connection_) ungrab(found->second);
    // A keycode left in held_ would make the key's next press look like a repeat.
    held_.erase(found->second.keycode);
    grabs_.erase(found);
}

void X11HotKeys::sync() {
    if (!connection_) return;
    // The focus itself is not wanted: the server answers in order, so once this reply is here, the
    // events it sent earlier have arrived too and can be read.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    readEvents();
}

void X11HotKeys::readEvents() {
    if (!connection_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event);
        std::free(event);
    }
    // xcb_poll_for_event returns null both for an empty queue and for a broken connection; this
    // tells them apart.
    if (xcb_connection_has_error(connection_)) lost();
}

void X11HotKeys::handle(const void* data) {
    const auto* event = static_cast<const xcb_generic_event_t*>(data);
    // The top bit only marks events sent by another client with SendEvent, so it is masked off to
    // get the type.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (!held_.insert(press->detail).second) return; // the key repeating while held
        const quint16 lockBits = quint16(XCB_MOD_MASK_LOCK | numLockMask_);
        // Brings the state back to what registerHotKey() stored: 0x17 with Num Lock on 0x10
        // becomes 0x05.
        const quint16 state = quint16(press->state & keyModifierBits & ~lockBits);
        for (const auto& [ref, grab] : grabs_) {
            if (grab.keycode != press->detail || grab.modifiers != state) continue;
            if (onPress) onPress(grab.number);
            // Leaving right after the callback matters, as it may register or unregister shortcuts
            // and so change the map being walked.
            return;
        }
        return;
    }
    case XCB_KEY_RELEASE:
        held_.erase(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail);
        return;
    case XCB_MAPPING_NOTIFY:
        // Keycodes name places on the keyboard, so the grabs stay; the bits of Alt, Super
        // and Num Lock may have moved.
        readKeymap();
        return;
    default:
        return;
    }
}

HotKeyRegistrar::Reach X11HotKeys::reach() const {
    if (!connection_) return Reach::none;
    return underWayland_ ? Reach::x11Apps : Reach::everyApp;
}

// Needs a live connection_, which it frees. Nothing here reconnects, so later registrations answer
// unavailable.
void X11HotKeys::lost() {
    logger_.error(QStringLiteral("Global shortcuts stopped: the connection to the X server was lost"));
    notifier_.reset();
    xcb_disconnect(connection_);
    connection_ = nullptr;
    grabs_.clear();
    held_.clear();
}

} // namespace mufflin::platform
