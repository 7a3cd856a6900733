#pragma once
// OutputButtonPresenter: the round "output" button of an app row, a filled speaker while
// the app has a route of its own; its menu is the output picker, inline, built from the
// model when it opens.
// Main thread.

#include "panel/RoundButtonPresenter.hpp"
#include "toolkit/MenuModel.hpp"

#include <QPointer>

class QQuickItem;

Q_MOC_INCLUDE("model/AppItem.hpp")
Q_MOC_INCLUDE("model/VolumeController.hpp")
Q_MOC_INCLUDE(<QQuickItem>)

namespace mufflin {

class AppItem;
class VolumeController;

class OutputButtonPresenter : public RoundButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(mufflin::VolumeController* controller READ controller WRITE setController NOTIFY inputsChanged)
    Q_PROPERTY(mufflin::AppItem* app READ app WRITE setApp NOTIFY inputsChanged)
    // The display text of the app in the texts, usually its name.
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY inputsChanged)

public:
    // With a route, the name of its output.
    static Face faceFor(bool hasRoute);
    static Texts textsFor(const std::optional<QString>& routeName, const QString& target);

    explicit OutputButtonPresenter(QObject* parent = nullptr);

    VolumeController* controller() const;
    void setController(VolumeController* controller);
    AppItem* app() const;
    void setApp(AppItem* app);
    QString target() const { return target_; }
    void setTarget(const QString& target);

    MenuModel menu() const;
    Q_INVOKABLE void popupBelow(QQuickItem* button);

signals:
    void inputsChanged();

private:
    void update();

    QPointer<VolumeController> controller_;
    QPointer<AppItem> app_;
    QString target_;
};

} // namespace mufflin
