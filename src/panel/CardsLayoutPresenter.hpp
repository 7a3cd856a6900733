#pragma once
// CardsLayoutPresenter: the cards layout's lists and choices. It keeps three lists that the
// view animates, each through real inserts, removals and moves:
//   - outputCards: one row per output other than the default that some listed app plays
//     on, keyed by its device id; the item is {device, apps};
//   - appCards: one row per listed app (the pinned apps, then the playing ones), keyed by
//     app id; the item is the app's object (AppItem), which the card binds to;
//   - quietApps: the quiet apps, keyed by app id; the item is the app's object.
// The rows follow the volume model's app objects (AppListModel): a row stays while its app stays,
// so its delegate keeps its bindings, and moves when its app changes place.
// It also says whether any app is listed (else the "Nothing is playing" line shows), which
// card the first-run tips point at, and owns the quiet grid's opened app: a click on a
// quiet icon opens that app's card under the grid, a second click closes it; the id stays
// when the app leaves the quiet list (its card then shows nowhere under the grid) and opens
// again if the app comes back. The grid's per-row count is kept at 1 or more. Main thread.

#include "toolkit/KeyedListModel.hpp"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("model/AppItem.hpp")
Q_MOC_INCLUDE("features/SoundModel.hpp")

namespace mufflin {

class AppItem;
class AppListModel;
class SoundModel;

class CardsLayoutPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The volume model with its features; null in tests of the view alone.
    Q_PROPERTY(mufflin::SoundModel* sound READ sound WRITE setSound NOTIFY soundChanged)
    Q_PROPERTY(mufflin::KeyedListModel* outputCards READ outputCards CONSTANT)
    Q_PROPERTY(mufflin::KeyedListModel* appCards READ appCards CONSTANT)
    Q_PROPERTY(mufflin::KeyedListModel* quietApps READ quietApps CONSTANT)
    Q_PROPERTY(bool hasListedApps READ hasListedApps NOTIFY listsChanged)
    // The first listed app's id: its card carries the tips; empty when none is listed.
    Q_PROPERTY(QString tipTargetAppID READ tipTargetAppID NOTIFY listsChanged)
    Q_PROPERTY(int perRow READ perRow WRITE setPerRow NOTIFY perRowChanged)
    Q_PROPERTY(int quietCount READ quietCount NOTIFY listsChanged)
    Q_PROPERTY(int quietRowCount READ quietRowCount NOTIFY listsChanged)
    Q_PROPERTY(QString openQuietAppID READ openQuietAppID NOTIFY openQuietAppChanged)
    // The opened quiet app while it is among the quiet apps; null otherwise.
    Q_PROPERTY(mufflin::AppItem* openedQuietApp READ openedQuietApp NOTIFY openQuietAppChanged)

public:
    static constexpr int cardsPerRow = 7;

    // The start index of each row of `count` icons, `perRow` to a row (taken as at least 1).
    static QList<int> rowStarts(int count, int perRow);
    // The opened id after a click on `clicked`'s icon.
    static std::optional<QString> toggled(const std::optional<QString>& open, const QString& clicked);
    // The quiet icon's help text.
    Q_INVOKABLE static QString quietHelpText(const QString& name, bool isMuted);

    explicit CardsLayoutPresenter(QObject* parent = nullptr);

    SoundModel* sound() const;
    void setSound(SoundModel* sound);
    KeyedListModel* outputCards() { return &outputCards_; }
    KeyedListModel* appCards() { return &appCards_; }
    KeyedListModel* quietApps() { return &quietApps_; }
    bool hasListedApps() const { return appCards_.count() > 0; }
    QString tipTargetAppID() const { return hasListedApps() ? appCards_.rows().first().key : QString(); }
    int perRow() const { return perRow_; }
    void setPerRow(int perRow);
    int quietCount() const { return quietApps_.count(); }
    int quietRowCount() const { return int(rowStarts(quietCount(), perRow_).size()); }
    QString openQuietAppID() const { return openQuietAppID_.value_or(QString()); }
    AppItem* openedQuietApp() const;

    // A click on a quiet app's icon.
    Q_INVOKABLE void toggleQuietApp(const QString& appID);
    // Reads the model again.
    void refresh();

signals:
    void soundChanged();
    void listsChanged();
    void perRowChanged();
    void openQuietAppChanged();

private:
    QPointer<SoundModel> sound_;
    QPointer<AppListModel> apps_;
    QList<QMetaObject::Connection> connections_;
    KeyedListModel outputCards_;
    KeyedListModel appCards_;
    KeyedListModel quietApps_;
    int perRow_ = cardsPerRow;
    std::optional<QString> openQuietAppID_;
    QPointer<AppItem> openedQuietApp_;
};

} // namespace mufflin
