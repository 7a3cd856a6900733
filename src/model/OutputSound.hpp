#pragma once
// OutputSound: what the volume model reads and writes of the per-output sound settings: the
// boost and equaliser an app's taps follow, and the app levels the current output keeps of
// its own when outputs keep them. The output profiles implement it; the application hands
// them to the model.

#include "audio/EQ.hpp"
#include "audio/OutputDevice.hpp"
#include "model/AppRecords.hpp"

#include <QList>
#include <QString>

#include <optional>

namespace mufflin {

class OutputSound {
public:
    // The boost and equaliser of one output, or the global ones.
    struct Tone {
        bool isLouder = false;
        double boostAmount = 0;
        bool isEQOn = false;
        EQ eq;
    };

    virtual ~OutputSound() = default;

    // Registers the present outputs and follows the default output.
    virtual void noteDevices(const QList<OutputDevice>& devices,
                             const std::optional<OutputDevice>& defaultDevice) = 0;
    // Those of `awayTo` (an output other than the default that an app is routed to), else
    // those in force.
    virtual Tone tone(const std::optional<OutputDevice>& awayTo) const = 0;
    // The current output keeps app levels of its own.
    virtual bool keepsCurrentAppLevels() const = 0;
    // Those levels; none while the output has kept none yet.
    virtual std::optional<AppLevels> currentAppLevels() const = 0;
    // Written by the model, which applies the app it changed itself.
    virtual void setCurrentAppLevels(const AppLevels& levels) = 0;
    // Removes the app from every output's own app levels.
    virtual void removeAppLevel(const QString& appID) = 0;
};

} // namespace mufflin
