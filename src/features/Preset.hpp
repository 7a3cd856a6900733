#pragma once
// Preset: a named set of per-app levels and outputs switched on as a whole, by hand, by a
// shortcut or by its trigger, with the icon the user chose. Its stored JSON form is an
// element of the "presets" array. PresetController holds the list. A plain value; any
// thread. A Q_GADGET: its properties are what the views read of it.

#include "model/AppRecords.hpp"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

namespace mufflin {

struct Preset {
    Q_GADGET
    // The UUID in its stored text form.
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    // The trigger's summary; empty without a trigger.
    Q_PROPERTY(QString triggerSummary READ triggerSummary CONSTANT)
    // The icon it shows (displayIcon): "number", "app" or "symbol", and the bundle
    // identifier or symbol name.
    Q_PROPERTY(QString iconKind READ iconKind CONSTANT)
    Q_PROPERTY(QString iconValue READ iconValue CONSTANT)

public:
    struct Trigger {
        // Stored by raw value: "open", "front" and "inCall" (usingMicrophone).
        enum class When { open, front, usingMicrophone };
        static constexpr std::array<When, 3> allWhen{When::open, When::front, When::usingMicrophone};
        static QString rawValue(When when);
        static std::optional<When> whenFromRaw(const QString& raw);

        QString appID; // empty: any app in a call (usingMicrophone only)
        QString appName;
        When when = When::open;

        bool operator==(const Trigger&) const = default;

        // "Music is open", "An app is using the microphone", ...
        QString summary() const;

        QJsonObject toJson() const;
        // "appID" and "appName" required; "when" optional, falling back to the older
        // "whenFrontmost" Boolean; an unknown "when" fails.
        static std::optional<Trigger> fromJson(const QJsonValue& json);
    };

    struct Icon {
        enum class Kind { number, app, symbol };

        static Icon number() { return Icon{Kind::number, {}}; }
        static Icon app(QString bundleID) { return Icon{Kind::app, std::move(bundleID)}; }
        static Icon symbol(QString name) { return Icon{Kind::symbol, std::move(name)}; }

        Kind kind = Kind::number;
        QString value; // the bundle identifier or the symbol name; empty for number

        bool operator==(const Icon&) const = default;

        // "number", "app" or "symbol".
        QString kindName() const;

        // {"number": {}}, {"app": {"_0": id}} or {"symbol": {"_0": name}}.
        QJsonObject toJson() const;
        // Exactly one of the three keys.
        static std::optional<Icon> fromJson(const QJsonValue& json);
    };

    QUuid id = QUuid::createUuid();
    QString name;
    AppLevels levels;
    AppOutputs outputs;
    std::optional<Trigger> trigger;
    std::optional<Icon> icon;

    bool operator==(const Preset&) const = default;

    QString idText() const;
    QString triggerSummary() const { return trigger ? trigger->summary() : QString(); }
    QString iconKind() const { return displayIcon().kindName(); }
    QString iconValue() const { return displayIcon().value; }

    // The chosen icon, else the trigger's app (a microphone for any app in a call), else
    // the preset's number.
    Icon displayIcon() const;

    // Changes the preset's level of one app in place; nothing when it lists no level for it.
    void changeLevel(const QString& appID, const std::function<void(AppVolume&)>& change);

    // A copy with each old app id of renames replaced by its new one, in the map's order. An
    // existing entry under the new id is kept. A renamed trigger takes the name that
    // appName gives for the new id.
    Preset renamingApps(const QMap<QString, QString>& renames,
                        const std::function<QString(const QString&)>& appName) const;

    // "id" in upper-case text; "trigger" and "icon" only when present.
    QJsonObject toJson() const;
    // "id" (a UUID text), "name", "levels" and "outputs" required, every level and output
    // decoding; "trigger" and "icon" optional.
    static std::optional<Preset> fromJson(const QJsonValue& json);
};

} // namespace mufflin
