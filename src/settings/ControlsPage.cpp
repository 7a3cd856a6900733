/*
 * Supplies the choices and texts for scrolling and keyboard shortcuts, and builds shell commands
 * for desktops where shortcuts don't reach every app. The first half is free functions that depend
 * only on their arguments and the table of actions, apart from the lookup of the program's path.
 * The object adds the changing part: it takes the reach from the live HotKeys at the start and at
 * each notification, and signals only when the reach or the program really differs.
 */
#include "settings/ControlsPage.hpp"

#include "model/HotKeys.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/ShortcutRecorder.hpp"

#include "platform/Installation.hpp"
#include "platform/NotificationCenter.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace mufflin::controlspage {

// The slider works in powers of two, so each doubling of the speed takes the same distance: within
// the limits, speed 1 sits at 0 and speed 2 at 1.
double scrollPosition(double speed) {
    // A damaged value (not a number, zero or below) has no logarithm: the default's place.
    if (!(speed > 0) || !std::isfinite(speed)) return std::log2(defaultScrollSpeed);
    return std::log2(std::clamp(speed, minScrollSpeed, maxScrollSpeed));
}

// The inverse of scrollPosition. The limits are converted to positions first, so the exponent is
// bounded before it is raised and a far-off position gives the nearest allowed speed.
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
    // Anything other than "mac" is titled as the app in front, damaged values included, though
    // targetChoices then ticks neither.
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

QString shortcutsCaption(ShortcutReach reach) {
    // There is no default branch, so a compiler can point out a new reach that isn't handled;
    // everyApp leaves the switch for the text at the end.
    switch (reach) {
    case ShortcutReach::everyApp:
        break;
    case ShortcutReach::x11Apps:
        return QStringLiteral("Work only while an X11 app is in front");
    case ShortcutReach::none:
        return QStringLiteral("Not available on this desktop");
    }
    return QStringLiteral("Work in any app");
}

QString shortcutsNote(ShortcutReach reach) {
    switch (reach) {
    case ShortcutReach::everyApp:
        break;
    case ShortcutReach::x11Apps:
        return QStringLiteral("To use them in any app, add shortcuts in your desktop's keyboard settings "
                              "that run these commands:");
    case ShortcutReach::none:
        return QStringLiteral("To use them, add shortcuts in your desktop's keyboard settings that run "
                              "these commands:");
    }
    // Empty when shortcuts work everywhere, as no commands are needed then.
    return {};
}

QString shellQuoted(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    // A word of only these characters means the same to a shell with or without quotes, so
    // ordinary paths stay readable.
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    // A single quote ends the quoted text, stands escaped, and starts it again.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // "/opt/my app" becomes '/opt/my app', and it's becomes 'it'\''s'. Within single quotes a
    // shell expands nothing, so spaces and dollar signs stay literal.
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QList<ShortcutCommand> shortcutCommands(const QString& program) {
    QList<ShortcutCommand> commands;
    for (HotKeys::Action action : HotKeys::allActions) {
        QString command = shellQuoted(program);
        // An action without an option gets the bare program as its command. Only the path is
        // quoted; the option is appended as it stands.
        if (const auto option = HotKeys::commandOption(action)) command += QStringLiteral(" --") + *option;
        commands.append({HotKeys::name(action), HotKeys::title(action), command});
    }
    return commands;
}

QString commandProgram() {
    // Prefers the installation's program path; without an installation the running executable's
    // own path is used.
    if (const auto installed = platform::Installation::forThisProgram()) return installed->program();
    return QCoreApplication::applicationFilePath();
}

} // namespace mufflin::controlspage

namespace mufflin {

ControlsPage::ControlsPage(QObject* parent) : QObject(parent) {
    readReach();
    platform::NotificationCenter::defaultCenter().observe(HotKeys::reachDidChange, this,
                                                          [this](HotKeys*) { readReach(); });
}

void ControlsPage::readReach() {
    const HotKeys* live = HotKeys::current();
    // With no live HotKeys the page assumes full reach, so it shows neither a limit nor a note.
    const auto reach = live ? live->reach() : controlspage::ShortcutReach::everyApp;
    // Notifications may repeat the same reach; stopping here spares the view a needless rebuild of
    // its shortcut texts.
    if (reach == reach_) return;
    reach_ = reach;
    emit shortcutsChanged();
}

void ControlsPage::setProgram(const QString& program) {
    if (program == program_) return;
    program_ = program;
    emit shortcutsChanged();
}

void ControlsPage::resetShortcuts(SettingsPresenter* presenter) {
    if (presenter) HotKeys::resetToDefaults(presenter->store());
}

void ControlsPage::copy(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

} // namespace mufflin
