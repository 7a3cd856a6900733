/*
 * Finds touchpads by asking each event node for its capabilities, and keeps the descriptors of
 * those that qualify open in a map keyed by device number. start() moves the chosen descriptors
 * out of that map into the reader's sources and closes the rest, so each start() needs a list()
 * before it. When a node may not be opened, the same capability test runs on its sysfs files
 * instead. Separately, an inotify descriptor watches the device folder and tells the caller when
 * event nodes change, leaving it to list again.
 */
#include "platform/touch/EvdevTouchpads.hpp"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <ctime>

namespace mufflin::platform {

namespace {

// The kernel fills these bitmaps in units of long, so the word size follows the platform.
constexpr std::size_t bitsPerLong = sizeof(unsigned long) * CHAR_BIT;

// A capability bitmap as the kernel fills it.
template <std::size_t Bits> struct Bitmap {
    // Rounded up to whole words: with 64-bit longs, 65 bits take (65 + 63) / 64 = 2 words. The
    // zero start means that a failed request reads as no capabilities.
    std::array<unsigned long, (Bits + bitsPerLong - 1) / bitsPerLong> words{};
    bool has(unsigned bit) const {
        return bit < Bits && (words[bit / bitsPerLong] >> (bit % bitsPerLong)) & 1ul;
    }
};

// A sysfs bitmap: hexadecimal words separated by spaces, the most significant first.
bool sysfsHas(const QString& file, unsigned bit) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> words = f.readAll().trimmed().split(' ');
    // Counts from the end, where the lowest bits are. With 64-bit words, bit 325 is bit 5 of the
    // sixth word from the right (325 = 5 * 64 + 5). Leading zero words are not written out, so an
    // index below 0 means the bit is not set.
    const qsizetype index = words.size() - 1 - qsizetype(bit / bitsPerLong);
    if (index < 0) return false;
    bool ok = false;
    const qulonglong word = words[index].toULongLong(&ok, 16);
    return ok && (word >> (bit % bitsPerLong)) & 1ull;
}

// Multitouch with slots, a finger tool, and not a screen one touches directly.
bool isTouchpad(bool slot, bool x, bool y, bool tracking, bool finger, bool direct) {
    return slot && x && y && tracking && finger && !direct;
}

// Applies the same test as list() to a device that cannot be opened. A file that cannot be read
// counts as having none of its bits.
bool sysfsSaysTouchpad(const QString& sysfsFolder, const QString& node) {
    const QString caps = sysfsFolder + QLatin1Char('/') + node + QStringLiteral("/device/capabilities/");
    const QString props = sysfsFolder + QLatin1Char('/') + node + QStringLiteral("/device/properties");
    return isTouchpad(sysfsHas(caps + QStringLiteral("abs"), ABS_MT_SLOT),
                      sysfsHas(caps + QStringLiteral("abs"), ABS_MT_POSITION_X),
                      sysfsHas(caps + QStringLiteral("abs"), ABS_MT_POSITION_Y),
                      sysfsHas(caps + QStringLiteral("abs"), ABS_MT_TRACKING_ID),
                      sysfsHas(caps + QStringLiteral("key"), BTN_TOOL_FINGER),
                      sysfsHas(props, INPUT_PROP_DIRECT));
}

std::optional<input_absinfo> absInfo(int fd, unsigned axis) {
    input_absinfo info{};
    if (::ioctl(fd, EVIOCGABS(axis), &info) < 0) return std::nullopt;
    return info;
}

// The current slots of an open device, after the kernel dropped events.
std::optional<TouchReader::State> readSlots(int fd, int slotCount) {
    TouchReader::State state;
    // Later events name a slot only when it changes, so the current one has to be fetched along
    // with the slots' contents.
    const auto slot = absInfo(fd, ABS_MT_SLOT);
    if (!slot) return std::nullopt;
    state.currentSlot = slot->value;
    state.slotStates.resize(std::size_t(slotCount));
    // The request: the axis code, then one value per slot.
    std::vector<qint32> request(std::size_t(slotCount) + 1);
    const auto readAxis = [&](unsigned code, auto assign) {
        // The code is set again for each axis because the buffer is shared. The kernel fills in
        // the values after it, so slot i is at i + 1.
        request[0] = qint32(code);
        if (::ioctl(fd, EVIOCGMTSLOTS(request.size() * sizeof(qint32)), request.data()) < 0) return false;
        for (int i = 0; i < slotCount; ++i)
            assign(state.slotStates[std::size_t(i)], request[std::size_t(i) + 1]);
        return true;
    };
    // Without tracking ids there is no telling which slots hold a finger, so only this failure
    // gives up; another axis that fails leaves its fields at their defaults.
    if (!readAxis(ABS_MT_TRACKING_ID, [](auto& s, qint32 v) { s.trackingID = v; })) return std::nullopt;
    readAxis(ABS_MT_POSITION_X, [](auto& s, qint32 v) { s.x = v; });
    readAxis(ABS_MT_POSITION_Y, [](auto& s, qint32 v) { s.y = v; });
    readAxis(ABS_MT_TOOL_TYPE, [](auto& s, qint32 v) { s.toolType = v; });
    return state;
}

} // namespace

Touchpads::~Touchpads() = default;

EvdevTouchpads::EvdevTouchpads(QString deviceFolder, QString sysfsFolder)
    : deviceFolder_(std::move(deviceFolder)), sysfsFolder_(std::move(sysfsFolder)) {}

// The notifier goes before its descriptor, and the reader stops before the remaining devices are
// closed.
EvdevTouchpads::~EvdevTouchpads() {
    stopWatchingArrivals();
    stop();
}

void EvdevTouchpads::closeOpened() {
    for (const auto& [ref, opened] : opened_)
        ::close(opened.fd);
    opened_.clear();
}

// Starts by closing what an earlier call left open. Descriptors already handed to the reader are
// no longer in the map, so listing does not close them.
Touchpads::Listing EvdevTouchpads::list() {
    closeOpened();
    Listing listing;
    // Device nodes are not regular files, so QDir::System is needed to see them.
    const QStringList nodes =
        QDir(deviceFolder_).entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& node : nodes) {
        const QString path = deviceFolder_ + QLatin1Char('/') + node;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // errno must be tested before any other call can change it. Only a refused permission
            // is reported; a node that vanished since the listing, for example, is passed over.
            if ((errno == EACCES || errno == EPERM) && sysfsSaysTouchpad(sysfsFolder_, node))
                listing.unreadable << path;
            continue;
        }
        Bitmap<ABS_CNT> abs;
        Bitmap<KEY_CNT> keys;
        Bitmap<REL_CNT> rel;
        Bitmap<INPUT_PROP_CNT> props;
        // Axes and keys are required. The two requests after this may fail, which then reads as no
        // relative motion and not a direct screen.
        const bool read = ::ioctl(fd, EVIOCGBIT(EV_ABS, sizeof abs.words), abs.words.data()) >= 0 &&
                          ::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys.words), keys.words.data()) >= 0;
        ::ioctl(fd, EVIOCGBIT(EV_REL, sizeof rel.words), rel.words.data());
        ::ioctl(fd, EVIOCGPROP(sizeof props.words), props.words.data());
        const auto x = absInfo(fd, ABS_MT_POSITION_X);
        const auto y = absInfo(fd, ABS_MT_POSITION_Y);
        const auto slot = absInfo(fd, ABS_MT_SLOT);
        struct stat status {};
        if (!read || !x || !y || !slot || ::fstat(fd, &status) < 0 ||
            !isTouchpad(abs.has(ABS_MT_SLOT), abs.has(ABS_MT_POSITION_X), abs.has(ABS_MT_POSITION_Y),
                        abs.has(ABS_MT_TRACKING_ID), keys.has(BTN_TOOL_FINGER),
                        props.has(INPUT_PROP_DIRECT))) {
            ::close(fd);
            continue;
        }
        // Frame times on the clock that never jumps.
        int clock = CLOCK_MONOTONIC;
        ::ioctl(fd, EVIOCSCLOCKID, &clock);

        // The request is one byte shorter than the buffer, so the name stays zero-terminated.
        char name[256] = {};
        ::ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
        Device device;
        // The device number identifies the node to start(), independently of its path.
        device.ref = qint64(status.st_rdev);
        device.name = QString::fromUtf8(name);
        device.hasRelativeMotion = rel.has(REL_X) || rel.has(REL_Y);
        // The resolution is in units per millimetre: a range of 0 to 1200 at 12 is 100 mm. A
        // resolution of 0 means unknown and leaves the size at its default.
        if (x->resolution > 0) device.widthMM = double(x->maximum - x->minimum) / x->resolution;
        if (y->resolution > 0) device.heightMM = double(y->maximum - y->minimum) / y->resolution;
        // Slots count from 0, so a maximum of 4 means 5 slots.
        opened_[device.ref] =
            Opened{fd, {x->minimum, x->maximum}, {y->minimum, y->maximum}, slot->maximum + 1};
        listing.devices.push_back(device);
    }
    return listing;
}

// The previous reading ends first. A device that the last list() did not leave open is skipped
// without an error.
void EvdevTouchpads::start(const std::vector<qint64>& devices, FrameHandler handler) {
    reader_.stop();
    std::vector<TouchReader::Source> sources;
    for (const qint64 ref : devices) {
        const auto found = opened_.find(ref);
        if (found == opened_.end()) continue;
        const Opened opened = found->second;
        // Taken out of the map so that closeOpened() below does not close a descriptor the reader
        // is about to use.
        opened_.erase(found);
        sources.push_back(
            TouchReader::Source{ref, opened.fd, MultitouchParser(opened.x, opened.y, opened.slotCount),
                                [fd = opened.fd, count = opened.slotCount] { return readSlots(fd, count); }});
    }
    closeOpened(); // the devices left out
    reader_.start(std::move(sources), std::move(handler));
}

void EvdevTouchpads::stop() {
    reader_.stop();
    closeOpened();
}

void EvdevTouchpads::watchArrivals(std::function<void()> changed) {
    changed_ = std::move(changed);
    // A second call only swaps the callback. After a failed set-up the descriptor is -1 again, so
    // a later call tries anew.
    if (inotify_ >= 0) return;
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return;
    // Nodes come and go; their access is set just after they appear.
    if (inotify_add_watch(inotify_, QFile::encodeName(deviceFolder_).constData(),
                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        ::close(inotify_);
        inotify_ = -1;
        return;
    }
    arrivals_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
    QObject::connect(arrivals_.get(), &QSocketNotifier::activated, arrivals_.get(),
                     [this] { readArrivals(); });
}

void EvdevTouchpads::stopWatchingArrivals() {
    // The notifier must go while its descriptor is still open, since it watches it by number.
    // Calling this without a watch is harmless.
    arrivals_.reset();
    if (inotify_ >= 0) ::close(inotify_);
    inotify_ = -1;
    changed_ = nullptr;
}

void EvdevTouchpads::readArrivals() {
    if (inotify_ < 0) return;
    bool changed = false;
    // inotify writes event structures straight into the buffer, hence the alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(inotify_, buffer, sizeof buffer);
        // The descriptor does not block, so an empty queue ends the loop with an error result.
        if (count <= 0) break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && QByteArray(event->name).startsWith("event")) changed = true;
            // Events vary in length: len covers the name with its padding, so it must be added to
            // reach the next one.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    // Called once after the queue is drained, so a burst of events for one device leads to a
    // single report.
    if (changed && changed_) changed_();
}

} // namespace mufflin::platform
