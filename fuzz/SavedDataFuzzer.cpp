// Feeds arbitrary bytes to one saved-collection loader (chosen when built: MUFFLIN_FUZZ_LOADER)
// and checks what every loader promises: it never crashes, whatever it keeps survives a
// save and a load unchanged, and the values it keeps obey their decode rules.
#include "features/OutputProfiles.hpp"
#include "features/Preset.hpp"
#include "model/AppRecords.hpp"
#include "model/HotKeys.hpp"
#include "model/Preferences.hpp"
#include "model/SavedData.hpp"
#include "model/SettingsSchema.hpp"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace mufflin;

namespace {

// The abort is what the fuzzer sees as a crash, so it keeps the input that caused it. Unlike
// assert, this also works in a build with NDEBUG.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "saved-data property broken: %s\n", what);
    std::abort();
}

// Both limits are allowed. A NaN fails both comparisons and so counts as out of range.
bool boostInRange(const SoundSettings& s) {
    return s.boostAmount >= settings::boostAmount.min && s.boostAmount <= settings::boostAmount.max;
}

// Arbitrary input may lose entries on the first load, so that load is not compared with the bytes.
// What it kept is saved and loaded again, and this second load must drop nothing and match the
// first.
template <class T> void dictionaryRoundTrips(const QByteArray& data) {
    const auto decoded = SavedData::decodeDictionary<T>(data);
    check(decoded.readable || decoded.value.isEmpty(), "an unreadable value loads as empty");
    const auto again = SavedData::decodeDictionary<T>(SavedData::encodeDictionary(decoded.value));
    check(again.readable && again.dropped == 0, "a saved dictionary loads cleanly");
    check(again.value == decoded.value, "a saved dictionary loads unchanged");
}

// A build calls just the loader its macro names, so the others go unused there; hence the
// attribute on each of them.
[[maybe_unused]] void appVolumes(const QByteArray& data) {
    dictionaryRoundTrips<AppVolume>(data);
    // A stored level of 1.5, for instance, must come back as 1 or less. A NaN would fail here too.
    for (const AppVolume& level : SavedData::decodeDictionary<AppVolume>(data).value)
        check(level.volume <= 1, "a level above full loads as full");
}

[[maybe_unused]] void appOutputs(const QByteArray& data) {
    dictionaryRoundTrips<AppOutput>(data);
}

[[maybe_unused]] void outputProfiles(const QByteArray& data) {
    // Refusing the input altogether is a valid outcome, so there is nothing more to check.
    const auto stored = OutputProfiles::Stored::decode(data);
    if (!stored) return;
    check(boostInRange(stored->global), "the global boost amount is clamped");
    for (const KnownOutput& output : stored->outputs)
        check(!output.own || boostInRange(*output.own), "an output's boost amount is clamped");

    // The count describes the input just read, not the profiles kept. Saving writes only those, so
    // a reload counts 0, and the comparison would fail if the old count stayed.
    OutputProfiles::Stored clean = *stored;
    clean.unreadableOutputs = 0;
    check(OutputProfiles::Stored::decode(clean.encode()) == clean, "saved profiles load unchanged");

    const QList<KnownOutput> merged = OutputProfiles::mergeStableKeys(stored->outputs);
    // A set drops duplicates, so two outputs with the same key would make it smaller than the
    // list.
    QSet<QString> keys;
    for (const KnownOutput& output : merged)
        keys.insert(output.id);
    check(keys.size() == merged.size(), "merged outputs have one key each");
    check(OutputProfiles::mergeStableKeys(merged) == merged, "merging stable keys twice changes nothing");
}

// Arrays compare element by element, so a change in the order of the presets fails as well.
[[maybe_unused]] void presets(const QByteArray& data) {
    const auto decoded = SavedData::decodeArray<Preset>(data);
    const auto again = SavedData::decodeArray<Preset>(SavedData::encodeArray(decoded.value));
    check(again.readable && again.dropped == 0, "saved presets load cleanly");
    check(again.value == decoded.value, "saved presets load unchanged");
}

[[maybe_unused]] void presetHotKeys(const QByteArray& data) {
    const auto decoded = HotKeys::decodePresetShortcuts(data);
    check(decoded.readable || decoded.value.isEmpty(), "an unreadable value loads as empty");
    // Three entries of which two share an id would leave two ids here, and the check fails.
    QSet<QUuid> ids;
    for (const auto& entry : decoded.value)
        ids.insert(entry.first);
    check(ids.size() == decoded.value.size(), "a preset has one shortcut at most");
    const auto again = HotKeys::decodePresetShortcuts(HotKeys::encodePresetShortcuts(decoded.value));
    check(again.readable && again.dropped == 0, "saved preset shortcuts load cleanly");
    check(again.value == decoded.value, "saved preset shortcuts load unchanged");
    // The label is compared on its own, so the check does not depend on the equality of shortcuts
    // covering it. The lists are known to be equally long by now, so i is valid in both.
    for (qsizetype i = 0; i < again.value.size(); ++i)
        check(again.value[i].second.key == decoded.value[i].second.key, "a shortcut keeps its label");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // The length is passed along because the input may contain zero bytes and has no terminator.
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    MUFFLIN_FUZZ_LOADER(data);
    return 0;
}
