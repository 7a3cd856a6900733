/*
 * Answers the settings views' questions about pages, fills, slider numbers and version text, and
 * readies a QML engine for them. The page getters turn a name into a SettingsPage through
 * pageNamed() and then ask the settingspage functions; the slider calls pass straight on to
 * valueslider, so neither the page table nor the slider arithmetic lives here. What is kept
 * between calls is the menuBarArtwork function and a flag that the QML types are registered.
 */
#include "settings/SettingsToolkit.hpp"

#include "feedback/FeedbackModule.hpp"
#include "settings/SettingsPage.hpp"
#include "settings/ValueSlider.hpp"
#include "toolkit/Palette.hpp"
#include "toolkit/Symbols.hpp"
#include "toolkit/Toolkit.hpp"

#include <QQmlEngine>

// Made by qt_add_qml_module for this library's QML types.
void qml_register_types_Mufflin_Settings();

namespace mufflin {
namespace {

SettingsPage pageNamed(const QString& name) {
    return settingspage::fromRaw(name).value_or(settingspage::fallback);
}

// Keeps the order of the array it is given, so the order of a page group is the order QML
// receives.
template <std::size_t N> QStringList names(const std::array<SettingsPage, N>& pages) {
    QStringList list;
    for (SettingsPage page : pages)
        list.append(settingspage::rawValue(page));
    return list;
}

} // namespace

std::function<QImage(const QString&, const QColor&, int)> SettingsToolkit::menuBarArtwork;

void SettingsToolkit::prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                                    const SystemServices& services) {
    // A static local is initialised once per process, so preparing a second engine does not
    // register the types again. The two calls after it run for every engine.
    static const bool registered = [] {
        qml_register_types_Mufflin_Settings();
        return true;
    }();
    Q_UNUSED(registered);
    FeedbackModule::prepareEngine(engine, store, services);
    Toolkit::prepareEngine(engine, store, services);
}

QStringList SettingsToolkit::mainPages() {
    return names(settingspage::mainGroup);
}

QStringList SettingsToolkit::bottomPages() {
    return names(settingspage::bottomGroup);
}

QString SettingsToolkit::pageTitle(const QString& page) {
    return settingspage::title(pageNamed(page));
}

QString SettingsToolkit::pageSymbol(const QString& page) {
    return settingspage::symbol(pageNamed(page));
}

QString SettingsToolkit::pageTint(const QString& page) {
    return settingspage::tintName(pageNamed(page));
}

QString SettingsToolkit::pageSubtitle(const QString& page) {
    return settingspage::subtitle(pageNamed(page));
}

QColor SettingsToolkit::sidebarRowFill(bool selected, bool hovered, const QColor& softFill,
                                       const QColor& primary) {
    // Selection wins over hovering. A row that is neither gets the primary colour at opacity 0,
    // which leaves it unpainted.
    if (selected) return softFill;
    return withOpacity(primary, hovered ? 0.05 : 0);
}

double SettingsToolkit::tileFillOpacity(bool hovered, bool selected) {
    return hovered && !selected ? 0.07 : 0.04;
}

double SettingsToolkit::chipFallbackOpacity(bool hovered) {
    return hovered ? 0.08 : 0.05;
}

double SettingsToolkit::amountOpacity(bool isOn) {
    return isOn ? 1.0 : 0.5;
}

double SettingsToolkit::numberFillOpacity(bool editing, bool hovered) {
    if (editing) return 0.08;
    return hovered ? 0.06 : 0;
}

QString SettingsToolkit::formattedValue(double value, int decimals, bool isSigned) {
    return valueslider::formattedValue(value, decimals, isSigned);
}

double SettingsToolkit::snapped(double position, double step) {
    return valueslider::snapped(position, step);
}

double SettingsToolkit::sliderValueAt(double position, double length, double knob, double minimum,
                                      double maximum) {
    return valueslider::valueAt(position, length, knob, minimum, maximum);
}

double SettingsToolkit::sliderKnobCentre(double value, double length, double knob, double minimum,
                                         double maximum) {
    return valueslider::knobCentre(value, length, knob, minimum, maximum);
}

QImage SettingsToolkit::menuBarImage(const QString& style, const QColor& color, int pixels) {
    // The function is tested before the call because calling an empty std::function throws. The
    // speaker is a symbol even when artwork is set.
    if (style != QLatin1String("speaker") && menuBarArtwork) return menuBarArtwork(style, color, pixels);
    // Any style other than the speaker and the faders, an unknown one included, ends as the
    // waveform.
    const QString symbol = style == QLatin1String("speaker")  ? QStringLiteral("speaker.wave.2.fill")
                           : style == QLatin1String("faders") ? QStringLiteral("slider.vertical.3")
                                                              : QStringLiteral("waveform");
    return Symbols::render(symbol, color, QSize(pixels, pixels));
}

QString SettingsToolkit::versionText(const QVariant& version, const QVariant& build) {
    const auto text = [](const QVariant& v, const char* fallback) {
        // The type is tested, not convertibility: a build held as the number 34 reads "1", while
        // an empty string is kept as it is.
        return v.typeId() == QMetaType::QString ? v.toString() : QString::fromLatin1(fallback);
    };
    // Both texts go in with one arg() call, so a "%2" inside the version would not be replaced by
    // the build.
    return QStringLiteral("Version %1 (%2)").arg(text(version, "1.0"), text(build, "1"));
}

} // namespace mufflin
