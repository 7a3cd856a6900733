#pragma once
// OutputButtonPresenter: the round "output" button of an app row, a filled speaker while
// the app has a route of its own; its menu is the output picker, inline.
// Main thread.

#include "features/SoundModel.hpp"
#include "panel/RoundButtonPresenter.hpp"
#include "toolkit/MenuModel.hpp"

#include <QPointer>

class QQuickItem;

Q_MOC_INCLUDE("features/SoundModel.hpp")
Q_MOC_INCLUDE(<QQuickItem>)

namespace mufflin {

class SoundModel;
class VolumeController;

class OutputButtonPresenter : public RoundButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    // The volume model and its features; null in tests of the view alone.
    Q_PROPERTY(mufflin::SoundModel* sound READ sound WRITE setSound NOTIFY inputsChanged)
    Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY inputsChanged)
    // The display text of the app in the texts, usually its name.
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY inputsChanged)

public:
    // With a route, the name of its output.
    static Face faceFor(bool hasRoute);
    static Texts textsFor(const std::optional<QString>& routeName, const QString& target);

    explicit OutputButtonPresenter(QObject* parent = nullptr);

    SoundModel* sound() const { return sound_; }
    void setSound(SoundModel* sound);
    QString appID() const { return appID_; }
    void setAppID(const QString& id);
    QString target() const { return target_; }
    void setTarget(const QString& target);

    MenuModel menu() const;
    Q_INVOKABLE void popupBelow(QQuickItem* button);

signals:
    void inputsChanged();

private:
    void update();

    QPointer<SoundModel> sound_;
    QString appID_;
    QString target_;
};

} // namespace mufflin
