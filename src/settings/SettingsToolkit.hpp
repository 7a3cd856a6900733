#pragma once
// SettingsToolkit: the decisions of the settings window's shared views, for QML to call:
// the page table (names, titles, symbols, tints, subtitles), the fills of hovered and
// selected rows, tiles and chips, the dimming of a switch row's amount, the value
// slider's numbers and the About page's version line. Every function is pure in its
// arguments. prepareEngine() installs what an engine needs before it loads a settings
// view (this module, the feedback form's and the toolkit they draw with, with the views'
// store and services). Main thread.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace mufflin {

struct SystemServices;

namespace platform {
class UserDefaults;
}

class SettingsToolkit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QStringList mainPages READ mainPages CONSTANT)
    Q_PROPERTY(QStringList bottomPages READ bottomPages CONSTANT)

public:
    explicit SettingsToolkit(QObject* parent = nullptr) : QObject(parent) {}
    static SettingsToolkit* create(QQmlEngine*, QJSEngine*) { return new SettingsToolkit; }

    static void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                              const SystemServices& services);

    static QStringList mainPages();
    static QStringList bottomPages();
    // Unknown names read as the appearance page.
    Q_INVOKABLE static QString pageTitle(const QString& page);
    Q_INVOKABLE static QString pageSymbol(const QString& page);
    // The name of the look's colour that tints the page ("violet", ..., "grey").
    Q_INVOKABLE static QString pageTint(const QString& page);
    Q_INVOKABLE static QString pageSubtitle(const QString& page);

    // A sidebar row: the accent's soft fill when selected, a faint wash while hovered.
    Q_INVOKABLE static QColor sidebarRowFill(bool selected, bool hovered, const QColor& softFill,
                                             const QColor& primary);
    // A choice tile's preview: 0.07 while hovered and not selected, else 0.04.
    Q_INVOKABLE static double tileFillOpacity(bool hovered, bool selected);
    // A chip's fill where there is no glass: 0.08 while hovered, else 0.05.
    Q_INVOKABLE static double chipFallbackOpacity(bool hovered);
    // A switch row's amount control: dimmed to half while the switch is off.
    Q_INVOKABLE static double amountOpacity(bool isOn);
    // The typed number's background: 0.08 editing, 0.06 hovered, else none.
    Q_INVOKABLE static double numberFillOpacity(bool editing, bool hovered);

    Q_INVOKABLE static QString formattedValue(double value, int decimals, bool isSigned);
    Q_INVOKABLE static double snapped(double position, double step);
    Q_INVOKABLE static double sliderValueAt(double position, double length, double knob, double minimum,
                                            double maximum);
    Q_INVOKABLE static double sliderKnobCentre(double value, double length, double knob, double minimum,
                                               double maximum);

    // The picture of a tray icon style in a colour at a pixel size (square): the speaker
    // symbol, or the tray's own artwork for "wave" and "faders".
    static QImage menuBarImage(const QString& style, const QColor& color, int pixels);
    // Draws the tray's artwork for a style ("wave", "faders") in a colour at a pixel size.
    // The program sets it once at start-up, before a settings view is made; while it is
    // unset the previews draw the nearest symbols.
    static std::function<QImage(const QString& style, const QColor& color, int pixels)> menuBarArtwork;

    // "Version 1.2 (34)": a version or build that is absent or not a string reads "1.0"
    // and "1".
    Q_INVOKABLE static QString versionText(const QVariant& version, const QVariant& build);
};

} // namespace mufflin
