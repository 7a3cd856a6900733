#pragma once
// CoreAudioHelpers: the small pieces every conversation with the audio server goes
// through: three typed property readers, the four-char code formatter, the error that
// names the failed operation, and PropertyListener, the owner of one change registration.
//
// The readers and fourCharCodeText keep no state and may be called from any thread (the
// process-list read runs in the background). A PropertyListener is created and released
// on the main thread, and its handler runs there. Owners keep their listeners in their
// own fields (as std::unique_ptr) and pass handlers that hold the owner weakly, so a
// listener never keeps its owner alive.

#include "platform/hal/AudioServer.hpp"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace mufflin {

using platform::hal::AudioObjectID;
using platform::hal::OSStatus;
using platform::hal::PropertyAddress;

// An audio-server call that failed, or succeeded with an unusable result. Made right after
// the call, on its thread: it takes the server's words for the failure then.
class CoreAudioError : public std::exception {
public:
    CoreAudioError(OSStatus status, QString operation);

    OSStatus status() const { return status_; }
    // What was attempted, e.g. "Create process tap" or "Read 'uid '".
    const QString& operation() const { return operation_; }
    // operation + " failed: " + the server's words for why, or, where it has none,
    // operation + " failed (" + the status as fourCharCodeText + ")".
    QString description() const;
    const char* what() const noexcept override { return what_.constData(); }

    friend bool operator==(const CoreAudioError& a, const CoreAudioError& b) {
        return a.status_ == b.status_ && a.operation_ == b.operation_;
    }

private:
    OSStatus status_;
    QString operation_;
    QString reason_;
    QByteArray what_;
};

// The four characters of a code between single quotes when all four bytes are printable
// ASCII (0x20...0x7E), else the code as a signed decimal: 'prs#', '    ', 0, -50.
QString fourCharCodeText(std::uint32_t code);
// Why the last call on this thread failed with `status`: the server's words, or the status
// as fourCharCodeText where it has none.
QString failureText(OSStatus status);

// A string property at the main element. Throws CoreAudioError "Read '<selector>'" on a
// failed read, and with status 'what' when the read succeeds without a string.
QString readStringProperty(std::uint32_t selector, std::uint32_t scope, AudioObjectID objectID);
// A UInt32 array property at the main element: a size query, then one read. A size under 4
// bytes gives an empty array without a read; the result holds only the values the read
// returned. Throws CoreAudioError "Size '<selector>'" or "Read '<selector>'".
std::vector<std::uint32_t> readUInt32ArrayProperty(std::uint32_t selector, std::uint32_t scope,
                                                   AudioObjectID objectID);
// A Float64 property at the given element. Throws CoreAudioError "Read '<selector>'".
double readDoubleProperty(std::uint32_t selector, std::uint32_t scope, std::uint32_t element,
                          AudioObjectID objectID);

// A 4-byte value (UInt32, Int32 or Float32) at an address; none when the read fails. For
// the reads whose failure callers handle as a plain default rather than an error.
template <class T>
std::optional<T> readFourByteProperty(AudioObjectID objectID, const PropertyAddress& address) {
    static_assert(sizeof(T) == 4, "a 4-byte value");
    T value{};
    std::uint32_t size = sizeof value;
    if (platform::hal::getPropertyData(objectID, address, &size, &value) != platform::hal::kNoError)
        return std::nullopt;
    return value;
}

// One property-change registration, from construction to destruction. The handler runs on
// the main thread after each change the server reports; it is never called after the
// listener is gone. Whether the server accepted the registration is not checked: the
// listener exists either way.
class PropertyListener {
public:
    PropertyListener(AudioObjectID objectID, PropertyAddress address, std::function<void()> handler);
    ~PropertyListener();
    PropertyListener(const PropertyListener&) = delete;
    PropertyListener& operator=(const PropertyListener&) = delete;

    AudioObjectID objectID() const { return objectID_; }
    const PropertyAddress& address() const { return address_; }

private:
    AudioObjectID objectID_;
    PropertyAddress address_;
    // The server matches blocks by identity, so removal passes this very object.
    platform::hal::ListenerBlock block_;
};

} // namespace mufflin
