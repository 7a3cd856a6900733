/*
 * Wraps the audio server's status-and-buffer calls so that callers get a typed value or a thrown
 * CoreAudioError. Each reader passes in a buffer with its size, checks the status, and on failure
 * builds an error naming the operation and the selector, which fourCharCodeText makes readable.
 * PropertyListener ties one registration to an object's lifetime, adding it in the constructor and
 * removing it in the destructor with the same block.
 */
#include "audio/CoreAudioHelpers.hpp"

#include "platform/MainThread.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace mufflin {

namespace hal = platform::hal;

// The members are initialised in the order the class declares them, and what_ must stay last:
// description() reads operation_ and reason_, which have to be filled by then. Keeping the bytes
// in what_ gives what() a pointer that lasts as long as the error.
CoreAudioError::CoreAudioError(OSStatus status, QString operation)
    : status_(status), operation_(std::move(operation)), reason_(hal::failureReason(status)),
      what_(description().toUtf8()) {}

QString CoreAudioError::description() const {
    if (!reason_.isEmpty()) return operation_ + QStringLiteral(" failed: ") + reason_;
    return operation_ + QStringLiteral(" failed (") + fourCharCodeText(std::uint32_t(status_)) +
           QLatin1Char(')');
}

QString failureText(OSStatus status) {
    const QString reason = hal::failureReason(status);
    return reason.isEmpty() ? fourCharCodeText(std::uint32_t(status)) : reason;
}

// Takes the bytes from the highest down: 0x75696420 gives 'uid '. One unprintable byte drops the
// text built so far, so -50 (0xFFFFFFCE) fails at its first byte, 0xFF, and comes out as the
// number.
QString fourCharCodeText(std::uint32_t code) {
    QString text(QLatin1Char('\''));
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = std::uint8_t(code >> shift);
        if (byte < 0x20 || byte > 0x7E) return QString::number(std::int32_t(code));
        text += QLatin1Char(char(byte));
    }
    return text + QLatin1Char('\'');
}

namespace {

QString readOperation(std::uint32_t selector) {
    return QStringLiteral("Read ") + fourCharCodeText(selector);
}

} // namespace

QString readStringProperty(std::uint32_t selector, std::uint32_t scope, AudioObjectID objectID) {
    hal::StringRef string = nullptr;
    std::uint32_t size = sizeof string;
    const OSStatus status =
        hal::getPropertyData(objectID, {selector, scope, hal::kMainElement}, &size, &string);
    if (status != hal::kNoError) {
        hal::releaseString(string);
        throw CoreAudioError(status, readOperation(selector));
    }
    if (!string) throw CoreAudioError(hal::kUnspecifiedError, readOperation(selector));
    // The text has to be taken out before the release, because the reference must not be used
    // afterwards.
    QString value = hal::stringValue(string);
    hal::releaseString(string);
    return value;
}

std::vector<std::uint32_t> readUInt32ArrayProperty(std::uint32_t selector, std::uint32_t scope,
                                                   AudioObjectID objectID) {
    const PropertyAddress address{selector, scope, hal::kMainElement};
    std::uint32_t size = 0;
    OSStatus status = hal::getPropertyDataSize(objectID, address, &size);
    if (status != hal::kNoError)
        throw CoreAudioError(status, QStringLiteral("Size ") + fourCharCodeText(selector));
    if (size < 4) return {};

    // Only whole values are asked for: a reported size of 10 gives two values and a request for 8
    // bytes, so the read cannot run past the vector.
    std::vector<std::uint32_t> values(size / 4);
    std::uint32_t bytes = std::uint32_t(values.size() * 4);
    status = hal::getPropertyData(objectID, address, &bytes, values.data());
    if (status != hal::kNoError) throw CoreAudioError(status, readOperation(selector));
    // The list can shrink between the two calls. If 12 bytes were announced and 8 came back, the
    // three values are cut to two, leaving no trailing zero that looks like an ID. The min keeps
    // the resize from ever growing the vector.
    values.resize(std::min<std::size_t>(bytes / 4, values.size()));
    return values;
}

double readDoubleProperty(std::uint32_t selector, std::uint32_t scope, std::uint32_t element,
                          AudioObjectID objectID) {
    double value = 0;
    std::uint32_t size = sizeof value;
    const OSStatus status = hal::getPropertyData(objectID, {selector, scope, element}, &size, &value);
    if (status != hal::kNoError) throw CoreAudioError(status, readOperation(selector));
    return value;
}

// The block owns the handler and captures nothing of the listener itself, so it does not depend on
// the listener's address. Registration waits for the constructor body, when the block and address
// that removal will need are both stored.
PropertyListener::PropertyListener(AudioObjectID objectID, PropertyAddress address,
                                   std::function<void()> handler)
    : objectID_(objectID), address_(address),
      block_(std::make_shared<const hal::ListenerFunction>(
          [handler = std::move(handler)](std::uint32_t, const PropertyAddress*) {
              platform::assertMainThread();
              handler();
          })) {
    hal::addPropertyListener(objectID_, address_, block_);
}

PropertyListener::~PropertyListener() {
    // A listener may be destroyed when no server is installed any more; the removal call is then
    // skipped.
    if (hal::isServerInstalled()) hal::removePropertyListener(objectID_, address_, block_);
}

} // namespace mufflin
