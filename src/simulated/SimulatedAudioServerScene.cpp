// Scenes: the JSON description of a simulated machine that the server loads.
//
// The format is written down in resources/scenes/README.md. In short: a top-level object
// with "processes" (array), "devices" (array), "defaultOutput" (a device UID) and
// "responsibleProcessLookup". Keys the server does not know are ignored, so other stand-ins
// can keep their share of the world in the same file (the workspace reads "apps",
// "installedApps" and "frontmost", and derives the running apps from "processes"). A scene
// with a malformed entry is refused whole, naming the entry.
#include "simulated/SimulatedAudioServer.hpp"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <set>

namespace mufflin::platform::hal {

namespace {

// Turns a scene's JSON into processes and devices, and refuses the scene if any part of it is
// malformed. parseScene passes one SceneReader through the read functions, which fetch typed
// values by key and report problems to it. Reading does not stop at a problem: bad values are
// replaced by usable ones, parsing runs to the end, and only then does the caller look at ok().
// Checks that span entries, such as shared ids, repeated UIDs and the default output, come after
// the entries have been read. parseDevice uses the same device reader for a single entry.
class SceneReader {
public:
    // Records the first problem; later ones are usually consequences of it.
    void fail(const QString& where, const QString& what) {
        // Keeping the first message matters because readers carry on with substitute values, which
        // can trip later checks that say nothing about the real cause.
        if (error.isEmpty()) error = where + ": " + what;
    }
    bool ok() const { return error.isEmpty(); }

    QString string(const QJsonObject& json, const char* key, const QString& where, bool required = false) {
        const QJsonValue v = json.value(QLatin1String(key));
        // Only an absent optional key is quietly accepted. An explicit null is not undefined, so
        // it fails as a wrong type; the same holds in boolean() and number().
        if (v.isUndefined() && !required) return {};
        if (!v.isString()) fail(where + "." + key, "expected a string");
        return v.toString();
    }

    bool boolean(const QJsonObject& json, const char* key, const QString& where, bool fallback) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined()) return fallback;
        if (!v.isBool()) fail(where + "." + key, "expected true or false");
        return v.toBool(fallback);
    }

    double number(const QJsonObject& json, const char* key, const QString& where, double fallback,
                  bool required = false) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() && !required) return fallback;
        if (!v.isDouble()) fail(where + "." + key, "expected a number");
        return v.toDouble(fallback);
    }

    // Reads through number() and then insists on a whole value within the two bounds. For channels
    // from 1 to 64, 2.5 and 65 both record a problem and give back the fallback, so callers can
    // narrow the result to a smaller integer type. The fallback goes through the same test when
    // the key is absent, so it has to lie within the bounds itself.
    std::int64_t integer(const QJsonObject& json, const char* key, const QString& where, std::int64_t lowest,
                         std::int64_t highest, std::int64_t fallback, bool required = false) {
        const double value = number(json, key, where, double(fallback), required);
        if (value != double(std::int64_t(value)) || value < double(lowest) || value > double(highest)) {
            fail(where + "." + key,
                 QString("expected a whole number from %1 to %2").arg(lowest).arg(highest));
            return fallback;
        }
        return std::int64_t(value);
    }

    // A four-char code written as its four characters ("blue"), or as a number.
    std::uint32_t code(const QJsonValue& v, const QString& where) {
        // The range is tested before the cast, because converting a double that does not fit an
        // unsigned 32-bit integer is undefined. A fraction or a negative number falls through to
        // the text check and fails there.
        if (v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 4294967295.0 &&
            v.toDouble() == double(std::uint32_t(v.toDouble())))
            return std::uint32_t(v.toDouble());
        const QByteArray text = v.toString().toLatin1();
        if (!v.isString() || text.size() != 4) {
            fail(where, "expected four characters or a number");
            return 0;
        }
        // The first character lands in the highest byte: "blue" is 0x62, 0x6C, 0x75, 0x65 and
        // becomes 0x626C7565. The step through uint8_t keeps characters above 0x7F from being
        // sign-extended over the bytes to their left.
        return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
               (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
    }

    // Unlike the other readers, this one joins where and key without a dot, so nested callers pass
    // "devices[0]." with the dot and the top level passes an empty string. A value of the wrong
    // type yields an empty array, so loops over the result simply do nothing.
    QJsonArray array(const QJsonObject& json, const char* key, const QString& where) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined()) return {};
        if (!v.isArray()) fail(where + key, "expected an array");
        return v.toArray();
    }

    QString error;
};

using Process = SimulatedAudioServer::Process;
using Device = SimulatedAudioServer::Device;

// "silence", "sine" or "noise" (at their default levels), or an object with "type",
// "frequency" (sine) and "level".
Process::Signal readSignal(SceneReader& r, const QJsonValue& value, const QString& where) {
    using Kind = Process::Signal::Kind;
    Process::Signal signal;
    // No signal at all gives the same result as "silence", which also leaves the signal as it was
    // constructed.
    if (value.isUndefined() || value.isNull()) return signal;
    const QJsonObject json = value.toObject();
    // For a string, toObject() gives an empty object, so json is only consulted when the value
    // really is an object.
    const QString type = value.isString() ? value.toString() : json.value("type").toString();
    if (!value.isString() && !value.isObject()) {
        r.fail(where, "expected \"silence\", \"sine\", \"noise\" or an object");
        return signal;
    }
    if (type == "sine") {
        signal = {Kind::sine, 440, 0.25f};
    } else if (type == "noise") {
        signal = {Kind::noise, 440, 0.1f};
    } else if (type != "silence") {
        r.fail(where + (value.isString() ? "" : ".type"), "expected \"silence\", \"sine\" or \"noise\"");
        return signal;
    }
    // The defaults of the chosen type serve as fallbacks, so {"type": "sine", "level": 0.5} keeps
    // 440 Hz and changes only the level. The short string form has nothing to override and skips
    // the range checks.
    if (value.isObject()) {
        signal.frequency = r.number(json, "frequency", where, signal.frequency);
        signal.level = float(r.number(json, "level", where, signal.level));
        if (signal.frequency <= 0) r.fail(where + ".frequency", "expected a frequency above 0");
        if (signal.level < 0 || signal.level > 16) r.fail(where + ".level", "expected a level from 0 to 16");
    }
    return signal;
}

// One entry per output stream: a channel count, or {"channels": n, "data": false}.
std::vector<Device::OutputStream> readOutputLayout(SceneReader& r, const QJsonArray& layout,
                                                   const QString& where) {
    std::vector<Device::OutputStream> streams;
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const QString at = QString("%1[%2]").arg(where).arg(i);
        Device::OutputStream stream;
        if (layout[i].isObject()) {
            const QJsonObject json = layout[i].toObject();
            stream.channels = std::uint32_t(r.integer(json, "channels", at, 1, 64, 2));
            stream.hasData = r.boolean(json, "data", at, true);
        } else if (layout[i].isDouble()) {
            // Wrapping the bare number in an object lets it share the range check and the error
            // path of the long form: a 0 in second place is reported at "outputLayout[1].channels"
            // below the device.
            const QJsonObject wrapped{{"channels", layout[i]}};
            stream.channels = std::uint32_t(r.integer(wrapped, "channels", at, 1, 64, 2, true));
        } else {
            r.fail(at, "expected a channel count or an object");
        }
        // A malformed entry still adds a stream, so the list keeps one element per JSON entry and
        // the later comparison with outputStreams stays meaningful.
        streams.push_back(stream);
    }
    return streams;
}

Process readProcess(SceneReader& r, const QJsonValue& value, const QString& where) {
    Process p;
    if (!value.isObject()) {
        r.fail(where, "expected an object");
        return p;
    }
    const QJsonObject json = value.toObject();
    p.objectId = AudioObjectID(r.integer(json, "objectId", where, 0, UINT32_MAX, 0));
    // The pid is the only key a process must have.
    p.pid = std::int32_t(r.integer(json, "pid", where, INT32_MIN, INT32_MAX, 0, true));
    p.name = r.string(json, "name", where);
    p.executablePath = r.string(json, "executablePath", where);
    p.bundleID = r.string(json, "bundleID", where);
    // The JSON type decides which field is filled: a string names the owner by bundle identifier,
    // a number by pid. Null or no key leaves both unset, and a pid below 1 is refused.
    const QJsonValue owner = json.value("owner");
    if (owner.isString())
        p.ownerBundleID = owner.toString();
    else if (owner.isDouble())
        p.ownerPid = std::int32_t(r.integer(json, "owner", where, 1, INT32_MAX, 0));
    else if (!owner.isUndefined() && !owner.isNull())
        r.fail(where + ".owner", "expected a bundle identifier or a pid");
    const QString activation = r.string(json, "activation", where);
    if (activation == "regular")
        p.activation = Process::Activation::regular;
    else if (activation == "background")
        p.activation = Process::Activation::background;
    else if (activation.isEmpty() || activation == "none")
        p.activation = Process::Activation::none;
    else
        r.fail(where + ".activation", "expected \"regular\", \"background\" or \"none\"");
    p.playing = r.boolean(json, "playing", where, false);
    p.recording = r.boolean(json, "recording", where, false);
    p.isSelf = r.boolean(json, "self", where, false);
    // An entry counts as having a process object unless "audio" is false. Such an entry may still
    // describe a program, but an objectId, playing or recording would contradict it.
    p.hasProcessObject = r.boolean(json, "audio", where, true);
    if (!p.hasProcessObject && (p.objectId != kUnknownObject || p.playing || p.recording))
        r.fail(where + ".audio", "a process without a process object has no objectId and runs no audio");
    p.signal = readSignal(r, json.value("signal"), where + ".signal");
    return p;
}

// A number is a settable control at that value; an object spells the control out; null
// or false leaves the control out.
Device::Volume readVolume(SceneReader& r, const QJsonValue& value, const QString& where) {
    // False means "no control" here, whereas true is neither a number nor an object and is refused
    // further down.
    if (value.isNull() || value.isUndefined() || value == QJsonValue(false)) return {};
    if (value.isDouble()) {
        if (!(value.toDouble() >= 0 && value.toDouble() <= 1)) r.fail(where, "expected a volume from 0 to 1");
        return {true, true, float(value.toDouble())};
    }
    if (!value.isObject()) {
        r.fail(where, "expected a number, an object or null");
        return {};
    }
    // An object starts out as a present, settable control at full volume, so {"settable": false}
    // describes a fixed control at 1.0.
    const QJsonObject json = value.toObject();
    Device::Volume volume{r.boolean(json, "present", where, true), r.boolean(json, "settable", where, true),
                          float(r.number(json, "value", where, 1.0))};
    if (volume.value < 0 || volume.value > 1) r.fail(where + ".value", "expected a volume from 0 to 1");
    return volume;
}

// A plain boolean is the state of a present, settable control, so false means unmuted and not
// absent, unlike in readVolume. Only null or a missing key leaves the control out.
Device::Mute readMute(SceneReader& r, const QJsonValue& value, const QString& where) {
    if (value.isNull() || value.isUndefined()) return {};
    if (value.isBool()) return {true, true, value.toBool()};
    if (!value.isObject()) {
        r.fail(where, "expected true, false, an object or null");
        return {};
    }
    const QJsonObject json = value.toObject();
    return {r.boolean(json, "present", where, true), r.boolean(json, "settable", where, true),
            r.boolean(json, "value", where, false)};
}

Device readDevice(SceneReader& r, const QJsonValue& value, const QString& where) {
    Device d;
    if (!value.isObject()) {
        r.fail(where, "expected an object");
        return d;
    }
    const QJsonObject json = value.toObject();
    d.objectId = AudioObjectID(r.integer(json, "objectId", where, 0, UINT32_MAX, 0));
    d.uid = r.string(json, "uid", where, true);
    // string() already refuses a missing or mistyped UID; this catches the empty string, which
    // passes as a string but could not identify a device.
    if (d.uid.isEmpty()) r.fail(where + ".uid", "expected a non-empty UID");
    d.name = r.string(json, "name", where);
    if (json.contains("transport")) d.transport = r.code(json.value("transport"), where + ".transport");
    d.outputStreams = std::uint32_t(r.integer(json, "outputStreams", where, 0, 64, 0));
    d.inputStreams = std::uint32_t(r.integer(json, "inputStreams", where, 0, 64, 0));
    d.canBeDefault = r.boolean(json, "canBeDefault", where, true);
    d.sampleRate = r.number(json, "sampleRate", where, 48000);
    // The range is written as a negated "inside" test so that a NaN would be refused as well.
    if (!(d.sampleRate >= 8000 && d.sampleRate <= 768000))
        r.fail(where + ".sampleRate", "expected a sample rate from 8000 to 768000 Hz");

    const QJsonValue volume = json.value("volume");
    // An array gives one control for each element, in order; a single value describes element 0
    // and leaves the others as constructed.
    if (volume.isArray()) {
        const QJsonArray elements = volume.toArray();
        if (elements.size() > 3) r.fail(where + ".volume", "expected at most three elements");
        // A longer array has already been reported, but reading goes on, so the bound keeps the
        // index within the three elements.
        for (qsizetype i = 0; i < std::min<qsizetype>(elements.size(), 3); ++i)
            d.volume[i] = readVolume(r, elements[i], QString("%1.volume[%2]").arg(where).arg(i));
    } else {
        d.volume[0] = readVolume(r, volume, where + ".volume");
    }
    d.mute = readMute(r, json.value("mute"), where + ".mute");

    const QJsonArray sources = r.array(json, "dataSources", where + ".");
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString at = QString("%1.dataSources[%2]").arg(where).arg(i);
        const QJsonObject source = sources[i].toObject();
        // A non-object was turned into an empty object above, so reading its id would fail too;
        // reporting here first gives the clearer message.
        if (!sources[i].isObject()) r.fail(at, "expected an object");
        d.dataSources.push_back({r.code(source.value("id"), at + ".id"), r.string(source, "name", at)});
    }
    if (json.contains("dataSource")) {
        // The selection is looked up among the sources just read, so the list has to be parsed
        // before this key.
        d.selectedDataSource = r.code(json.value("dataSource"), where + ".dataSource");
        const bool known =
            std::any_of(d.dataSources.begin(), d.dataSources.end(),
                        [&](const Device::DataSource& s) { return s.id == d.selectedDataSource; });
        if (!known) r.fail(where + ".dataSource", "not one of the device's data sources");
    } else if (!d.dataSources.empty()) {
        // Without an explicit selection the first listed source is the selected one; a device with
        // no sources keeps the initial value.
        d.selectedDataSource = d.dataSources.front().id;
    }
    d.remutesAfterUnmute = r.boolean(json, "remutesAfterUnmute", where, false);
    d.privateTo = std::int32_t(r.integer(json, "privateTo", where, 0, INT32_MAX, 0));

    d.bufferFrames = std::uint32_t(r.integer(json, "bufferFrames", where, 1, 65536, 512));
    d.latencyFrames = std::uint32_t(r.integer(json, "latency", where, 0, 1 << 20, 0));
    d.safetyOffsetFrames = std::uint32_t(r.integer(json, "safetyOffset", where, 0, 1 << 20, 0));
    if (json.contains("outputLayout")) {
        d.outputLayout =
            readOutputLayout(r, r.array(json, "outputLayout", where + "."), where + ".outputLayout");
        // The layout can stand in for the count: [2, 6] alone makes two output streams with two
        // and six channels. If both keys are given they have to agree, so a count of 3 with that
        // layout is refused.
        if (!json.contains("outputStreams"))
            d.outputStreams = std::uint32_t(d.outputLayout.size());
        else if (d.outputStreams != d.outputLayout.size())
            r.fail(where + ".outputLayout", "expected one entry per output stream");
    }
    d.ioStalls = r.boolean(json, "ioStalls", where, false);
    return d;
}

} // namespace

// Returns either a complete scene or nothing. On failure the first problem is written to error,
// which may be null; on success error is left untouched.
std::optional<SimulatedAudioServer::Scene> SimulatedAudioServer::parseScene(const QJsonObject& json,
                                                                            QString* error) {
    SceneReader r;
    Scene scene;
    const QJsonArray processes = r.array(json, "processes", "");
    for (qsizetype i = 0; i < processes.size(); ++i)
        scene.processes.push_back(readProcess(r, processes[i], QString("processes[%1]").arg(i)));
    const QJsonArray devices = r.array(json, "devices", "");
    for (qsizetype i = 0; i < devices.size(); ++i)
        scene.devices.push_back(readDevice(r, devices[i], QString("devices[%1]").arg(i)));
    scene.defaultOutput = r.string(json, "defaultOutput", "scene");
    scene.responsibleProcessLookup = r.boolean(json, "responsibleProcessLookup", "scene", false);

    // Processes and devices draw on one set of object ids, so a device may not reuse the id of a
    // process.
    std::set<AudioObjectID> ids;
    auto claim = [&](AudioObjectID id, const QString& where) {
        // Entries without an id of their own may occur many times and are not compared. The id of
        // the system object is refused even for a single entry.
        if (id == kUnknownObject) return;
        if (id == kSystemObject || !ids.insert(id).second) r.fail(where + ".objectId", "already in use");
    };
    for (std::size_t i = 0; i < scene.processes.size(); ++i)
        claim(scene.processes[i].objectId, QString("processes[%1]").arg(i));
    std::set<QString> uids;
    for (std::size_t i = 0; i < scene.devices.size(); ++i) {
        claim(scene.devices[i].objectId, QString("devices[%1]").arg(i));
        if (!uids.insert(scene.devices[i].uid).second)
            r.fail(QString("devices[%1].uid").arg(i), "already in use");
    }
    if (!scene.defaultOutput.isEmpty()) {
        // The default has to be found in this scene as an output device that allows being the
        // default and is not private to a process. An empty or missing defaultOutput skips the
        // check.
        const bool eligible = std::any_of(scene.devices.begin(), scene.devices.end(), [&](const Device& d) {
            return d.uid == scene.defaultOutput && d.isOutput() && d.canBeDefault && d.privateTo == 0;
        });
        if (!eligible) r.fail("defaultOutput", "not the UID of an output device that can be the default");
    }

    if (!r.ok()) {
        if (error) *error = r.error;
        return std::nullopt;
    }
    return scene;
}

// Checks the entry on its own only. Whether its objectId or UID is already taken is not looked at
// here, so where merely serves as the prefix of error messages.
std::optional<SimulatedAudioServer::Device>
SimulatedAudioServer::parseDevice(const QJsonValue& json, const QString& where, QString* error) {
    SceneReader r;
    Device device = readDevice(r, json, where);
    if (!r.ok()) {
        if (error) *error = r.error;
        return std::nullopt;
    }
    return device;
}

// The scene is parsed completely before the overload that takes a Scene is called, so a refused
// description never reaches it.
bool SimulatedAudioServer::loadScene(const QJsonObject& json, QString* error) {
    auto scene = parseScene(json, error);
    if (!scene) return false;
    loadScene(*scene);
    return true;
}

} // namespace mufflin::platform::hal
