#pragma once
// CardPresenter: what the system, output and app cards of the panel share: the volume
// model they read and write (the controller with the presets, output profiles and quiet
// break, as the tray hands it to the panel), one `changed` signal for everything a card
// shows (every observed change of the model that may touch the card recomputes it; the view
// is told only when something differs), the percentage's effect hue, the folded cluster's
// summary of an output's row, and the level handlers' common rule: a level equal to the one
// drawn calls nothing; any other plays the detent tick and then writes the model. Main
// thread.

#include "audio/EQ.hpp"
#include "features/SoundSettings.hpp"
#include "panel/ActionCluster.hpp"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

Q_MOC_INCLUDE("features/SoundModel.hpp")

namespace mufflin {

class SoundModel;
class VolumeController;

namespace cards {
// The palette hue of a level's percentage: orange while Louder is on, else teal while the
// equaliser is on, else none (the plain secondary colour).
QString effectHue(bool isLouder, bool isEQOn);
// The folded cluster of a row that stands for an output (the system's or another's).
RowActions::Summary outputSummary(bool isMuted, bool isLouder, bool isEQOn);
// A level change from a track or a scroll: nothing when v is the level drawn; else the
// detent tick, then `write`. True when it wrote.
bool changeLevel(float drawn, float v, const std::function<void(float)>& write);
} // namespace cards

class CardPresenter : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    // The volume model with its features; null in tests of the view alone.
    Q_PROPERTY(mufflin::SoundModel* sound READ sound WRITE setSound NOTIFY soundChanged)
    Q_PROPERTY(QString effectHue READ effectHue NOTIFY changed)
    Q_PROPERTY(mufflin::RowActions::Summary summary READ summary NOTIFY changed)
    // The sound settings the card's boost button shows.
    Q_PROPERTY(bool isLouder READ isLouder NOTIFY changed)
    Q_PROPERTY(bool isEQOn READ isEQOn NOTIFY changed)
    Q_PROPERTY(double boostAmount READ boostAmount NOTIFY changed)
    Q_PROPERTY(QVariant eq READ eqForViews NOTIFY changed)

public:
    explicit CardPresenter(QObject* parent = nullptr) : QObject(parent) {}

    SoundModel* sound() const;
    void setSound(SoundModel* sound);
    // The sound model's controller; null without one.
    VolumeController* controller() const;

    virtual QString effectHue() const = 0;
    virtual RowActions::Summary summary() const = 0;
    const SoundSettings& settings() const { return settings_; }
    bool isLouder() const { return settings_.isLouder; }
    bool isEQOn() const { return settings_.isEQOn; }
    double boostAmount() const { return settings_.boostAmount; }
    QVariant eqForViews() const { return QVariant::fromValue(settings_.eq); }

signals:
    void soundChanged();
    void changed();

public:
    // Reads the model again; tells the view when anything it shows differs.
    void refresh();

protected:
    // Reads the card's own state from the model (which may be null); true when it
    // differs from what was shown.
    virtual bool reload() = 0;
    // The sound settings the card shows; the defaults without a model.
    virtual SoundSettings readSettings() const = 0;
    // Keeps a field and says whether it changed.
    template <class T> static bool keep(T& field, const T& value) {
        if (field == value) return false;
        field = value;
        return true;
    }

private:
    void observe();

    QPointer<SoundModel> sound_;
    QList<QMetaObject::Connection> connections_;
    SoundSettings settings_;
};

} // namespace mufflin
