#pragma once
// The rows the settings pages list: a tile of the Appearance page, a shortcut, an EQ preset
// chip and band, an app that ducks no calls, an app of the Apps page, an output of the
// Outputs page, a preset's group and its level rows, and a step of the getting-started list. Each is a
// Q_GADGET whose properties are what its delegate reads of it (modelData.x); the page builds them afresh on
// each change. Plain values; main thread, as the pages are.

#include "features/Preset.hpp"
#include "model/AppRecords.hpp"

#include <QList>
#include <QMetaType>
#include <QString>

namespace mufflin {

// A tile of a row of choices: the raw value it stores and its title.
struct ChoiceTile {
    Q_GADGET
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)

public:
    QString value;
    QString title;
    bool operator==(const ChoiceTile&) const = default;
};

// One global shortcut: the action's stored name and its title.
struct ShortcutRow {
    Q_GADGET
    Q_PROPERTY(QString action MEMBER action CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)

public:
    QString action;
    QString title;
    bool operator==(const ShortcutRow&) const = default;
};

// A shortcut's command for the desktop's own shortcut settings: what it does and the
// command line to paste there.
struct ShortcutCommand {
    Q_GADGET
    Q_PROPERTY(QString action MEMBER action CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString command MEMBER command CONSTANT)

public:
    QString action;
    QString title;
    QString command;
    bool operator==(const ShortcutCommand&) const = default;
};

// One EQ preset chip: its raw value, its title and whether the gains in force match it.
struct EQPresetChip {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)

public:
    QString name;
    QString title;
    bool selected = false;
    bool operator==(const EQPresetChip&) const = default;
};

// One EQ band's slider: its name and the frequencies under it.
struct EQBandRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)

public:
    QString name;
    QString label;
    bool operator==(const EQBandRow&) const = default;
};

// An app whose calls never duck the others.
struct IgnoredCallApp {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(mufflin::KnownApp app MEMBER app CONSTANT)

public:
    KnownApp app;
    QString id() const { return app.id; }
    QString name() const { return app.name; }
    bool operator==(const IgnoredCallApp&) const = default;
};

// One app of the Apps page: what its row shows folded and, opened, its level in force.
struct AppSettingsRow {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(mufflin::KnownApp app MEMBER app CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
    // The title of where it shows in the panel.
    Q_PROPERTY(QString placement MEMBER placement CONSTANT)
    // 0 to 1; a stored level that is no number shows as 1.
    Q_PROPERTY(double volume MEMBER volume CONSTANT)
    Q_PROPERTY(bool isMuted MEMBER isMuted CONSTANT)
    Q_PROPERTY(bool isBoosted MEMBER isBoosted CONSTANT)
    Q_PROPERTY(bool isEQOn MEMBER isEQOn CONSTANT)
    Q_PROPERTY(bool ignoresCalls MEMBER ignoresCalls CONSTANT)
    Q_PROPERTY(bool canReset MEMBER canReset CONSTANT)
    // The title of its output.
    Q_PROPERTY(QString output MEMBER output CONSTANT)
    Q_PROPERTY(bool isOpen MEMBER isOpen CONSTANT)

public:
    KnownApp app;
    QString summary;
    QString placement;
    double volume = 1;
    bool isMuted = false;
    bool isBoosted = false;
    bool isEQOn = false;
    bool ignoresCalls = false;
    bool canReset = false;
    QString output;
    bool isOpen = false;

    QString id() const { return app.id; }
    QString name() const { return app.name; }
    bool operator==(const AppSettingsRow&) const = default;
};

// The global settings or one known output, on the Outputs page.
struct OutputRow {
    Q_GADGET
    // The output's key; empty for the global row.
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(bool isGlobal MEMBER isGlobal CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(bool isPlaying MEMBER isPlaying CONSTANT)
    Q_PROPERTY(bool followsGlobal MEMBER followsGlobal CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)

public:
    QString key;
    bool isGlobal = false;
    QString name;
    QString symbol;
    bool isPlaying = false;
    bool followsGlobal = false;
    QString summary;
    bool operator==(const OutputRow&) const = default;
};

// One app of a preset: its level, chips and output in the preset, and the chips' tips.
struct PresetLevelItem {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(mufflin::KnownApp app MEMBER app CONSTANT)
    Q_PROPERTY(double volume MEMBER volume CONSTANT)
    Q_PROPERTY(bool isMuted MEMBER isMuted CONSTANT)
    Q_PROPERTY(bool isBoosted MEMBER isBoosted CONSTANT)
    Q_PROPERTY(bool isEQOn MEMBER isEQOn CONSTANT)
    // Empty when the preset does not route the app.
    Q_PROPERTY(QString output MEMBER output CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
    Q_PROPERTY(QString mutedTip MEMBER mutedTip CONSTANT)
    Q_PROPERTY(QString louderTip MEMBER louderTip CONSTANT)
    Q_PROPERTY(QString eqTip MEMBER eqTip CONSTANT)

public:
    KnownApp app;
    double volume = 1;
    bool isMuted = false;
    bool isBoosted = false;
    bool isEQOn = false;
    QString output;
    QString summary;
    QString mutedTip;
    QString louderTip;
    QString eqTip;

    QString id() const { return app.id; }
    QString name() const { return app.name; }
    bool operator==(const PresetLevelItem&) const = default;
};

// One preset's group on the Presets page: its header, trigger row and apps.
struct PresetGroupItem {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    // 1-based, in list order.
    Q_PROPERTY(int number MEMBER number CONSTANT)
    Q_PROPERTY(bool isActive MEMBER isActive CONSTANT)
    Q_PROPERTY(mufflin::Preset preset MEMBER preset CONSTANT)
    Q_PROPERTY(QString triggerSymbol MEMBER triggerSymbol CONSTANT)
    Q_PROPERTY(QString triggerTitle MEMBER triggerTitle CONSTANT)
    Q_PROPERTY(bool showsWhen MEMBER showsWhen CONSTANT)
    Q_PROPERTY(QString whenTitle MEMBER whenTitle CONSTANT)
    // Sorted by name.
    Q_PROPERTY(QList<mufflin::PresetLevelItem> levels MEMBER levels CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty CONSTANT)

public:
    Preset preset;
    int number = 1;
    bool isActive = false;
    QString triggerSymbol;
    QString triggerTitle;
    bool showsWhen = false;
    QString whenTitle;
    QList<PresetLevelItem> levels;

    QString id() const { return preset.idText(); }
    QString name() const { return preset.name; }
    bool isEmpty() const { return preset.levels.isEmpty(); }
    bool operator==(const PresetGroupItem&) const = default;
};

// One step of the getting-started list: its title, the line under it, whether it is done
// and the title of its button (none when it has none).
struct ChecklistStep {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)
    Q_PROPERTY(bool isDone MEMBER isDone CONSTANT)
    Q_PROPERTY(QString button MEMBER button CONSTANT)

public:
    QString title;
    QString caption;
    bool isDone = false;
    QString button;
    bool operator==(const ChecklistStep&) const = default;
};

} // namespace mufflin
