#pragma once
// The three-band equaliser: the gains the user sets (EQ), its fixed bands (EQBand), the
// built-in presets (EQPreset), and the band filters the render runs (Biquad with its
// per-channel BiquadMemory). eqResponse gives the curve the settings window draws.
// Plain values; usable from any thread. Biquad::process runs on the IO thread.

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace mufflin {

enum class EQBand { bass = 0, mids = 1, treble = 2 };

namespace eqband {
inline constexpr std::array<EQBand, 3> all{EQBand::bass, EQBand::mids, EQBand::treble};
std::optional<EQBand> fromRaw(int raw);
QString label(EQBand band);
double frequency(EQBand band);
} // namespace eqband

struct EQ {
    double bass = 0;
    double mids = 0;
    double treble = 0;

    double value(EQBand band) const;
    bool operator==(const EQ&) const = default;

    QJsonObject toJson() const;
    // All three members must be numbers; anything else does not decode.
    static std::optional<EQ> fromJson(const QJsonValue& json);
};

enum class EQPreset { flat, moreBass, voice, bright, warm };

namespace eqpreset {
inline constexpr std::array<EQPreset, 5> all{EQPreset::flat, EQPreset::moreBass, EQPreset::voice,
                                             EQPreset::bright, EQPreset::warm};
QString rawValue(EQPreset preset);
std::optional<EQPreset> fromRaw(const QString& raw);
QString title(EQPreset preset);
EQ eq(EQPreset preset);
// The preset whose gains equal these exactly, or none.
std::optional<EQPreset> matching(const EQ& eq);
} // namespace eqpreset

// One normalised second-order section (coefficients already divided by a0).
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    static Biquad design(EQBand band, double gainDB, double sampleRate);
};

// The state of one section for one channel, most recent first.
struct BiquadMemory {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Direct form I. Runs on the IO thread: no allocation, no lock.
inline float filterSample(const Biquad& f, BiquadMemory& m, float x) {
    const float y = f.b0 * x + f.b1 * m.x1 + f.b2 * m.x2 - f.a1 * m.y1 - f.a2 * m.y2;
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = y;
    return y;
}

// The magnitude in dB of the three bands together at a frequency.
double eqResponse(const EQ& eq, double frequency, double sampleRate);

} // namespace mufflin
