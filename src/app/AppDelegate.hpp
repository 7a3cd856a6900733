#pragma once
// AppDelegate: the application's start-up object and the owner of the long-lived objects.
// main() makes one once the application object and the platform stand-ins exist, and
// calls applicationStartUp(); it then lives, on the main thread, until the event loop is
// over. Start-up builds, in this order, the process monitor, the output monitor and the
// VolumeController that takes both over, and keeps the controller for the life of the
// program; the startup log (AudioWorldLog) is given the model and only observes it.

#include <QObject>

#include <memory>

namespace mufflin {

class AudioWorldLog;
class VolumeController;

class AppDelegate final : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the long-lived objects, once.
    void applicationStartUp();

    // The volume model; null before start-up.
    VolumeController* volumeController() const { return volumeController_.get(); }

private:
    // Declaration order: the log goes before the model it observes.
    std::unique_ptr<VolumeController> volumeController_;
    std::unique_ptr<AudioWorldLog> worldLog_;
};

} // namespace mufflin
