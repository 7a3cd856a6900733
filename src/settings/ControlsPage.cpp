#include "settings/ControlsPage.hpp"

#include "model/HotKeys.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/ShortcutRecorder.hpp"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace mufflin::controlspage {

double scrollPosition(double speed) {
    // A damaged value (not a number, zero or below) has no logarithm: the default's place.
    if (!(speed > 0) || !std::isfinite(speed)) return std::log2(defaultScrollSpeed);
    return std::log2(std::clamp(speed, minScrollSpeed, maxScrollSpeed));
}

double scrollSpeed(double position) {
    if (!std::isfinite(position)) return defaultScrollSpeed;
    return std::exp2(std::clamp(position, std::log2(minScrollSpeed), std::log2(maxScrollSpeed)));
}

QList<ShortcutRow> shortcutRows() {
    QList<ShortcutRow> rows;
    for (HotKeys::Action action : HotKeys::allActions)
        rows.append({HotKeys::name(action), HotKeys::title(action)});
    return rows;
}

QString targetTitle(const QString& target) {
    return target == QLatin1String("mac") ? QStringLiteral("The System volume")
                                          : QStringLiteral("The app in front");
}

QVariantList targetChoices(const QString& current) {
    QVariantList list;
    for (const char* value : {"frontApp", "mac"})
        list << QVariantMap{{QStringLiteral("value"), QLatin1String(value)},
                            {QStringLiteral("title"), targetTitle(QLatin1String(value))},
                            {QStringLiteral("checked"), current == QLatin1String(value)}};
    return list;
}

QList<PickerOption> edgeChoices() {
    return {{QStringLiteral("left"), QStringLiteral("Left")},
            {QStringLiteral("right"), QStringLiteral("Right")}};
}

} // namespace mufflin::controlspage

namespace mufflin {

void ControlsPage::resetShortcuts(SettingsPresenter* presenter) {
    if (presenter) HotKeys::resetToDefaults(presenter->store());
}

} // namespace mufflin
