#pragma once
// EQPage: the EQ page's decisions for the sound target the settings view has chosen: the
// preset chips (the chip whose gains match exactly, else "Custom"), the three band rows,
// the switch "EQ for all apps" behind the boost warning, and the values the curve draws.
// Every change goes to OutputProfiles at once for the chosen target; an output that
// follows the global settings gets its own copy first, and the global settings stay.
// Made by the page's view with the settings presenter; main thread.

#include "audio/EQ.hpp"
#include "features/SoundSettings.hpp"

#include "settings/PageRecords.hpp"
#include "settings/SettingsPresenter.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class OutputProfiles;

class EQPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EQPagePresenter)

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    Q_PROPERTY(bool isEQOn READ isEQOn NOTIFY changed)
    // The stored gains as the sliders and the curve show them: within ±12 dB, a gain that
    // is not a finite number as 0.
    Q_PROPERTY(double bass READ bass NOTIFY changed)
    Q_PROPERTY(double mids READ mids NOTIFY changed)
    Q_PROPERTY(double treble READ treble NOTIFY changed)
    // In chip order.
    Q_PROPERTY(QList<mufflin::EQPresetChip> presets READ presets NOTIFY changed)
    Q_PROPERTY(bool showsCustom READ showsCustom NOTIFY changed)
    // Bass, mids and treble: "Bass", "120 Hz".
    Q_PROPERTY(QList<mufflin::EQBandRow> bands READ bands CONSTANT)
    Q_PROPERTY(QString curveLabel READ curveLabel NOTIFY changed)
    // Whether the page's switch waits for the boost warning's answer.
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY changed)

public:
    static constexpr double minGain = -12, maxGain = 12;

    explicit EQPage(QObject* parent = nullptr);

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);

    SoundSettings settings() const;
    bool isEQOn() const { return settings().isEQOn; }
    EQ shownGains() const;
    double bass() const { return shownGains().bass; }
    double mids() const { return shownGains().mids; }
    double treble() const { return shownGains().treble; }
    QList<EQPresetChip> presets() const;
    bool showsCustom() const;
    QString curveLabel() const;
    bool isAsking() const { return asking_; }

    // Only the gains change: the switch stays as it is and nothing is asked.
    Q_INVOKABLE void choosePreset(const QString& name);
    // 0 bass, 1 mids, 2 treble; the value as the slider gives it (clamped to ±12 dB).
    Q_INVOKABLE void setBand(int band, double gain);
    // On asks the boost warning first ("EQ"); off writes at once.
    Q_INVOKABLE void setEQOn(bool on);

    static QList<EQBandRow> bands();
    // "Bass", "Mids", "Treble".
    static QString bandName(EQBand band);

signals:
    void presenterChanged();
    void changed();

private:
    OutputProfiles* profiles() const;
    SoundTarget target() const;

    QPointer<SettingsPresenter> presenter_;
    bool asking_ = false;
};

} // namespace mufflin
