/*
 * Keeps one dark flag per appearance and announces only its turns. PaletteAppearance sets the flag
 * from the window colour when built and again on each palette change.
 */
#include "platform/appearance/SystemAppearance.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace mufflin::platform {

SystemAppearance::SystemAppearance(QObject* parent) : QObject(parent) {}

SystemAppearance::~SystemAppearance() = default;

void SystemAppearance::setDark(bool dark) {
    // An unchanged value stops here, so repeated palette events stay silent.
    if (dark_ == dark) return;
    dark_ = dark;
    emit changed();
}

PaletteAppearance::PaletteAppearance(QObject* parent) : SystemAppearance(parent) {
    setDark(isDarkPalette());
    // The platform theme announces a new palette to the application object.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

bool PaletteAppearance::isDarkPalette() {
    // A palette needs a GUI application; with a plain core application, or none, the answer is
    // light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Lightness runs from 0 to 255, so 127 is dark and 128 is light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool PaletteAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        setDark(isDarkPalette());
    // False lets the event travel on.
    return false;
}

SimulatedAppearance::SimulatedAppearance(bool dark, QObject* parent) : SystemAppearance(parent) {
    setDark(dark);
}

} // namespace mufflin::platform
