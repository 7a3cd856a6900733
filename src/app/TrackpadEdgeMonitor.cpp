/*
 * Turns the contact frames of the touchpads into edge slides. start() lists the devices and gives
 * each usable one a record with its own recogniser; handleContactFrame() then runs on the reading
 * thread, steps that recogniser under lock_ and posts the result to the scheduler, from where
 * slid() is emitted. configure() turns the whole chain on and off and passes new settings to the
 * records. A device arrival leads, after a delay, to stop() and start(), which rebuild the records
 * from nothing.
 */
#include "app/TrackpadEdgeMonitor.hpp"

#include "platform/touch/EvdevTouchpads.hpp"
#include "platform/touch/HapticPerformer.hpp"
#include "platform/touch/X11Pointer.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace mufflin {

TrackpadEdgeMonitor& TrackpadEdgeMonitor::shared() {
    // The initialiser of the static runs once, so the quit connection is made once too. The object
    // has no parent and is not deleted here, so no destructor has to run while the program's other
    // statics go away.
    static TrackpadEdgeMonitor* const monitor = [] {
        auto* made = new TrackpadEdgeMonitor(std::make_unique<platform::EvdevTouchpads>(),
                                             std::make_unique<platform::X11Pointer>());
        // Kept for the process, but its reading thread ends with the event loop, while the
        // scheduler it posts to is still there.
        if (auto* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, made,
                    [made] { made->configure(false, made->edge(), made->width()); });
        return made;
    }();
    return *monitor;
}

TrackpadEdgeMonitor::TrackpadEdgeMonitor(std::unique_ptr<platform::Touchpads> touchpads,
                                         std::unique_ptr<platform::Pointer> pointer, QObject* parent)
    : QObject(parent), touchpads_(std::move(touchpads)), pointer_(std::move(pointer)), self_(this) {}

TrackpadEdgeMonitor::~TrackpadEdgeMonitor() {
    // The rescan and the arrival watch go before stop(), as either could lead back to start().
    rescan_.cancel();
    stopWatchingArrivals();
    stop();
}

void TrackpadEdgeMonitor::configure(bool on, TrackpadEdge edge, double width) {
    // A width that is not a number never equals the one in force.
    if (edge != edge_ || !(width == width_)) {
        // The fields serve the recognisers that start() makes later. The live ones are changed
        // under the lock because the reading thread steps them.
        edge_ = edge;
        width_ = width;
        std::lock_guard lock(lock_);
        for (auto& [device, record] : records_) {
            record.slide.edge = edge;
            record.slide.width = width;
        }
    }
    // A call that leaves the switch as it was ends here with only the edge and width applied. When
    // turning on, both are already stored, and start() reads them.
    if (on == isOn_) return;
    isOn_ = on;
    if (on) {
        start();
        watchArrivals();
    } else {
        rescan_.cancel();
        stopWatchingArrivals();
        stop();
    }
}

void TrackpadEdgeMonitor::start() {
    const platform::Touchpads::Listing listing = touchpads_->list();
    if (!listing.unreadable.isEmpty())
        logger_.error(
            QStringLiteral("Can't read %1: the trackpad edge needs read access to the input devices, "
                           "which membership of the \"input\" group gives")
                .arg(listing.unreadable.join(QStringLiteral(", "))));

    // Filled without the lock, so that the reading thread waits for no more than the swap below.
    std::map<qint64, Record> records;
    devices_.clear();
    for (const auto& device : listing.devices) {
        // A mouse with a touch surface, or a surface too small to slide along.
        if (device.hasRelativeMotion) continue;
        // A device that reports no size cannot be judged and is let in. A measured one must reach
        // both minimums: 100 x 35 mm is passed over, 80 x 40 mm is taken.
        const bool measured = device.widthMM > 0 && device.heightMM > 0;
        if (measured && !(device.widthMM >= minimumWidthMM && device.heightMM >= minimumHeightMM)) continue;
        EdgeSlide slide;
        slide.edge = edge_;
        slide.width = width_;
        records.emplace(device.ref, Record{slide, std::nullopt, 0});
        devices_.push_back(device.ref);
    }
    {
        // The records must be in place before reading starts, since a frame without a record is
        // dropped. The old ones die with the local map, after the lock is released.
        std::lock_guard lock(lock_);
        records_.swap(records);
    }
    touchpads_->start(devices_, [this](qint64 device, const platform::ContactFrame& frame) {
        handleContactFrame(device, frame.contacts, frame.time);
    });
    // The performer takes no device, so the count is either all the trackpads or none.
    const qsizetype withHaptics = platform::HapticPerformer::isInstalled() ? qsizetype(devices_.size()) : 0;
    logger_.notice(QStringLiteral("Watching %1 trackpad(s) for edge slides, %2 with haptics")
                       .arg(devices_.size())
                       .arg(withHaptics));
}

void TrackpadEdgeMonitor::stop() {
    {
        // Frames still on their way find no record and do nothing.
        std::lock_guard lock(lock_);
        records_.clear();
    }
    // Called with the lock released, so a reading thread that waits for it in handleContactFrame()
    // can finish its frame.
    touchpads_->stop();
    devices_.clear();
}

void TrackpadEdgeMonitor::haptic(qint64 device) {
    // A rescan may have dropped the device since its event was posted; the tick is then left out.
    if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) return;
    platform::HapticPerformer::performNow(platform::HapticPerformer::Pattern::alignment);
}

void TrackpadEdgeMonitor::rejectSlide(qint64 device) {
    std::lock_guard lock(lock_);
    // Only the phase changes. Once it is no longer sliding, handleContactFrame() stops putting the
    // pointer back.
    const auto found = records_.find(device);
    if (found != records_.end() && found->second.slide.tracked)
        found->second.slide.tracked->phase = EdgeSlide::Phase::rejected;
}

void TrackpadEdgeMonitor::handleContactFrame(qint64 device, const std::vector<platform::Contact>& contacts,
                                             double time) {
    std::vector<EdgeSlide::Touch> touches;
    touches.reserve(contacts.size());
    for (const auto& contact : contacts)
        touches.push_back(EdgeSlide::Touch{contact.id, contact.x, contact.y});

    std::optional<EdgeSlide::Event> event;
    {
        std::lock_guard lock(lock_);
        const auto found = records_.find(device);
        if (found == records_.end()) return;
        Record& record = found->second;
        // Landing notes where the pointer is. The pointer is put back there as the slide begins,
        // then on the first frame more than pinInterval after the last warp: with a beginning at
        // 10.00 s, a frame at 10.15 s leaves it alone and one at 10.21 s warps it.
        event = record.slide.update(touches, time);
        if (event && event->kind == EdgeSlide::Event::Kind::landed) {
            record.pointer = pointer_->location();
        } else if (record.slide.tracked && record.slide.tracked->phase == EdgeSlide::Phase::sliding &&
                   record.pointer &&
                   ((event && event->kind == EdgeSlide::Event::Kind::began) ||
                    time - record.lastPin > pinInterval)) {
            // The finger moves the pointer too; it goes back where the finger touched down.
            pointer_->warp(*record.pointer);
            record.lastPin = time;
        }
    }
    if (!event || event->kind == EdgeSlide::Event::Kind::landed) return;
    // The event is copied into the task, and self is tested when the task runs, so a monitor
    // destroyed in between emits nothing.
    Scheduler::shared().post([self = self_, device, event = *event] {
        if (self) emit self->slid(device, event);
    });
}

void TrackpadEdgeMonitor::watchArrivals() {
    if (watchingArrivals_) return;
    watchingArrivals_ = true;
    touchpads_->watchArrivals([self = QPointer(this)] {
        if (self) self->scheduleRescan();
    });
}

void TrackpadEdgeMonitor::stopWatchingArrivals() {
    if (!watchingArrivals_) return;
    watchingArrivals_ = false;
    touchpads_->stopWatchingArrivals();
}

void TrackpadEdgeMonitor::scheduleRescan() {
    // The new task takes the place of the waiting one, so the delay counts from the last change:
    // changes at 0, 0.4 and 0.9 s give one rescan at 1.9 s.
    rescan_ = rescanLater(this);
}

Task TrackpadEdgeMonitor::rescanLater(QPointer<TrackpadEdgeMonitor> self) {
    const bool slept = co_await sleepFor(rescanDelay);
    if (!slept || !self) co_return;
    // The field lets go of this coroutine while it still runs, so a later cancel or assignment of
    // rescan_ does not reach it.
    self->rescan_.detach();
    if (!self->isOn_) co_return;
    // Reading restarts for every trackpad, not just the new one, so a slide in progress is
    // forgotten.
    self->stop();
    self->start();
}

} // namespace mufflin
