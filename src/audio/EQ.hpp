#pragma once
// The three-band equaliser: the gains the user sets (EQ), its fixed bands (EQBand), the
// built-in presets (EQPreset), and the band filters the render runs (Biquad, with the
// per-channel BiquadMemory of RenderState). eqResponse gives the curve the settings window
// draws. Plain values; usable from any thread. Biquad::design also runs on the IO thread,
// so it lives with the real-time code (ProcessTapRender.cpp).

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
    Q_GADGET
    Q_PROPERTY(double bass MEMBER bass CONSTANT)
    Q_PROPERTY(double mids MEMBER mids CONSTANT)
    Q_PROPERTY(double treble MEMBER treble CONSTANT)

public:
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

    // The section of one band at a gain: a low shelf at 120 Hz, a peak at 1 kHz, a high
    // shelf at 8 kHz (at most 0.45 of the rate). Runs on the IO thread too: pure arithmetic.
    static Biquad design(EQBand band, double gainDB, double sampleRate) noexcept;
};

// The state of one section for one channel, most recent first.
struct BiquadMemory {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// The magnitude in dB of the three bands together at a frequency.
double eqResponse(const EQ& eq, double frequency, double sampleRate);

} // namespace mufflin
