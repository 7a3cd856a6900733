/*
 * Gives QML a thin layer over the C++ helpers for volume tracks, names, symbols and colours, and
 * sets up an engine for the views that use them. Most calls pass straight on, narrowing levels
 * from QML's double to float. Setup has to run before an engine loads a view, because the views'
 * types, symbol images and services come from it.
 */
#include "toolkit/Toolkit.hpp"

#include "platform/OutsideText.hpp"
#include "toolkit/Palette.hpp"
#include "toolkit/Symbols.hpp"
#include "toolkit/ViewServices.hpp"
#include "toolkit/VolumeTrack.hpp"

#include <QQmlEngine>

#include <cmath>

// Made by qt_add_qml_module for this library's QML types.
void qml_register_types_Mufflin_Toolkit();

namespace mufflin {

void Toolkit::prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                            const SystemServices& services) {
    // A local static is initialised once per process, so the types are registered with the first
    // engine, while the steps below run for each engine.
    static const bool registered = [] {
        qml_register_types_Mufflin_Toolkit();
        return true;
    }();
    Q_UNUSED(registered);
    // The modules compiled into the program live under this resource folder.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The check keeps a provider that is already there when the same engine is prepared twice. The
    // engine takes ownership of the new one.
    if (!engine.imageProvider(QLatin1String(SymbolImageProvider::name)))
        engine.addImageProvider(QLatin1String(SymbolImageProvider::name), new SymbolImageProvider);
    ViewServices::attach(engine, store, services);
}

double Toolkit::fillLength(double value, double length, double thickness) {
    return volumetrack::fillLength(float(value), length, thickness);
}

double Toolkit::knobCentre(double value, double length, double thickness) {
    return volumetrack::knobCentre(float(value), length, thickness);
}

double Toolkit::valueAt(double position, double length, double thickness) {
    return volumetrack::valueAt(position, length, thickness);
}

double Toolkit::adjusted(double value, int direction) {
    return volumetrack::adjusted(float(value), direction);
}

QString Toolkit::percentText(double value) {
    return volumetrack::percentText(float(value));
}

QString Toolkit::valueLabelText(double value, bool hidesFull, bool hasTint) {
    return volumetrack::valueLabelText(float(value), hidesFull, hasTint);
}

void Toolkit::detent(double value) {
    // A level that began as a float survives the trip through double unchanged, so an exact match
    // with a detent still holds after the cast.
    volumetrack::detentHaptic(float(value));
}

QString Toolkit::shownName(const QString& name) {
    return platform::shownName(name);
}

QString Toolkit::symbolSource(const QString& name, const QColor& color, double level) {
    // Both parts go in through a single arg() call, so a percent sequence in the encoded id isn't
    // taken for a place marker.
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1String(SymbolImageProvider::name), Symbols::imageId(name, color, level));
}

QColor Toolkit::glassFill(const QColor& tint, double fallbackOpacity, const QColor& primary) {
    // A valid but fully transparent tint counts as none; a tint with alpha 1 out of 255 is already
    // returned as it is.
    if (tint.isValid() && tint.alpha() > 0) return tint;
    return mufflin::withOpacity(primary, fallbackOpacity);
}

QColor Toolkit::withOpacity(const QColor& color, double opacity) {
    // The namespace has to be spelled out: a bare withOpacity would find this method and call
    // itself without end.
    return mufflin::withOpacity(color, opacity);
}

QColor Toolkit::labelColorOn(const QColor& fill) {
    return inkOn(fill);
}

} // namespace mufflin
