#pragma once
// SystemCardPresenter: the first card of the panel, the system's output: the default output's
// volume and mute, the boost and equaliser of the sound settings in force, and the one
// status line that says what holds the volume now, the first that holds of:
//   1. "Fixed by this output" (its volume cannot be set),
//   2. "Kept muted by something else" (the mute is held),
//   3. "Others turned down for <app>" during a call (with a shorter form when that does
//      not fit),
//   4. "Turned down after a break" (the quiet break lowered it),
//   5. the effects summary ("Louder +25% · EQ Voice").
// A drag or scroll sets the default output's volume with unmute; the mute button mutes or
// unmutes it, and an unmute starts the check for a mute held by something else. Main thread.

#include "panel/CardPresenter.hpp"

#include <optional>

namespace mufflin {

class SystemCardPresenter : public CardPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(float volume READ volume NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool isSettable READ isSettable NOTIFY changed)
    Q_PROPERTY(bool isMutable READ isMutable NOTIFY changed)
    Q_PROPERTY(mufflin::SystemCardPresenter::Status status READ status NOTIFY changed)
    // The status line's text (empty: no line), its shorter form where it has one, its help
    // text, and its symbol with the symbol's palette hue.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusShortText READ statusShortText NOTIFY changed)
    Q_PROPERTY(QString statusHelp READ statusHelp NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QString statusHue READ statusHue NOTIFY changed)

public:
    enum class Status { none, fixed, held, call, lowered, effects };
    Q_ENUM(Status)

    struct Inputs {
        bool isSettable = true;
        bool isMuteHeld = false;
        std::optional<QString> callAppName;
        std::optional<float> loweredTo;
        std::optional<QString> effectsSummary;
    };
    struct Line {
        Status status = Status::none;
        QString text;
        QString shortText;
        QString help;
        QString symbol;
        QString hue;
        bool operator==(const Line&) const = default;
    };
    static Line statusLine(const Inputs& inputs);

    explicit SystemCardPresenter(QObject* parent = nullptr) : CardPresenter(parent) {}

    float volume() const { return volume_; }
    bool isMuted() const { return muted_; }
    bool isSettable() const { return settable_; }
    bool isMutable() const { return mutable_; }
    Status status() const { return line_.status; }
    QString statusText() const { return line_.text; }
    QString statusShortText() const { return line_.shortText; }
    QString statusHelp() const { return line_.help; }
    QString statusSymbol() const { return line_.symbol; }
    QString statusHue() const { return line_.hue; }
    QString effectHue() const override;
    RowActions::Summary summary() const override;

    // The track reported a level.
    Q_INVOKABLE void trackMoved(float volume);
    // A scroll over the card gave a level.
    Q_INVOKABLE void scrolled(float volume);
    Q_INVOKABLE void pressMute();

protected:
    bool reload() override;
    SoundSettings readSettings() const override;

private:
    void setVolume(float volume);

    float volume_ = 0;
    bool muted_ = false;
    bool settable_ = false;
    bool mutable_ = false;
    Line line_;
};

} // namespace mufflin
