#pragma once
// The round "boost" button of a row and its menu, whose two items switch Louder and the
// equaliser on or off for the sound settings the row edits:
//   - BoostSwitches: what the row edits, by id: an app's own flags, the settings in force
//     (the current output's own, else the global ones; which is read when an item is
//     chosen), or one output's own settings. It is found again whenever it acts, so an
//     answer that comes late acts on what the id names then, or on nothing when it is gone.
//   - BoostMenuPresenter: the button's face (orange bolt while Louder is on, teal sliders
//     while only the equaliser is on), its texts, the two items ("Louder (+13%)", "EQ (More
//     bass)") and the bounce each time Louder goes on (not at first display), wherever the
//     change came from. Switching an item on passes through the one-time warning and then
//     sets the feature on (it never flips it, so a change made meanwhile is not undone);
//     switching off sets it off at once and never asks. Made by the rows' QML over the
//     engine's store (ViewServices), which keeps the warning's answer, or in C++ over a
//     store it is given.
// Main thread.

#include "audio/EQ.hpp"
#include "features/SoundModel.hpp"
#include "features/SoundSettings.hpp"
#include "model/VolumeController.hpp"
#include "panel/RoundButtonPresenter.hpp"
#include "toolkit/MenuModel.hpp"

#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>

#include <optional>

class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)
class QWindow;

namespace mufflin {

namespace platform {
class UserDefaults;
}

class BoostSwitches {
public:
    enum class Feature { louder, eq };
    // The feature's word in the warning: "boost" or "EQ".
    static QString word(Feature feature);

    BoostSwitches() = default;
    static BoostSwitches app(SoundModel& sound, const QString& appID);
    static BoostSwitches settingsInForce(SoundModel& sound);
    // An output card's: its own settings (made at the first switch); every app is applied
    // again afterwards.
    static BoostSwitches output(SoundModel& sound, const QString& deviceKey);

    // The same switches with the settings in force fixed to the target in force now.
    BoostSwitches atPress() const;
    // The feature's state now; none when what the switches name is gone.
    std::optional<bool> value(Feature feature) const;
    // Sets the feature when it is not already so; nothing when the target is gone.
    void set(Feature feature, bool on) const;

private:
    enum class Kind { none, app, sound };

    QPointer<SoundModel> sound_;
    Kind kind_ = Kind::none;
    QString appID_;
    std::optional<SoundTarget> target_; // none: the target in force when it acts
    bool reappliesAll_ = false;
};

class BoostMenuPresenter : public RoundButtonPresenter, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(bool isLouder READ isLouder WRITE setIsLouder NOTIFY inputsChanged)
    Q_PROPERTY(bool isEQOn READ isEQOn WRITE setIsEQOn NOTIFY inputsChanged)
    // A fraction: 0.1 is +10 %.
    Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY inputsChanged)
    // The equaliser gains in force: an EQ, or anything with bass, mids and treble.
    Q_PROPERTY(QVariant eq READ eqForViews WRITE setEQ NOTIFY inputsChanged)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY inputsChanged)
    // What the items switch: an app by id, an output by device key, else the settings in force.
    Q_PROPERTY(mufflin::SoundModel* sound READ sound WRITE setSound NOTIFY inputsChanged)
    Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY inputsChanged)
    Q_PROPERTY(QString outputKey READ outputKey WRITE setOutputKey NOTIFY inputsChanged)

    Q_PROPERTY(QString louderText READ louderText NOTIFY changed)
    Q_PROPERTY(QString eqText READ eqText NOTIFY changed)
    // Goes up by one each time Louder goes on after the first display.
    Q_PROPERTY(int bounce READ bounce NOTIFY bounceChanged)

public:
    using Feature = BoostSwitches::Feature;

    static Face faceFor(bool isLouder, bool isEQOn);
    // "Louder (+13%)": the amount in whole percent, halves away from zero.
    static QString louderTextFor(double amount);
    // "EQ (More bass)", or "EQ (Custom)" when no preset has exactly these gains.
    static QString eqTextFor(const EQ& eq);

    // Made by QML: the store comes with classBegin.
    explicit BoostMenuPresenter(QObject* parent = nullptr);
    // Over `store`, which outlives it.
    explicit BoostMenuPresenter(platform::UserDefaults& store, QObject* parent = nullptr);

    bool isLouder() const { return isLouder_; }
    void setIsLouder(bool louder);
    bool isEQOn() const { return isEQOn_; }
    void setIsEQOn(bool on);
    double amount() const { return amount_; }
    void setAmount(double amount);
    EQ eq() const { return eq_; }
    QVariant eqForViews() const { return QVariant::fromValue(eq_); }
    void setEQ(const QVariant& eq);
    void setEQ(const EQ& eq);
    QString target() const { return target_; }
    void setTarget(const QString& target);
    SoundModel* sound() const { return sound_; }
    void setSound(SoundModel* sound);
    QString appID() const { return appID_; }
    void setAppID(const QString& id);
    QString outputKey() const { return outputKey_; }
    void setOutputKey(const QString& key);
    // Set by a C++ owner in place of sound, appID and outputKey.
    void setSwitches(const BoostSwitches& switches);

    QString louderText() const { return louderTextFor(amount_); }
    QString eqText() const { return eqTextFor(eq_); }
    int bounce() const { return bounce_; }

    // The two items as the menu shows them now, over `over`, the window that opens it.
    MenuModel menu(QWindow* over = nullptr) const;
    // An item was switched to on (true) or off; the warning, if any, is modal to `over`.
    void switchFeature(Feature feature, bool on, QWindow* over = nullptr) const {
        switchFeature(*store_, switches(), feature, on, over);
    }
    static void switchFeature(platform::UserDefaults& store, const BoostSwitches& switches, Feature feature,
                              bool on, QWindow* over);
    // Opens the menu under the item that shows the button.
    Q_INVOKABLE void popupBelow(QQuickItem* button);

    // The first display is over: from now on Louder going on bounces.
    void classBegin() override;
    void componentComplete() override { shown_ = true; }

signals:
    void inputsChanged();
    void bounceChanged();

private:
    void update();
    BoostSwitches switches() const;

    platform::UserDefaults* store_ = nullptr;
    bool isLouder_ = false;
    bool isEQOn_ = false;
    double amount_ = 0.1;
    EQ eq_;
    QString target_;
    QPointer<SoundModel> sound_;
    QString appID_;
    QString outputKey_;
    std::optional<BoostSwitches> switches_;
    int bounce_ = 0;
    bool shown_ = false;
};

} // namespace mufflin
