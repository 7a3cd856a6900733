#pragma once
// AppItem: one listed app as an object views bind to: its name, icon (by pid), whether it
// plays or uses the microphone, its group in the panel, its level in force (volume, mute,
// Louder, equaliser), its pin and saved placement, the output it plays on when it has one of
// its own, and whether it is in a call or ignored for calls. Each property notifies only when
// it changes. Its actions are the volume model's entry points for this app, and a change
// through them updates this object alone.
//
// Made and kept by AppListModel, one per app id: the same object stands for the app while it is
// listed, and again when it comes back, so a delegate keeps its bindings across refreshes.
// An app that is no longer listed keeps its last state and its actions do nothing, so a
// card fading out shows what it showed. Main thread.

#include "model/AppRecords.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

Q_MOC_INCLUDE("model/VolumeController.hpp")

namespace mufflin {

class VolumeController;

class AppItem : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    // The icon is the running process's.
    Q_PROPERTY(qint32 pid READ pid NOTIFY pidChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isUsingInput READ isUsingInput NOTIFY isUsingInputChanged)
    Q_PROPERTY(bool isListed READ isListed NOTIFY isListedChanged)
    Q_PROPERTY(mufflin::AppItem::Group group READ group NOTIFY groupChanged)
    Q_PROPERTY(float volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged)
    Q_PROPERTY(bool isBoosted READ isBoosted NOTIFY isBoostedChanged)
    Q_PROPERTY(bool isEQOn READ isEQOn NOTIFY isEQOnChanged)
    Q_PROPERTY(bool isPinned READ isPinned NOTIFY isPinnedChanged)
    // The saved placement's raw value: "automatic", "pinned", "quiet" or "hidden".
    Q_PROPERTY(QString placement READ placementRawValue NOTIFY placementChanged)
    // Whether it has an output of its own (a route), and that output's name; empty while it
    // follows the default output.
    Q_PROPERTY(bool hasRoute READ hasRoute NOTIFY routeChanged)
    Q_PROPERTY(QString routeName READ routeName NOTIFY routeChanged)
    Q_PROPERTY(bool isInCall READ isInCall NOTIFY isInCallChanged)
    Q_PROPERTY(bool ignoresCalls READ ignoresCalls NOTIFY ignoresCallsChanged)

public:
    // The panel's four groups, in the order the panel lists them.
    enum class Group { Pinned, Playing, Quiet, Hidden };
    Q_ENUM(Group)

    // What the model says of the app at one refresh.
    struct State {
        AudioApp app;
        Group group = Group::Playing;
        AppVolume level;
        bool isPinned = false;
        std::optional<QString> routeName;
        bool isInCall = false;
        bool ignoresCalls = false;
    };

    AppItem(VolumeController& controller, const QString& id, QObject* parent = nullptr);

    QString id() const { return id_; }
    // The record as the model listed it last.
    const AudioApp& app() const { return state_.app; }
    QString name() const { return state_.app.name; }
    qint32 pid() const { return state_.app.pid; }
    bool isPlaying() const { return state_.app.isPlaying; }
    bool isUsingInput() const { return state_.app.isUsingInput; }
    bool isListed() const { return listed_; }
    Group group() const { return state_.group; }
    const AppVolume& level() const { return state_.level; }
    float volume() const { return state_.level.volume; }
    bool isMuted() const { return state_.level.isMuted; }
    bool isBoosted() const { return state_.level.isBoosted; }
    bool isEQOn() const { return state_.level.isEQOn; }
    bool isPinned() const { return state_.isPinned; }
    PanelPlacement placement() const { return state_.level.placement; }
    QString placementRawValue() const { return state_.level.placementRawValue(); }
    bool hasRoute() const { return state_.routeName.has_value(); }
    QString routeName() const { return state_.routeName.value_or(QString()); }
    bool isInCall() const { return state_.isInCall; }
    bool ignoresCalls() const { return state_.ignoresCalls; }

    // The list's writes: a new state, told property by property where it differs, and
    // whether the app is listed.
    void update(const State& state);
    void setListed(bool listed);

    // Each notes the first change of an app, as every change by hand does.
    Q_INVOKABLE void setVolume(float volume);
    Q_INVOKABLE void toggleMute();
    // Pins it to the top, or unpins it back to automatic placement.
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void toggleBoost();
    Q_INVOKABLE void toggleEQ();
    Q_INVOKABLE void setIgnoresCalls(bool ignores);

signals:
    void nameChanged();
    void pidChanged();
    void isPlayingChanged();
    void isUsingInputChanged();
    void isListedChanged();
    void groupChanged();
    void volumeChanged();
    void isMutedChanged();
    void isBoostedChanged();
    void isEQOnChanged();
    void isPinnedChanged();
    void placementChanged();
    void routeChanged();
    void isInCallChanged();
    void ignoresCallsChanged();
    // After an update that changed anything above.
    void changed();

private:
    // The controller while the app is listed and the controller lives.
    VolumeController* acting() const;

    QPointer<VolumeController> controller_;
    QString id_;
    State state_;
    bool listed_ = false;
};

} // namespace mufflin
