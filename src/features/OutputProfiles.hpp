#pragma once
// OutputProfiles: the per-output sound settings. Holds the global SoundSettings, the
// outputs the system has seen (KnownOutput, in order of first sight), whether outputs with
// their own settings also keep their own app levels, the key of the output sound goes to
// now, and a clipboard of copied settings. Decides which settings are in force, saves
// every change under "outputProfiles", and calls onChange when the settings in force
// change. Built by the application beside the volume model, which registers the outputs and
// reads what its taps follow through OutputSound and re-applies every app on onChange; the
// settings pages and the panel observe it and call its operations.
// Main thread.

#include "audio/OutputDevice.hpp"
#include "features/SoundSettings.hpp"
#include "model/OutputSound.hpp"
#include "platform/Observed.hpp"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace mufflin {

class OutputProfiles final : public QObject, public OutputSound {
    Q_OBJECT
    // What views bind to; each property is in a form QML reads (see platform/Observed.hpp).
    Q_PROPERTY(mufflin::SoundSettings global READ global NOTIFY globalChanged)
    Q_PROPERTY(QList<mufflin::KnownOutput> outputs READ outputs NOTIFY outputsChanged)
    Q_PROPERTY(bool keepsAppLevels READ keepsAppLevels NOTIFY keepsAppLevelsChanged)
    Q_PROPERTY(QVariant currentKey READ currentKeyForViews NOTIFY currentKeyChanged)
    Q_PROPERTY(QVariant clipboard READ clipboardForViews NOTIFY clipboardChanged)

public:
    static constexpr char storageKey[] = "outputProfiles";

    // The stored form: the global settings and the known outputs, in stored order.
    struct Stored {
        SoundSettings global;
        QList<KnownOutput> outputs;
        int unreadableOutputs = 0; // outputs that did not decode; never written

        bool operator==(const Stored&) const = default;

        QByteArray encode() const;
        // "global" and "outputs" are required; outputs decode one by one. None when the whole
        // value cannot be read.
        static std::optional<Stored> decode(const QByteArray& data);
    };

    // Loads the stored state (or the legacy global settings) from the store it saves to;
    // writes nothing.
    explicit OutputProfiles(platform::UserDefaults& store, QObject* parent = nullptr);
    ~OutputProfiles() override;

    // Called when the settings in force change. Set once by the owner.
    std::function<void()> onChange;

    const SoundSettings& global() const { return global_; }
    // Saves, changed or not.
    void setGlobal(const SoundSettings& settings);
    const QList<KnownOutput>& outputs() const { return outputs_; }
    // Saves, changed or not.
    void setOutputs(const QList<KnownOutput>& outputs);
    bool keepsAppLevels() const { return keepsAppLevels_; }
    // Writes "keepsAppLevelsPerOutput" and calls onChange, changed or not.
    void setKeepsAppLevels(bool keeps);
    const std::optional<QString>& currentKey() const { return currentKey_; }
    const std::optional<SoundSettings>& clipboard() const { return clipboard_; }
    void setClipboard(const std::optional<SoundSettings>& settings);

    // Writes global and outputs under "outputProfiles".
    void save();
    // Registers the present outputs (renaming known ones) and follows the default output.
    void noteDevices(const QList<OutputDevice>& devices,
                     const std::optional<OutputDevice>& defaultDevice) override;

    // The current output when it is known and has its own settings, else global.
    SoundTarget currentTarget() const;
    std::optional<KnownOutput> knownOutput(const QString& key) const;
    // The output's own settings when it has them, else the global ones.
    SoundTarget target(const OutputDevice& device) const;
    // A known output's own settings, else global.
    SoundSettings settings(const SoundTarget& target) const;
    SoundSettings settingsInForce() const { return settings(currentTarget()); }

    // Changes aimed at an output give it its own settings (a copy of global) first; a key
    // that is not known changes nothing.
    void toggleLouder(const SoundTarget& target);
    void toggleEQ(const SoundTarget& target);
    // Boost and equaliser from settings; an output keeps its app levels unless settings
    // bring some; global ends without app levels.
    void paste(const SoundSettings& settings, const SoundTarget& target);
    void applyEQPreset(EQPreset preset, const SoundTarget& target);
    void update(const SoundTarget& target, const std::function<void(SoundSettings&)>& change);

    // Removes the app from every output's own app levels.
    void removeAppLevel(const QString& appID) override;

    Tone tone(const std::optional<OutputDevice>& awayTo) const override;
    bool keepsCurrentAppLevels() const override;
    std::optional<AppLevels> currentAppLevels() const override;
    void setCurrentAppLevels(const AppLevels& levels) override;
    void setOwnSettings(bool on, const QString& key);
    // Makes the target's boost and equaliser global and every output's with its own.
    void applyToAll(const SoundTarget& target);
    // Removes a known output; the current one cannot be forgotten.
    void forget(const QString& key);

    // Stored outputs re-keyed by their stable device key; outputs that then share a key are
    // merged into the first, which takes the own settings of a later one when it has none.
    static QList<KnownOutput> mergeStableKeys(const QList<KnownOutput>& stored);
    // The stable form of a stored key: the UID part stabilised, a data source's "#n" kept.
    static QString stableStoredKey(const QString& key);

signals:
    void globalChanged();
    void outputsChanged();
    void keepsAppLevelsChanged();
    void currentKeyChanged();
    void clipboardChanged();

private:
    QVariant currentKeyForViews() const { return platform::forViews(currentKey_); }
    QVariant clipboardForViews() const { return platform::forViews(clipboard_); }
    int indexOf(const QString& key) const;
    // The change pattern: applies change to the target's settings and calls back when the
    // settings in force moved.
    void change(const SoundTarget& target, const std::function<void(SoundSettings&)>& change);
    // The same without the call back; false for an output that is not known.
    bool write(const SoundTarget& target, const std::function<void(SoundSettings&)>& change);
    void callBackIfChanged(const SoundSettings& before);

    platform::UserDefaults& store_;
    SoundSettings global_;
    QList<KnownOutput> outputs_;
    bool keepsAppLevels_ = false;
    std::optional<QString> currentKey_;
    std::optional<SoundSettings> clipboard_;
};

} // namespace mufflin
