/*
 * Holds the equaliser's value logic: conversions between bands, presets, gains and their stored
 * forms, and the response curve. A preset is only a name for three gains, so eq() turns it into an
 * EQ and matching() finds the name again by comparing gains. eqResponse designs one Biquad per
 * band from those gains and sums their effect at a single frequency. Decoders return nothing for
 * input they do not recognise, leaving the fallback to the caller.
 */
#include "audio/EQ.hpp"

#include "platform/RawValues.hpp"

#include <QJsonValue>

#include <cmath>
#include <numbers>

namespace mufflin {

// The range check comes before the cast because the switches below have cases for 0 to 2 only; any
// other value would fall through to their empty or zero results.
std::optional<EQBand> eqband::fromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return EQBand(raw);
}

QString eqband::label(EQBand band) {
    switch (band) {
    case EQBand::bass:
        return QStringLiteral("120 Hz");
    case EQBand::mids:
        return QStringLiteral("1 kHz");
    case EQBand::treble:
        return QStringLiteral("8 kHz");
    }
    return {};
}

double eqband::frequency(EQBand band) {
    switch (band) {
    case EQBand::bass:
        return 120;
    case EQBand::mids:
        return 1000;
    case EQBand::treble:
        return 8000;
    }
    return 0;
}

double EQ::value(EQBand band) const {
    switch (band) {
    case EQBand::bass:
        return bass;
    case EQBand::mids:
        return mids;
    case EQBand::treble:
        return treble;
    }
    return 0;
}

QJsonObject EQ::toJson() const {
    return QJsonObject{
        {QStringLiteral("bass"), bass}, {QStringLiteral("mids"), mids}, {QStringLiteral("treble"), treble}};
}

std::optional<EQ> EQ::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    // A missing member reads as undefined, which is not a number, so it is refused like a wrong
    // type. Extra members are ignored and the gains are not range-checked here.
    const QJsonValue b = o.value(QLatin1String("bass")), m = o.value(QLatin1String("mids")),
                     t = o.value(QLatin1String("treble"));
    if (!b.isDouble() || !m.isDouble() || !t.isDouble()) return std::nullopt;
    return EQ{b.toDouble(), m.toDouble(), t.toDouble()};
}

namespace {
// Both directions of the raw-name conversion use this table, so they cannot disagree. Renaming an
// entry makes text written with the old name stop decoding; the titles shown to the user are
// separate and can change freely.
constexpr platform::RawValues<EQPreset, 5> presetNames{{{EQPreset::flat, "flat"},
                                                        {EQPreset::moreBass, "moreBass"},
                                                        {EQPreset::voice, "voice"},
                                                        {EQPreset::bright, "bright"},
                                                        {EQPreset::warm, "warm"}}};
} // namespace

QString eqpreset::rawValue(EQPreset preset) {
    return platform::rawValueIn(presetNames, preset);
}

std::optional<EQPreset> eqpreset::fromRaw(const QString& raw) {
    return platform::fromRawIn(presetNames, raw);
}

QString eqpreset::title(EQPreset preset) {
    switch (preset) {
    case EQPreset::flat:
        return QStringLiteral("Flat");
    case EQPreset::moreBass:
        return QStringLiteral("More bass");
    case EQPreset::voice:
        return QStringLiteral("Voice");
    case EQPreset::bright:
        return QStringLiteral("Bright");
    case EQPreset::warm:
        return QStringLiteral("Warm");
    }
    return {};
}

// Gains are in dB, in the order bass, mids, treble: voice lowers the bass by 3 and raises the mids
// by 4 and the treble by 2. The five sets must stay different, or matching() would only ever find
// the first of two equal ones.
EQ eqpreset::eq(EQPreset preset) {
    switch (preset) {
    case EQPreset::flat:
        return {0, 0, 0};
    case EQPreset::moreBass:
        return {6, 0, 0};
    case EQPreset::voice:
        return {-3, 4, 2};
    case EQPreset::bright:
        return {0, 1, 5};
    case EQPreset::warm:
        return {3, 0, -3};
    }
    return {};
}

// The comparison is exact: {6, 0, 0} is moreBass, while {6.1, 0, 0} matches no preset.
std::optional<EQPreset> eqpreset::matching(const EQ& value) {
    for (EQPreset p : all)
        if (eq(p) == value) return p;
    return std::nullopt;
}

double eqResponse(const EQ& eq, double frequency, double sampleRate) {
    // The frequency as an angle in radians per sample: 12000 Hz at a rate of 48000 gives pi/2. The
    // rate must not be zero.
    const double w = frequency * 2.0 * std::numbers::pi / sampleRate;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    double total = 0;
    for (EQBand band : eqband::all) {
        const Biquad f = Biquad::design(band, eq.value(band), sampleRate);
        const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
        // The section's transfer function on the unit circle, with the cosine terms as the real
        // part and the sine terms as the imaginary part. The sine terms really carry a minus sign,
        // which hypot makes irrelevant. The 1 in the denominator is the a0 already divided out.
        const double num = std::hypot(b0 + b1 * c1 + b2 * c2, b1 * s1 + b2 * s2);
        const double den = std::hypot(1 + a1 * c1 + a2 * c2, a1 * s1 + a2 * s2);
        // Sections in series multiply their magnitudes, so their decibels add. A section with b0 =
        // 1 and the rest 0 has a ratio of 1 and adds 0 dB.
        total += 20.0 * std::log10(num / den);
    }
    return total;
}

} // namespace mufflin
