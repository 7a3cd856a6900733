#pragma once
// SettingsMenu: a native pop-up menu for the settings pages (pickers, "More" menus, the Add
// App menu), so it is never clipped to the window. A page hands it entries made by its
// presenter, each a map of:
//   title (text, shown as it stands: an "&" stays an "&"), enabled (default true),
//   checked (a tick; absent: not checkable), separator (a divider), header (a section
//   title that cannot be chosen).
// popup() opens it under an item without blocking; choosing an entry emits triggered with
// the entry's index. Main thread.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QMenu;
class QQuickItem;

namespace mufflin {

class SettingsMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList entries READ entries WRITE setEntries NOTIFY entriesChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    explicit SettingsMenu(QObject* parent = nullptr);
    ~SettingsMenu() override;

    const QVariantList& entries() const { return entries_; }
    void setEntries(const QVariantList& entries);
    bool isOpen() const;

    // Under the item, its leading edges lined up; nothing when the item has no window.
    Q_INVOKABLE void popup(QQuickItem* anchor);

    // The menu's title for an entry's text: "&" doubled, so it is never a mnemonic.
    static QString menuTitle(const QString& text);
    // The entry that draws a divider.
    static QVariantMap divider();

signals:
    void entriesChanged();
    void isOpenChanged();
    void triggered(int index);

private:
    QVariantList entries_;
    QPointer<QMenu> menu_;
};

} // namespace mufflin
