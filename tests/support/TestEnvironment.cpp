#include "support/TestEnvironment.hpp"

#include <QByteArray>
#include <QtGlobal>

namespace mufflin::test {

void setTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    qputenv("XDG_RUNTIME_DIR", MUFFLIN_TEST_RUNTIME_DIR);
    qputenv("XDG_CONFIG_HOME", MUFFLIN_TEST_CONFIG_DIR);
    qunsetenv("MUFFLIN_DEFAULTS_FILE");
    // Never the desktop's own services: under Wayland the shortcuts would go to its portal.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    // Nor its session bus: a test that wants one starts its own (tests/support/SessionBus).
    // An address where none listens, since without one D-Bus would start a bus of the
    // machine's own on the display, with every service it can start on demand.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" MUFFLIN_TEST_RUNTIME_DIR "/no-session-bus");
}

} // namespace mufflin::test

// Read by the sanitizers at start-up, when they are built in. They live beside the function
// every entry point calls, so the linker always keeps them.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "suppressions=" MUFFLIN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
// Qt is not built with ThreadSanitizer: the locks and waits inside its thread pool (the
// production scheduler's background work) are invisible to it, so what they order looks
// like a race.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n";
}
// Nor are the other libraries we link: the C library calls they make (libpipewire mapping
// the buffers its data thread then hands to our filters, ordered by atomics the sanitizer
// cannot see) count as their own unseen work, while their locks still order ours.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
