#pragma once
// The boost and equaliser settings kept once globally and, for any output the user
// chooses, once more for that output: SoundSettings (the settings of one target),
// KnownOutput (an output the system has seen, with its own settings if any) and
// SoundTarget (what a change applies to), with their stored JSON forms inside
// "outputProfiles", and the global settings built from the old keys. Plain values; any
// thread (legacyGlobalSettings reads the store: main thread). SoundSettings
// and KnownOutput are Q_GADGETs: their properties are what the views read of them.

#include "audio/EQ.hpp"
#include "model/AppRecords.hpp"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace mufflin {

namespace platform {
class UserDefaults;
}

struct SoundSettings {
    Q_GADGET
    Q_PROPERTY(bool isLouder MEMBER isLouder CONSTANT)
    Q_PROPERTY(double boostAmount MEMBER boostAmount CONSTANT)
    Q_PROPERTY(bool isEQOn MEMBER isEQOn CONSTANT)
    Q_PROPERTY(mufflin::EQ eq MEMBER eq CONSTANT)
    Q_PROPERTY(QString summary READ summary CONSTANT)

public:
    bool isLouder = false;
    double boostAmount = 0.1; // a fraction; 0.1 shows as +10 %
    bool isEQOn = false;
    EQ eq;
    // App levels kept with these settings; none when they keep none. None and an empty map
    // are different values.
    std::optional<AppLevels> appLevels;

    bool operator==(const SoundSettings&) const = default;

    // "Louder +13% · EQ More bass", or "No boost or EQ".
    QString summary() const;

    // "appLevels" is left out when none.
    QJsonObject toJson() const;
    // "isLouder", "boostAmount", "isEQOn" and "eq" are required; "appLevels" is optional and
    // decodes whole. The boost amount is brought into the range the boost reader uses, since
    // it goes squared into the gain of every tapped app.
    static std::optional<SoundSettings> fromJson(const QJsonValue& json);
};

struct KnownOutput {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString symbolName MEMBER symbolName CONSTANT)
    Q_PROPERTY(bool hasOwnSettings READ hasOwnSettings CONSTANT)

public:
    QString id;   // the output's device key
    QString name; // the data source's name, else the device's
    QString symbolName;
    std::optional<SoundSettings> own; // none: follows the global settings

    bool operator==(const KnownOutput&) const = default;

    bool hasOwnSettings() const { return own.has_value(); }

    // "own" is left out when none.
    QJsonObject toJson() const;
    // "id", "name" and "symbolName" are required strings; "own" is optional.
    static std::optional<KnownOutput> fromJson(const QJsonValue& json);
};

// The global settings, or those of one output by its device key. Never stored.
class SoundTarget {
public:
    static SoundTarget global() { return SoundTarget(); }
    static SoundTarget output(QString key) { return SoundTarget(std::move(key)); }

    bool isGlobal() const { return !key_; }
    // The output's device key; none for the global target.
    const std::optional<QString>& outputKey() const { return key_; }

    bool operator==(const SoundTarget&) const = default;

private:
    SoundTarget() = default;
    explicit SoundTarget(QString key) : key_(std::move(key)) {}
    std::optional<QString> key_;
};
size_t qHash(const SoundTarget& target, size_t seed = 0) noexcept;

// Built from the keys of the single global setting that came before per-output settings
// ("macBoost", "boostAmount", "macEQ", "eqBass", "eqMids", "eqTreble"); reads only.
SoundSettings legacyGlobalSettings(platform::UserDefaults& store);

} // namespace mufflin
