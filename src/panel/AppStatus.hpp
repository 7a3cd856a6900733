#pragma once
// AppStatusPresenter: the one-line status under an app's name: "Muted" (in the muted
// colour, which the bubblegum accent turns red), else a waveform and "Playing", else "Not
// playing"; then "· Boosted" while Louder or the equaliser is on, and "· " with the name
// of the output the app plays on when it has one of its own. The waveform moves only while
// the panel shows (its owner says so). AppStatus.qml draws it on one line, cutting the
// output's name short. Main thread.
//
// The waveform moves with the shared WaveformPulse, which this presenter holds only while
// it shows a moving waveform: a closed panel or a silent app costs no frames.

#include "toolkit/Look.hpp"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class AppStatusPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setIsPlaying NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted WRITE setIsMuted NOTIFY changed)
    Q_PROPERTY(bool isBoosted READ isBoosted WRITE setIsBoosted NOTIFY changed)
    // The name of the app's own output; empty when it follows the default output.
    Q_PROPERTY(QString output READ output WRITE setOutput NOTIFY changed)
    Q_PROPERTY(mufflin::Look* look READ look WRITE setLook NOTIFY changed)
    // Whether the waveform may move: the panel shows.
    Q_PROPERTY(bool animating READ animating WRITE setAnimating NOTIFY changed)

    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(QColor stateColor READ stateColor NOTIFY changed)
    Q_PROPERTY(bool showsWaveform READ showsWaveform NOTIFY changed)
    Q_PROPERTY(QColor waveformColor READ waveformColor NOTIFY changed)
    // The level the waveform lights its bars to; -1 (all lit) while it stands still.
    Q_PROPERTY(double waveformLevel READ waveformLevel NOTIFY waveformLevelChanged)
    Q_PROPERTY(QString boostedText READ boostedText NOTIFY changed)
    Q_PROPERTY(QString outputText READ outputText NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)

public:
    explicit AppStatusPresenter(QObject* parent = nullptr) : QObject(parent) {}
    ~AppStatusPresenter() override;

    bool isPlaying() const { return isPlaying_; }
    void setIsPlaying(bool playing);
    bool isMuted() const { return isMuted_; }
    void setIsMuted(bool muted);
    bool isBoosted() const { return isBoosted_; }
    void setIsBoosted(bool boosted);
    QString output() const { return output_; }
    void setOutput(const QString& output);
    Look* look() const { return look_; }
    void setLook(Look* look);
    bool animating() const { return animating_; }
    void setAnimating(bool animating);

    QString stateText() const;
    QColor stateColor() const;
    bool showsWaveform() const { return !isMuted_ && isPlaying_; }
    QColor waveformColor() const { return look_ ? look_->accentColor() : QColor(); }
    bool movesWaveform() const { return animating_ && showsWaveform(); }
    double waveformLevel() const;
    QString boostedText() const;
    QString outputText() const;
    QColor textColor() const { return look_ ? look_->secondary() : QColor(); }

signals:
    void changed();
    void waveformLevelChanged();

private:
    template <class T> void assign(T& field, const T& value);
    void followPulse();

    bool isPlaying_ = false;
    bool isMuted_ = false;
    bool isBoosted_ = false;
    bool animating_ = false;
    QString output_;
    QPointer<Look> look_;
    bool holdsPulse_ = false;
};

} // namespace mufflin
