#pragma once
// ControlsPage: the decisions of the Controls page, for its view (ControlsPageView): the
// scroll speed's slider on a log scale (each step of the slider the same factor, the
// middle the default 1), the shortcut rows in the actions' order, the edge slide's choices,
// and the reset of the shortcuts. The page writes only the settings presenter's stored settings;
// the tray icon, the shortcuts and the trackpad edge follow the store's changes. Pure
// functions but the reset; main thread.

#include "model/SettingsSchema.hpp"
#include "settings/PageRecords.hpp"
#include "toolkit/PickerOption.hpp"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace mufflin {

class SettingsPresenter;

namespace controlspage {

inline constexpr double minScrollSpeed = settings::scrollSpeed.min,
                        maxScrollSpeed = settings::scrollSpeed.max,
                        defaultScrollSpeed = settings::scrollSpeed.fallback;

// The slider's position (-2 to 2) for a stored speed: log2 of it, at the nearer end for a
// speed outside 0.25 to 4, the middle for one that is no positive number.
double scrollPosition(double speed);
// The speed stored for a position: 2 to its power, the position kept to -2 to 2.
double scrollSpeed(double position);

// Each action, in the order openPanel, louder, quieter, mute.
QList<ShortcutRow> shortcutRows();
// {value, title, checked} for the target's menu: "frontApp", "mac".
QVariantList targetChoices(const QString& current);
QString targetTitle(const QString& target);
// The edge picker's segments: "left", "right".
QList<PickerOption> edgeChoices();

} // namespace controlspage

class ControlsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QList<mufflin::ShortcutRow> shortcutRows READ shortcutRows CONSTANT)
    Q_PROPERTY(QList<mufflin::PickerOption> edgeChoices READ edgeChoices CONSTANT)

public:
    using QObject::QObject;
    static ControlsPage* create(QQmlEngine*, QJSEngine*) { return new ControlsPage; }

    static QList<ShortcutRow> shortcutRows() { return controlspage::shortcutRows(); }
    static QList<PickerOption> edgeChoices() { return controlspage::edgeChoices(); }

    Q_INVOKABLE static double scrollPosition(double speed) { return controlspage::scrollPosition(speed); }
    Q_INVOKABLE static double scrollSpeed(double position) { return controlspage::scrollSpeed(position); }
    Q_INVOKABLE static QVariantList targetChoices(const QString& current) {
        return controlspage::targetChoices(current);
    }
    Q_INVOKABLE static QString targetTitle(const QString& target) {
        return controlspage::targetTitle(target);
    }
    // "Reset to Defaults": every action's built-in shortcut back; a preset holding one of
    // them loses its shortcut. In the presenter's store; nothing without one.
    Q_INVOKABLE static void resetShortcuts(mufflin::SettingsPresenter* presenter);
};

} // namespace mufflin
