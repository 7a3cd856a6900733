#pragma once
// AppCardPresenter: what the card of one app (every pinned or playing app, and the quiet app
// opened from the grid) decides beyond its app object's own state: the folded cluster's
// summary, the first that holds of muted, in a call, Louder, equaliser, pinned; the
// percentage's effect hue; and the current output's boost amount and equaliser gains for
// its boost menu. A drag or a scroll changes the app's volume through its object (a level
// equal to the one drawn calls nothing). The card reads everything else from the app
// object, which stays when the app goes, so a card fading out shows its last state and
// calls nothing. Main thread.

#include "panel/CardPresenter.hpp"

#include <QPointer>

Q_MOC_INCLUDE("model/AppItem.hpp")

namespace mufflin {

class AppItem;

class AppCardPresenter : public CardPresenter {
    Q_OBJECT
    QML_ELEMENT

    // The app the card stands for.
    Q_PROPERTY(mufflin::AppItem* app READ app WRITE setApp NOTIFY inputsChanged)

public:
    struct Flags {
        bool isMuted = false;
        bool isInCall = false;
        bool isBoosted = false;
        bool isEQOn = false;
        bool isPinned = false;
        bool operator==(const Flags&) const = default;
    };
    static RowActions::Summary summaryFor(const Flags& flags);

    explicit AppCardPresenter(QObject* parent = nullptr) : CardPresenter(parent) {}

    AppItem* app() const;
    void setApp(AppItem* app);

    const Flags& flags() const { return flags_; }
    QString effectHue() const override;
    RowActions::Summary summary() const override;

    Q_INVOKABLE void trackMoved(float volume);
    Q_INVOKABLE void scrolled(float volume);

signals:
    void inputsChanged();

protected:
    bool reload() override;
    SoundSettings readSettings() const override;

private:
    QPointer<AppItem> app_;
    Flags flags_;
    // What else of the app the strip decides from.
    bool playing_ = false;
    float volume_ = 1;
};

} // namespace mufflin
