#pragma once
// OutputCardPresenter: the card of an output other than the default one while some listed
// app plays there: its badge (pink, or the muted colour while muted), its name (the data
// source's where it has one), which apps play there ("For Music and Browser"), its own
// volume and mute, and the boost and equaliser of its sound settings (its own when it has
// them, else the global ones; the boost button always switches its own). An output whose
// volume cannot be read is "Fixed by this output": drawn at 100 %, its track disabled and
// scrolling over it does nothing. Main thread.

#include "audio/OutputDevice.hpp"
#include "model/AppRecords.hpp"
#include "panel/CardPresenter.hpp"
#include "platform/OutsideText.hpp"

#include <QColor>
#include <QPointer>

namespace mufflin {

class Look;

class OutputCardPresenter : public CardPresenter {
    Q_OBJECT
    QML_ELEMENT

    // An OutputDevice, and the listed apps that play on it (a list of AudioApp).
    Q_PROPERTY(QVariant device READ deviceForViews WRITE setDevice NOTIFY inputsChanged)
    Q_PROPERTY(QVariant apps READ appsForViews WRITE setApps NOTIFY inputsChanged)
    // The look whose accent and light or dark values colour the badge.
    Q_PROPERTY(mufflin::Look* look READ look WRITE setLook NOTIFY inputsChanged)

    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString deviceKey READ deviceKey NOTIFY changed)
    Q_PROPERTY(QString boostTarget READ boostTarget NOTIFY changed)
    Q_PROPERTY(float volume READ volume NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY changed)
    Q_PROPERTY(bool canMute READ canMute NOTIFY changed)
    Q_PROPERTY(QColor badgeColor READ badgeColor NOTIFY changed)

public:
    // "For A", "For A and B", "For A, B and C" in the locale's words.
    static QString forText(const QStringList& appNames);

    explicit OutputCardPresenter(QObject* parent = nullptr) : CardPresenter(parent) {}

    const OutputDevice& device() const { return device_; }
    QVariant deviceForViews() const { return QVariant::fromValue(device_); }
    void setDevice(const QVariant& device);
    void setDevice(const OutputDevice& device);
    QVariant appsForViews() const { return QVariant::fromValue(apps_); }
    void setApps(const QVariant& apps);
    void setApps(const QList<AudioApp>& apps);
    Look* look() const { return look_; }
    void setLook(Look* look);

    QString displayName() const { return device_.displayName(); }
    QString symbolName() const { return device_.symbolName(); }
    QString statusText() const;
    // The key its own settings are stored under.
    QString deviceKey() const { return device_.key(); }
    QString boostTarget() const {
        return QStringLiteral("everything on ") + platform::shownName(displayName());
    }
    float volume() const { return volume_; }
    bool isMuted() const { return muted_; }
    bool isUnavailable() const { return unavailable_; }
    bool canMute() const { return canMute_; }
    QColor badgeColor() const;
    QString effectHue() const override;
    RowActions::Summary summary() const override;

    Q_INVOKABLE void trackMoved(float volume);
    Q_INVOKABLE void scrolled(float volume);
    Q_INVOKABLE void pressMute();

signals:
    void inputsChanged();

protected:
    bool reload() override;
    SoundSettings readSettings() const override;

private:
    void setVolume(float volume);

    OutputDevice device_;
    QList<AudioApp> apps_;
    QPointer<Look> look_;
    QMetaObject::Connection lookConnection_;
    float volume_ = 1;
    bool muted_ = false;
    bool unavailable_ = true;
    bool canMute_ = false;
};

} // namespace mufflin
