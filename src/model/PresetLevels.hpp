#pragma once
// PresetLevels: what the volume model reads and writes of the presets. While a preset is in
// force its live levels and outputs win over the saved ones; the model writes an app's
// changed level there, hands over the apps in a call, and makes presets from the levels in
// force. The presets implement it; the application hands them to the model.

#include "model/AppRecords.hpp"

#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

namespace mufflin {

class PresetLevels {
public:
    virtual ~PresetLevels() = default;

    // A preset is active and still listed.
    virtual bool isInForce() const = 0;
    // The active preset's live levels and outputs.
    virtual const AppLevels& levels() const = 0;
    virtual const AppOutputs& outputs() const = 0;
    virtual void setLevel(const QString& appID, const AppVolume& level) = 0;
    virtual void setOutputs(const AppOutputs& outputs) = 0;
    // Puts the app's live level and output back to what it has without changes.
    virtual void resetApp(const QString& appID) = 0;
    // The apps in a call and the apps ignored for calls.
    virtual void setCallers(const QSet<QString>& callers, const QSet<QString>& ignored) = 0;
    // Every app id a preset names (levels, outputs, trigger).
    virtual QSet<QString> appIDsInUse() const = 0;
    // Renames app ids inside every preset.
    virtual void renameApps(const QMap<QString, QString>& renames) = 0;
    // Appends a preset with the next free number for a name; it is not made active.
    virtual QUuid addPreset(const AppLevels& levels, const AppOutputs& outputs) = 0;
};

} // namespace mufflin
