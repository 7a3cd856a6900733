#pragma once
// Toolkit: the decisions of the shared controls, for QML to call: the volume track's
// mapping between levels and positions, the percentage text, the detent tick, how a name
// from outside is shown, symbol image sources and the glass surface's fill. Every function
// is pure in its arguments (a binding that calls one reads every input it depends on)
// except detent(), which is an action. prepareEngine() installs what an engine needs
// before it loads a view: the module, the symbol images and the engine's ViewServices.
// Main thread.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace mufflin {

struct SystemServices;

namespace platform {
class UserDefaults;
}

class Toolkit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Toolkit(QObject* parent = nullptr) : QObject(parent) {}
    static Toolkit* create(QQmlEngine*, QJSEngine*) { return new Toolkit; }

    // The module, the symbol image provider and the views' store and services, on an engine
    // that will load the program's views; the store and the services outlive the engine.
    static void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                              const SystemServices& services);

    Q_INVOKABLE static double fillLength(double value, double length, double thickness);
    Q_INVOKABLE static double knobCentre(double value, double length, double thickness);
    Q_INVOKABLE static double valueAt(double position, double length, double thickness);
    Q_INVOKABLE static double adjusted(double value, int direction);
    Q_INVOKABLE static QString percentText(double value);
    Q_INVOKABLE static QString valueLabelText(double value, bool hidesFull, bool hasTint);
    // Plays the detent tick when value lies exactly on a detent.
    Q_INVOKABLE static void detent(double value);

    // A name from outside (an app, output, preset, file) as a view shows it: isolated and on
    // one line (platform::shownName). Bind a name through it wherever it stands in a text.
    Q_INVOKABLE static QString shownName(const QString& name);

    // "image://symbol/…" for a symbol in a colour; a level lights a speaker's waves.
    Q_INVOKABLE static QString symbolSource(const QString& name, const QColor& color, double level = -1);

    // A glass surface's fill where there is no glass: the tint when there is one, else the
    // primary colour at the fallback opacity.
    Q_INVOKABLE static QColor glassFill(const QColor& tint, double fallbackOpacity, const QColor& primary);
    Q_INVOKABLE static QColor withOpacity(const QColor& color, double opacity);
    // Text on a filled control (a prominent button, a ticked box): white or near-black,
    // whichever stands out more against the fill, as the desktop's own buttons choose.
    Q_INVOKABLE static QColor labelColorOn(const QColor& fill);
};

} // namespace mufflin
