#pragma once
// ControlsPage: the decisions of the Controls page, for its view (ControlsPageView): the
// scroll speed's slider on a log scale (each step of the slider the same factor, the
// middle the default 1), the shortcut rows in the actions' order, the edge slide's choices,
// the reset of the shortcuts, and what the page says of the shortcuts where they do not
// reach every app: the session's reach as the live HotKeys knows it (every app where none
// lives yet), followed through HotKeys::reachDidChange, and then, once, what works there
// instead: the desktop's own shortcut settings, with a command for each action. The page
// writes only the settings presenter's stored settings; the tray icon, the shortcuts and
// the trackpad edge follow the store's changes. Pure functions but the reset, the reach
// and the clipboard; main thread.

#include "model/SettingsSchema.hpp"
#include "platform/hotkeys/HotKeyRegistrar.hpp"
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

using ShortcutReach = platform::HotKeyRegistrar::Reach;
// The "Keyboard shortcuts" row's caption: "Work in any app" where they do.
QString shortcutsCaption(ShortcutReach reach);
// What the page says once, above the commands, where the shortcuts do not reach every app;
// empty where they do.
QString shortcutsNote(ShortcutReach reach);
// Each action's command for the desktop's own shortcut settings, in the actions' order:
// the program (quoted for a shell where it needs to be) with the action's option.
QList<ShortcutCommand> shortcutCommands(const QString& program);
// A word as a shell reads it back: as it is when it holds only characters no shell
// treats specially, else in single quotes.
QString shellQuoted(const QString& word);
// The program the commands start: the installed one, else this very executable.
QString commandProgram();

} // namespace controlspage

class ControlsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QList<mufflin::ShortcutRow> shortcutRows READ shortcutRows CONSTANT)
    Q_PROPERTY(QList<mufflin::PickerOption> edgeChoices READ edgeChoices CONSTANT)
    Q_PROPERTY(QString shortcutsCaption READ shortcutsCaption NOTIFY shortcutsChanged)
    // Empty where the shortcuts reach every app, and then no command is shown.
    Q_PROPERTY(QString shortcutsNote READ shortcutsNote NOTIFY shortcutsChanged)
    Q_PROPERTY(QList<mufflin::ShortcutCommand> shortcutCommands READ shortcutCommands NOTIFY shortcutsChanged)
    // The program the commands start; tests name one of their own.
    Q_PROPERTY(QString program READ program WRITE setProgram NOTIFY shortcutsChanged)

public:
    explicit ControlsPage(QObject* parent = nullptr);
    static ControlsPage* create(QQmlEngine*, QJSEngine*) { return new ControlsPage; }

    static QList<ShortcutRow> shortcutRows() { return controlspage::shortcutRows(); }
    static QList<PickerOption> edgeChoices() { return controlspage::edgeChoices(); }

    controlspage::ShortcutReach shortcutReach() const { return reach_; }
    QString shortcutsCaption() const { return controlspage::shortcutsCaption(reach_); }
    QString shortcutsNote() const { return controlspage::shortcutsNote(reach_); }
    QList<ShortcutCommand> shortcutCommands() const { return controlspage::shortcutCommands(program_); }
    QString program() const { return program_; }
    void setProgram(const QString& program);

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
    // A command's "Copy": the text becomes the clipboard's one plain-text item.
    Q_INVOKABLE static void copy(const QString& text);

signals:
    void shortcutsChanged();

private:
    void readReach();

    controlspage::ShortcutReach reach_ = controlspage::ShortcutReach::everyApp;
    QString program_ = controlspage::commandProgram();
};

} // namespace mufflin
