#pragma once
// StoredSettings: the stored settings as QML binds them: one typed property per key of the
// settings schema (model/SettingsSchema), read by its typed rule, and a change signal that
// fires only when the value read changes (whoever wrote it). Rules:
//   - reading never writes: an absent key, a value of the wrong kind and a raw value that
//     names no case all read as the default and stay as they are in the store;
//   - absent is kept apart from the default: storedKeys lists the keys the store holds,
//     remove() makes one absent again;
//   - every write goes to the store at once, the default included; a raw value that names
//     no case is refused (nothing is written).
// The presenters expose one to their views, made over the store they are given; any number
// may live over one store. Main thread only.

#include "model/SettingsSchema.hpp"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace mufflin {

// The property, its getter and setter and its change signal for one key.
#define MUFFLIN_STORED_SETTING(Type, name, setter)                                                           \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                                        \
public:                                                                                                      \
    Type name() const {                                                                                      \
        return value(QStringLiteral(#name)).value<Type>();                                                   \
    }                                                                                                        \
    void setter(const Type& newValue) {                                                                      \
        write(QStringLiteral(#name), QVariant::fromValue(newValue));                                         \
    }                                                                                                        \
    Q_SIGNAL void name##Changed();                                                                           \
                                                                                                             \
private:

class StoredSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Exposed by the presenters")

    // The keys of the table that the store holds now.
    Q_PROPERTY(QStringList storedKeys READ storedKeys NOTIFY storedKeysChanged)

    // Appearance.
    MUFFLIN_STORED_SETTING(QString, theme, setTheme)
    MUFFLIN_STORED_SETTING(QString, panelBackground, setPanelBackground)
    MUFFLIN_STORED_SETTING(QString, accent, setAccent)
    MUFFLIN_STORED_SETTING(QString, popoverLayout, setPopoverLayout)
    MUFFLIN_STORED_SETTING(QString, menuBarIcon, setMenuBarIcon)
    // Controls.
    MUFFLIN_STORED_SETTING(double, scrollSpeed, setScrollSpeed)
    MUFFLIN_STORED_SETTING(bool, scrollsOnIcon, setScrollsOnIcon)
    MUFFLIN_STORED_SETTING(bool, middleClickMutes, setMiddleClickMutes)
    MUFFLIN_STORED_SETTING(bool, hotKeys, setHotKeys)
    MUFFLIN_STORED_SETTING(bool, edgeSlide, setEdgeSlide)
    MUFFLIN_STORED_SETTING(QString, edgeSlideSide, setEdgeSlideSide)
    MUFFLIN_STORED_SETTING(QString, edgeSlideTarget, setEdgeSlideTarget)
    MUFFLIN_STORED_SETTING(double, edgeSlideWidth, setEdgeSlideWidth)
    // Panel.
    MUFFLIN_STORED_SETTING(bool, keepsPanelOpen, setKeepsPanelOpen)
    MUFFLIN_STORED_SETTING(bool, showsDiagnostics, setShowsDiagnostics)
    MUFFLIN_STORED_SETTING(int, panelTip, setPanelTip)
    // Calls, breaks, outputs, boost.
    MUFFLIN_STORED_SETTING(bool, ducksDuringCalls, setDucksDuringCalls)
    MUFFLIN_STORED_SETTING(double, duckLevel, setDuckLevel)
    MUFFLIN_STORED_SETTING(bool, ducksDuringSystemCalls, setDucksDuringSystemCalls)
    MUFFLIN_STORED_SETTING(bool, ducksDuringScreenSharing, setDucksDuringScreenSharing)
    MUFFLIN_STORED_SETTING(bool, lowersVolumeAfterBreak, setLowersVolumeAfterBreak)
    MUFFLIN_STORED_SETTING(double, breakMinutes, setBreakMinutes)
    MUFFLIN_STORED_SETTING(double, breakVolume, setBreakVolume)
    MUFFLIN_STORED_SETTING(bool, keepsAppLevelsPerOutput, setKeepsAppLevelsPerOutput)
    MUFFLIN_STORED_SETTING(bool, acceptedBoostTerms, setAcceptedBoostTerms)
    MUFFLIN_STORED_SETTING(double, boostAmount, setBoostAmount)
    MUFFLIN_STORED_SETTING(double, eqBass, setEqBass)
    MUFFLIN_STORED_SETTING(double, eqMids, setEqMids)
    MUFFLIN_STORED_SETTING(double, eqTreble, setEqTreble)
    // First run and windows.
    MUFFLIN_STORED_SETTING(bool, hasSeenWelcome, setHasSeenWelcome)
    MUFFLIN_STORED_SETTING(bool, hasOpenedSettings, setHasOpenedSettings)
    MUFFLIN_STORED_SETTING(bool, gettingStartedHidden, setGettingStartedHidden)
    MUFFLIN_STORED_SETTING(bool, startedChangingApp, setStartedChangingApp)
    MUFFLIN_STORED_SETTING(bool, startedPinningApp, setStartedPinningApp)
    MUFFLIN_STORED_SETTING(QString, settingsPage, setSettingsPage)

public:
    // Over `store`, which outlives it.
    explicit StoredSettings(platform::UserDefaults& store, QObject* parent = nullptr);

    // The value of a key as its property reads it.
    QVariant value(const QString& name) const;
    // Writes a key at once; false (and nothing written) for an unknown key or refused value.
    bool write(const QString& name, const QVariant& value);
    // Makes a key absent, so its default applies again.
    Q_INVOKABLE void remove(const QString& name);

    QStringList storedKeys() const { return storedKeys_; }

    // A number key's bounds, for the views' sliders; 0 for a key without them.
    Q_INVOKABLE static double minimum(const QString& name);
    Q_INVOKABLE static double maximum(const QString& name);

signals:
    void storedKeysChanged();

private:
    // Reads the keys of the table again (only those named, when names are given) and signals
    // the ones whose value changed.
    void refresh(const std::optional<QStringList>& names = std::nullopt);

    platform::UserDefaults& store_;
    std::vector<QVariant> values_;
    QStringList storedKeys_;
};

#undef MUFFLIN_STORED_SETTING

} // namespace mufflin
