#pragma once
// AppDelegate: the application's start-up object and the owner of the long-lived objects.
// main() makes one once the application object and the platform stand-ins exist, and
// calls applicationStartUp(); it then lives, on the main thread, until the event loop is
// over. Start-up builds, in this order, the process monitor, the output monitor and the
// VolumeController that takes both over, and keeps the controller for the life of the
// program; the startup log (AudioWorldLog) is given the model and only observes it; then
// the status item (StatusItemController), made by the factory main gives it (tests of the
// model alone give none, and get no tray icon or panel).

#include <QObject>

#include <functional>
#include <memory>

namespace mufflin {

class AudioWorldLog;
class StatusItemController;
class VolumeController;

class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // Makes the status item for the model, with the action that opens the settings window.
    using StatusItemFactory = std::function<std::unique_ptr<StatusItemController>(
        VolumeController&, std::function<void()> openSettings)>;

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Set before start-up.
    StatusItemFactory statusItemFactory;

    // Builds the long-lived objects, once.
    void applicationStartUp();

    // The volume model; null before start-up.
    VolumeController* volumeController() const { return volumeController_.get(); }
    // The status item; null before start-up or without a factory.
    StatusItemController* statusItem() const { return statusItem_.get(); }

    // A later launch asked for the panel.
    void openPanel();

private:
    void makeStatusItem();

    // Declaration order: the log goes before the model it observes.
    std::unique_ptr<VolumeController> volumeController_;
    std::unique_ptr<AudioWorldLog> worldLog_;
    // Last, so it goes first: it observes the model.
    std::unique_ptr<StatusItemController> statusItem_;
};

} // namespace mufflin
