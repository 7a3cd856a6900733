#pragma once
// PanelVisibility: whether the panel shows. Written only by the tray icon's presentation
// (true when the panel is shown or previewed, false when it closes); read by the panel's
// views, which may pause what nobody sees. One shared instance, made on first use; in QML
// the singleton PanelVisibility is that instance. isOpenChanged fires only on a change.
// Main thread.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace mufflin {

class PanelVisibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    static PanelVisibility& shared();
    static PanelVisibility* create(QQmlEngine*, QJSEngine*);

    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);

signals:
    void isOpenChanged();

private:
    PanelVisibility() = default;
    bool isOpen_ = false;
};

} // namespace mufflin
