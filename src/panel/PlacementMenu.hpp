#pragma once
// PlacementMenu: the menu of an app in the panel (a secondary click on its card or strip,
// or a quiet app's pull-down): pin it to the top, keep it in the quiet apps or move it up
// while it plays, hide it from the panel, the output it plays on, whether it is ignored
// during calls (only while ducking during calls is on), and where to change all this
// later. The menu is built from the model and the stored settings when it opens; each item
// finds the controller and the app again by id when chosen. Made by the rows' QML over the
// engine's store (ViewServices). Main thread.

#include "toolkit/MenuModel.hpp"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)

Q_MOC_INCLUDE("model/VolumeController.hpp")

namespace mufflin {

class VolumeController;

namespace platform {
class UserDefaults;
}

class PlacementMenu : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(mufflin::VolumeController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY changed)
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY changed)

public:
    // The items for an app, as the model and the stored settings stand now.
    static MenuModel items(VolumeController& controller, const platform::UserDefaults& store,
                           const QString& appID, const QString& appName);

    explicit PlacementMenu(QObject* parent = nullptr) : QObject(parent) {}

    void classBegin() override;
    void componentComplete() override {}

    VolumeController* controller() const;
    void setController(VolumeController* controller);
    QString appID() const { return appID_; }
    void setAppID(const QString& id);
    QString appName() const { return appName_; }
    void setAppName(const QString& name);

    MenuModel menu() const;
    // Opens the menu at a point of an item (where the secondary click was).
    Q_INVOKABLE void popupAt(QQuickItem* item, QPointF position);

signals:
    void changed();

private:
    const platform::UserDefaults* store_ = nullptr;
    QPointer<VolumeController> controller_;
    QString appID_;
    QString appName_;
};

} // namespace mufflin
