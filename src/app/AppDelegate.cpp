#include "app/AppDelegate.hpp"

#include "app/StartupLog.hpp"
#include "app/StatusItemController.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"

namespace mufflin {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationStartUp() {
    if (volumeController_) return;
    // The audio side: each monitor installs its listeners and reads its state once; the
    // volume controller takes both over.
    auto processes = std::make_unique<AudioProcessMonitor>();
    auto devices = std::make_unique<OutputDeviceMonitor>();
    volumeController_ = std::make_unique<VolumeController>(std::move(processes), std::move(devices));
    worldLog_ = std::make_unique<AudioWorldLog>(*volumeController_);
    makeStatusItem();
}

// The status item: the tray icon, the panel with its root view, and the watch on the
// settings that concern them.
void AppDelegate::makeStatusItem() {
    if (!statusItemFactory) return;
    statusItem_ = statusItemFactory(*volumeController_, [] {
        // The settings window's controller opens it here.
    });
}

void AppDelegate::openPanel() {
    if (statusItem_) statusItem_->showPanel();
}

} // namespace mufflin
