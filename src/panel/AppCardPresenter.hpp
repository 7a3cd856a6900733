#pragma once
// AppCardPresenter: the card of one app (every pinned or playing app, and the quiet app
// opened from the grid): its level in force (volume, mute, Louder, equaliser), whether it is
// pinned or in a call, the output it plays on when it has one of its own, the current
// output's boost amount and equaliser gains for its boost menu, and the folded cluster's
// summary, the first that holds of muted, in a call, Louder, equaliser, pinned. A drag or a
// scroll changes its volume through the model (a level equal to the one drawn calls
// nothing); the mute and pin buttons call the model's operations. It finds the app again by
// id at every change, so a card that outlives its app (a removal fading out) shows its last
// state and calls nothing. Main thread.

#include "model/AppRecords.hpp"
#include "panel/CardPresenter.hpp"

namespace mufflin {

class AppCardPresenter : public CardPresenter {
    Q_OBJECT
    QML_ELEMENT

    // The AudioApp the card stands for.
    Q_PROPERTY(QVariant app READ appForViews WRITE setApp NOTIFY inputsChanged)

    Q_PROPERTY(QString appID READ appID NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(float volume READ volume NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool isBoosted READ isBoosted NOTIFY changed)
    Q_PROPERTY(bool isAppEQOn READ isAppEQOn NOTIFY changed)
    Q_PROPERTY(bool isPinned READ isPinned NOTIFY changed)
    Q_PROPERTY(bool isInCall READ isInCall NOTIFY changed)
    // The name of its own output; empty while it follows the default output.
    Q_PROPERTY(QString routeName READ routeName NOTIFY changed)

public:
    struct Flags {
        bool isMuted = false;
        bool isInCall = false;
        bool isBoosted = false;
        bool isEQOn = false;
        bool isPinned = false;
    };
    static RowActions::Summary summaryFor(const Flags& flags);

    explicit AppCardPresenter(QObject* parent = nullptr) : CardPresenter(parent) {}

    const AudioApp& app() const { return app_; }
    QVariant appForViews() const { return QVariant::fromValue(app_); }
    void setApp(const QVariant& app);
    void setApp(const AudioApp& app);

    QString appID() const { return app_.id; }
    QString name() const { return app_.name; }
    float volume() const { return level_.volume; }
    bool isMuted() const { return level_.isMuted; }
    bool isBoosted() const { return level_.isBoosted; }
    bool isAppEQOn() const { return level_.isEQOn; }
    bool isPinned() const { return pinned_; }
    bool isInCall() const { return inCall_; }
    QString routeName() const { return routeName_; }
    QString effectHue() const override;
    RowActions::Summary summary() const override;

    Q_INVOKABLE void trackMoved(float volume);
    Q_INVOKABLE void scrolled(float volume);
    Q_INVOKABLE void pressMute();
    Q_INVOKABLE void pressPin();

signals:
    void inputsChanged();

protected:
    bool reload() override;
    SoundSettings readSettings() const override;

private:
    void changeVolume(float volume);

    AudioApp app_;
    AppVolume level_;
    bool pinned_ = false;
    bool inCall_ = false;
    QString routeName_;
};

} // namespace mufflin
