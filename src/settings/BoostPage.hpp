#pragma once
// BoostPage: the Boost page's decisions for the sound target the settings view has chosen:
// "Louder for all apps" behind the boost warning, the amount with its figure in decibels,
// and "Learn more". Changes go to OutputProfiles at once (an output that follows the global
// settings gets its own copy first). Made by the page's view with the settings presenter;
// main thread.

#include "features/SoundSettings.hpp"

#include "settings/SettingsPresenter.hpp"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class OutputProfiles;

class BoostPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BoostPagePresenter)

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    Q_PROPERTY(bool isLouder READ isLouder NOTIFY changed)
    Q_PROPERTY(double amount READ amount NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY changed)

public:
    static constexpr double minAmount = 0.05, maxAmount = 1.0;

    explicit BoostPage(QObject* parent = nullptr);

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);

    SoundSettings settings() const;
    bool isLouder() const { return settings().isLouder; }
    double amount() const { return settings().boostAmount; }
    QString detail() const { return decibelText(amount()); }
    bool isAsking() const { return asking_; }

    // On asks the boost warning first ("boost"); off writes at once.
    Q_INVOKABLE void setLouder(bool on);
    // Within +5 % and +100 %.
    Q_INVOKABLE void setAmount(double amount);
    Q_INVOKABLE void learnMore();

    // 40 × log10(1 + amount) as "+1.7 dB"; an amount that gives no number reads "+0.0 dB".
    static QString decibelText(double amount);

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
