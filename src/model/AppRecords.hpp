#pragma once
// The records of the volume model: one app with audio processes (AudioApp), the saved
// level of one app (AppVolume) with its place in the panel (PanelPlacement), an app offered
// in pickers (KnownApp) and the output chosen for one app (AppOutput). AppVolume and
// AppOutput have one JSON form shared by "appVolumes", "appOutputs", the stored output
// settings and the stored presets. Plain values; any thread.
//
// Each record is a Q_GADGET whose properties are what the views read of it: a record that
// reaches QML (in a list property of the model, or a row of a list model) is read as a
// plain value there, field by field. Properties never change a record: they read it.

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace mufflin {

// One app that has audio processes, built by the app-list refresh; never stored.
struct AudioApp {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(qint32 pid MEMBER pid CONSTANT)
    Q_PROPERTY(QList<quint32> processIDs MEMBER processIDs CONSTANT)
    Q_PROPERTY(QList<quint32> playingProcessIDs MEMBER playingProcessIDs CONSTANT)
    Q_PROPERTY(bool isPlaying MEMBER isPlaying CONSTANT)
    Q_PROPERTY(bool isUsingInput MEMBER isUsingInput CONSTANT)
    Q_PROPERTY(bool isRegularApp MEMBER isRegularApp CONSTANT)

public:
    QString id;
    QString name;
    qint32 pid = 0;
    QList<quint32> processIDs;
    QList<quint32> playingProcessIDs;
    bool isPlaying = false; // playingProcessIDs is not empty
    bool isUsingInput = false;
    bool isRegularApp = false;

    // Every field, the lists element by element in order.
    bool operator==(const AudioApp&) const = default;
};
size_t qHash(const AudioApp& app, size_t seed = 0) noexcept;

enum class PanelPlacement { automatic, pinned, quiet, hidden };
namespace panelplacement {
inline constexpr std::array<PanelPlacement, 4> all{PanelPlacement::automatic, PanelPlacement::pinned,
                                                   PanelPlacement::quiet, PanelPlacement::hidden};
QString rawValue(PanelPlacement placement);
std::optional<PanelPlacement> fromRaw(const QString& raw);
} // namespace panelplacement

struct AppVolume {
    Q_GADGET
    Q_PROPERTY(float volume MEMBER volume CONSTANT)
    Q_PROPERTY(bool isMuted MEMBER isMuted CONSTANT)
    Q_PROPERTY(bool isBoosted MEMBER isBoosted CONSTANT)
    Q_PROPERTY(bool isEQOn MEMBER isEQOn CONSTANT)
    // The raw value: "automatic", "pinned", "quiet" or "hidden".
    Q_PROPERTY(QString placement READ placementRawValue CONSTANT)

public:
    float volume = 1;
    bool isMuted = false;
    bool isBoosted = false;
    bool isEQOn = false;
    PanelPlacement placement = PanelPlacement::automatic;

    bool operator==(const AppVolume&) const = default;

    // Volume exactly 1 and no flag set; the placement is not looked at.
    bool isPlain() const { return volume == 1 && !isMuted && !isBoosted && !isEQOn; }
    // Plain and placed automatically: the level an app has when nothing is saved for it.
    bool isDefault() const { return isPlain() && placement == PanelPlacement::automatic; }
    QString placementRawValue() const { return panelplacement::rawValue(placement); }

    // "volume", "isMuted", "isBoosted", "placement" and "isBassBoosted" (the equaliser).
    QJsonObject toJson() const;
    // Every key is optional. A wrongly typed "volume" or flag fails the whole object; a bad
    // placement reads as automatic; a volume above 1 reads as 1 and boosted.
    static std::optional<AppVolume> fromJson(const QJsonValue& json);
};

// An app that pickers and the settings window can offer, running or not.
struct KnownApp {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool isRunning READ isRunning CONSTANT)
    // The running app's pid; 0 when it does not run.
    Q_PROPERTY(qint32 pid READ pid CONSTANT)

public:
    QString id;
    QString name;
    std::optional<AudioApp> app; // the listed app with this id, when it runs

    bool isRunning() const { return app.has_value(); }
    qint32 pid() const { return app ? app->pid : 0; }

    bool operator==(const KnownApp&) const = default;
};

// The output chosen for one app; an empty uid stands for the default output.
struct AppOutput {
    Q_GADGET
    Q_PROPERTY(QString uid MEMBER uid CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    QString uid;
    QString name; // the device's name when it was chosen

    bool operator==(const AppOutput&) const = default;

    QJsonObject toJson() const;
    // Both "uid" and "name" are required strings.
    static std::optional<AppOutput> fromJson(const QJsonValue& json);
};

// App id to level, and app id to output: the shape of every stored collection of them.
using AppLevels = QMap<QString, AppVolume>;
using AppOutputs = QMap<QString, AppOutput>;

// The stored keys of the saved levels and routes.
inline constexpr char appVolumesKey[] = "appVolumes";
inline constexpr char appOutputsKey[] = "appOutputs";

namespace json {
// A JSON "Float": the float widened to double, so decoding gives the same float back.
inline QJsonValue fromFloat(float value) {
    return QJsonValue(double(value));
}
// A number whose magnitude fits a float, narrowed; anything else none.
std::optional<float> toFloat(const QJsonValue& value);

// Every member decodes, or the whole map fails (maps embedded in another record).
template <class T> std::optional<QMap<QString, T>> strictMap(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject object = json.toObject();
    QMap<QString, T> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto value = T::fromJson(it.value());
        if (!value) return std::nullopt;
        map.insert(it.key(), std::move(*value));
    }
    return map;
}

template <class T> QJsonObject fromMap(const QMap<QString, T>& map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    return object;
}
} // namespace json

// The 36-character text form of an id (presets, shortcuts), upper case, and its strict
// reading.
QString uuidText(const QUuid& id);
std::optional<QUuid> uuidFromText(const QString& text);

} // namespace mufflin
