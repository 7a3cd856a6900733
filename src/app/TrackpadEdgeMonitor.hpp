#pragma once
// TrackpadEdgeMonitor: the one watcher of the trackpads for edge slides. While on, it reads
// every trackpad (platform::Touchpads), runs one EdgeSlide recogniser per trackpad on the
// reading thread, keeps the pointer where the finger touched down while it slides, and
// emits began, moved and ended as slid() on the main thread (landed stays inside). It
// looks for trackpads again 1 s after the last of a burst of device changes.
//
// The tray icon follows slid() and calls configure() from "edgeSlide", "edgeSlideSide" and
// "edgeSlideWidth" at start-up and after every change of the store; it calls rejectSlide()
// when a slide has nothing to change and haptic() at each sixteenth a slide crosses.
// Reading the trackpads takes read access to the input devices (the "input" group); without
// it the monitor says so in the log and watches nothing.
//
// shared() is the program's instance, made on first use and kept for the process. Its
// fields are the main thread's; the recognisers are shared with the reading thread under
// one lock, which is held for one frame's step (the pointer's read or warp included) and
// never while an event is posted.

#include "app/EdgeSlide.hpp"
#include "platform/Log.hpp"
#include "platform/Task.hpp"
#include "platform/touch/Pointer.hpp"
#include "platform/touch/Touchpads.hpp"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>

namespace mufflin {

class TrackpadEdgeMonitor final : public QObject {
    Q_OBJECT
public:
    // Device changes come in bursts; one rescan this long after the last.
    static constexpr Seconds rescanDelay = 1.0;
    // While a finger slides, the pointer goes back at most this often (frame time).
    static constexpr Seconds pinInterval = 0.2;
    // A touch surface smaller than this is not a trackpad to slide along.
    static constexpr double minimumWidthMM = 80;
    static constexpr double minimumHeightMM = 40;

    static TrackpadEdgeMonitor& shared();

    TrackpadEdgeMonitor(std::unique_ptr<platform::Touchpads> touchpads,
                        std::unique_ptr<platform::Pointer> pointer, QObject* parent = nullptr);
    ~TrackpadEdgeMonitor() override;

    bool isOn() const { return isOn_; }
    TrackpadEdge edge() const { return edge_; }
    double width() const { return width_; }
    // The trackpads being watched.
    const std::vector<qint64>& devices() const { return devices_; }

    // Applies the settings: a new edge or width reaches every live recogniser at once;
    // turning on starts watching (and watching for device changes), turning off stops.
    void configure(bool on, TrackpadEdge edge, double width);

    void start();
    void stop();

    // One tick on that trackpad. There is no actuator to drive here; the installed haptic
    // performer, if any, gets it.
    void haptic(qint64 device);
    // The finger tracked on that trackpad, if any, is ignored until it lifts.
    void rejectSlide(qint64 device);

    // One contact frame of a trackpad; on the reading thread.
    void handleContactFrame(qint64 device, const std::vector<platform::Contact>& contacts, double time);

signals:
    // A slide on that trackpad began, moved or ended; on the main thread.
    void slid(qint64 device, const mufflin::EdgeSlide::Event& event);

private:
    struct Record {
        EdgeSlide slide;
        std::optional<QPoint> pointer; // where the finger touched down
        double lastPin = 0;            // frame time of the last warp
    };

    void watchArrivals();
    void stopWatchingArrivals();
    void scheduleRescan();
    static Task rescanLater(QPointer<TrackpadEdgeMonitor> self);

    std::unique_ptr<platform::Touchpads> touchpads_;
    std::unique_ptr<platform::Pointer> pointer_;
    platform::Logger logger_{QStringLiteral("TrackpadEdge")};
    // Read by the reading thread when it posts an event; set once here.
    const QPointer<TrackpadEdgeMonitor> self_;

    bool isOn_ = false;
    TrackpadEdge edge_ = TrackpadEdge::right;
    double width_ = settings::edgeSlideWidth.fallback;
    std::vector<qint64> devices_;
    bool watchingArrivals_ = false;
    Task rescan_;

    std::mutex lock_;
    std::map<qint64, Record> records_; // guarded by lock_
};

} // namespace mufflin
