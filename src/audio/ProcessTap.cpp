#include "audio/ProcessTap.hpp"

#include "platform/Log.hpp"
#include "platform/Scheduler.hpp"

#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

namespace mufflin {

namespace hal = platform::hal;

namespace {

const platform::Logger& processTapLog() {
    static const platform::Logger logger(QStringLiteral("ProcessTap"));
    return logger;
}

// A UInt32 at the main element; 0 when the read fails (start reports none of these).
std::uint32_t readUInt32OrZero(AudioObjectID object, std::uint32_t selector, std::uint32_t scope) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    return hal::getPropertyData(object, {selector, scope, hal::kMainElement}, &size, &value) == hal::kNoError
               ? value
               : 0;
}

QString newUUIDText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

ProcessTap::ProcessTap(std::uint32_t processID, OutputDevice outputDevice, float gain, float bass, float mids,
                       float treble)
    : processID_(processID), outputDevice_(std::move(outputDevice)),
      render_(std::make_unique<RenderState>(gain, bass, mids, treble)),
      lastHeard_(platform::Scheduler::shared().wallNow()) {}

ProcessTap::~ProcessTap() {
    stop(); // the IO block goes before the render it points to
}

void ProcessTap::start() {
    // The tap: a stereo mixdown of this one process, silent on its own path while read.
    hal::TapDescription description = hal::TapDescription::stereoMixdown({processID_});
    description.uuid = QUuid::createUuid();
    description.name = QStringLiteral("Mufflin");
    description.isPrivate = true;
    description.muteBehavior = hal::TapDescription::MuteBehavior::mutedWhenTapped;
    AudioObjectID tap = 0;
    OSStatus status = hal::createProcessTap(description, &tap);
    if (status != hal::kNoError) throw CoreAudioError(status, QStringLiteral("Create process tap"));
    tapID_ = tap;

    // The aggregate device: the output device as its only sub-device, the tap as its input.
    const QString tapUID = readStringProperty(hal::kTapUID, hal::kScopeGlobal, tapID_);
    const QVariantMap aggregate{
        {hal::kAggregateNameKey, QStringLiteral("Mufflin")},
        {hal::kAggregateUIDKey, QStringLiteral("app.mufflin.aggregate.") + newUUIDText()},
        {hal::kAggregateMainSubDeviceKey, outputDevice_.uid},
        {hal::kAggregateIsPrivateKey, true},
        {hal::kAggregateIsStackedKey, false},
        {hal::kAggregateTapAutoStartKey, true},
        {hal::kAggregateSubDeviceListKey,
         QVariantList{QVariantMap{{hal::kSubDeviceUIDKey, outputDevice_.uid}}}},
        {hal::kAggregateTapListKey,
         QVariantList{QVariantMap{{hal::kSubTapUIDKey, tapUID}, {hal::kSubTapDriftCompensationKey, true}}}},
    };
    AudioObjectID device = 0;
    status = hal::createAggregateDevice(aggregate, &device);
    if (status != hal::kNoError) throw CoreAudioError(status, QStringLiteral("Create aggregate device"));
    aggregateID_ = device;

    // The tap's stream comes after the device's own input streams.
    std::uint32_t deviceInputs = 0;
    try {
        deviceInputs =
            std::uint32_t(readUInt32ArrayProperty(hal::kStreams, hal::kScopeInput, outputDevice_.id).size());
    } catch (const CoreAudioError&) {
    }
    const auto aggregateInputs =
        std::uint32_t(readUInt32ArrayProperty(hal::kStreams, hal::kScopeInput, aggregateID_).size());
    if (aggregateInputs <= deviceInputs)
        throw CoreAudioError(hal::kBadStream, QStringLiteral("Find tap stream"));

    // Filters for the aggregate's rate (8000 Hz when it cannot be read).
    double rate = 0;
    try {
        rate =
            readDoubleProperty(hal::kNominalSampleRate, hal::kScopeGlobal, hal::kMainElement, aggregateID_);
    } catch (const CoreAudioError&) {
    }
    render_->prepare(rate);

    // The IO block reaches the render through a pointer, never the tap.
    hal::AudioDeviceIOProcID ioProc = 0;
    status = hal::createIOProcID(
        aggregateID_,
        [render = render_.get()](const hal::AudioTimeStamp*, const hal::AudioBufferList* input,
                                 const hal::AudioTimeStamp*, hal::AudioBufferList* output,
                                 const hal::AudioTimeStamp* outputTime) {
            render->process(input, output, outputTime);
        },
        &ioProc);
    if (status != hal::kNoError) throw CoreAudioError(status, QStringLiteral("Create IO proc"));
    ioProcID_ = ioProc;

    // Only the tap's stream is read; then the IO starts.
    if (deviceInputs > 0) disableInputStreams(aggregateID_, ioProc, deviceInputs, aggregateInputs);
    status = hal::startDevice(aggregateID_, ioProc);
    if (status != hal::kNoError) throw CoreAudioError(status, QStringLiteral("Start IO"));

    // What the diagnostics show of the running tap.
    staticStats_.sampleRate = rate;
    staticStats_.bufferFrames = readUInt32OrZero(aggregateID_, hal::kBufferFrameSize, hal::kScopeGlobal);
    staticStats_.outputLatencyFrames = readUInt32OrZero(aggregateID_, hal::kLatency, hal::kScopeOutput) +
                                       readUInt32OrZero(aggregateID_, hal::kSafetyOffset, hal::kScopeOutput);
    processTapLog().info(QStringLiteral("Tapping process %1 → %2 (%3), %4 Hz, %5 frames")
                             .arg(QString::number(processID_), outputDevice_.name,
                                  outputDevice_.transportName(), QString::number(staticStats_.sampleRate),
                                  QString::number(staticStats_.bufferFrames)));
}

void ProcessTap::stop() {
    if (!hal::isServerInstalled()) { // the server went first (shutdown): its IO is gone with it
        ioProcID_.reset();
        aggregateID_ = tapID_ = 0;
        return;
    }
    // The IO proc goes first, so the render is over before anything it reads goes away.
    if (ioProcID_) {
        hal::stopDevice(aggregateID_, *ioProcID_);
        hal::destroyIOProcID(aggregateID_, *ioProcID_);
        ioProcID_.reset();
    }
    if (aggregateID_ != 0) {
        hal::destroyAggregateDevice(aggregateID_);
        aggregateID_ = 0;
    }
    if (tapID_ != 0) {
        hal::destroyProcessTap(tapID_);
        tapID_ = 0;
    }
}

ProcessTap::Heard ProcessTap::checkHeard(const QDateTime& now) {
    const std::uint32_t heard = render_->counter(RenderState::heardCycles);
    if (heard != heardCycles_) {
        heardCycles_ = heard;
        lastHeard_ = now;
    }
    const double seconds = double(lastHeard_.msecsTo(now)) / 1000.0;
    return {seconds >= 10.0, seconds};
}

ProcessTap::Stats ProcessTap::stats() const {
    Stats s = staticStats_;
    s.ioCycles = render_->counter(RenderState::ioCycles);
    s.discontinuities = render_->counter(RenderState::discontinuities);
    s.frameMismatches = render_->counter(RenderState::frameMismatches);
    return s;
}

void ProcessTap::disableInputStreams(AudioObjectID aggregate, hal::AudioDeviceIOProcID ioProc,
                                     std::uint32_t deviceInputStreams, std::uint32_t aggregateInputStreams) {
    std::vector<bool> on(aggregateInputStreams, true);
    for (std::uint32_t i = 0; i < deviceInputStreams && i < aggregateInputStreams; ++i)
        on[i] = false;
    const auto record = hal::StreamUsage::record(ioProc, on);
    const OSStatus status =
        hal::setPropertyData(aggregate, {hal::kIOProcStreamUsage, hal::kScopeInput, hal::kMainElement},
                             std::uint32_t(record.size() * 4), record.data());
    if (status != hal::kNoError)
        processTapLog().error(
            QStringLiteral("Couldn't disable device input streams: %1").arg(failureText(status)));
}

} // namespace mufflin
