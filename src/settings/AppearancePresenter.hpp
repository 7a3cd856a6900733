#pragma once
// AppearancePresenter: what the Appearance page shows as chosen and what its tiles do.
// The theme in force reads through the shared reader (absent or unknown: dark; a stored
// "liquidGlass", left by an older panel background, shows as auto, so that tile is never
// chosen); the accent, the panel layout and the tray icon read their stored raw values
// (graphite, cards and the wave when absent or unknown). Every choice is written at once;
// the page, the window's look, the panel and the tray icon follow the store's change.
//
// Choosing the marshmallow theme, which brings its own panel background, asks the status
// item to show the panel as a live preview (Preferences::panelPreview with true); the page
// going away (it is made anew each time the page is selected) ends the preview with false.
// There is no glass here, so neither the glass theme nor the panel backgrounds are offered.
//
// Made by the page's view over the engine's store (ViewServices), or in C++ over a store it
// is given; main thread.

#include "model/Preferences.hpp"
#include "settings/PageRecords.hpp"
#include "toolkit/Accent.hpp"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

namespace platform {
class UserDefaults;
}

class AppearancePresenter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The tiles, in the order they are shown.
    Q_PROPERTY(QList<mufflin::ChoiceTile> themes READ themes CONSTANT)
    Q_PROPERTY(QList<mufflin::ChoiceTile> accents READ accents CONSTANT)
    Q_PROPERTY(QList<mufflin::ChoiceTile> layouts READ layouts CONSTANT)
    Q_PROPERTY(QList<mufflin::ChoiceTile> trayIconStyles READ trayIconStyles CONSTANT)

    // What shows as chosen, by raw value.
    Q_PROPERTY(QString theme READ theme NOTIFY changed)
    Q_PROPERTY(QString themeText READ themeText NOTIFY changed)
    Q_PROPERTY(QString accent READ accent NOTIFY changed)
    Q_PROPERTY(QString layout READ layout NOTIFY changed)
    Q_PROPERTY(QString trayIconStyle READ trayIconStyle NOTIFY changed)

public:
    // Made by QML: the store comes with classBegin.
    explicit AppearancePresenter(QObject* parent = nullptr) : QObject(parent) {}
    // Over `store`, which outlives it.
    explicit AppearancePresenter(platform::UserDefaults& store, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}
    // Ends a panel preview the page started.
    ~AppearancePresenter() override;

    static QList<ChoiceTile> themes();
    static QList<ChoiceTile> accents();
    static QList<ChoiceTile> layouts();
    static QList<ChoiceTile> trayIconStyles();
    static QString title(AppTheme theme);
    static QString title(Accent accent);
    static QString title(PopoverLayout layout);
    static QString title(TrayIconStyle icon);
    // The line under the theme tiles for the theme in force.
    static QString explanation(AppTheme theme);

    QString theme() const { return apptheme::rawValue(theme_); }
    QString themeText() const { return explanation(theme_); }
    QString accent() const { return accent::rawValue(accent_); }
    QString layout() const { return popoverlayout::rawValue(layout_); }
    QString trayIconStyle() const { return trayiconstyle::rawValue(icon_); }

    // The tiles' actions, by raw value; a value that names no offered choice does nothing.
    Q_INVOKABLE void selectTheme(const QString& theme);
    Q_INVOKABLE void selectAccent(const QString& accent);
    Q_INVOKABLE void selectLayout(const QString& layout);
    Q_INVOKABLE void selectTrayIconStyle(const QString& icon);

signals:
    void changed();

private:
    void useStore(platform::UserDefaults& store);
    platform::UserDefaults& store() const { return *store_; }
    void read();

    platform::UserDefaults* store_ = nullptr;
    AppTheme theme_ = AppTheme::dark;
    Accent accent_ = Accent::graphite;
    PopoverLayout layout_ = PopoverLayout::cards;
    TrayIconStyle icon_ = TrayIconStyle::wave;
};

} // namespace mufflin
