#pragma once
// SettingsPresenter: what one settings view keeps while it lives.
//   - page: the page shown, stored under "settingsPage" by its raw value. It reads as the
//     appearance page while nothing, or no page's exact name, is stored; nothing is
//     written until a page is chosen. A choice is written at once (the same page again
//     included), and a change of the key by anyone else (the panel, the outputs page, the
//     first opening) switches the page as soon as the store reports it.
//   - settings: the stored settings the pages show and change, with their bounds.
//   - target: the sound target the boost, EQ and outputs pages edit: the one last chosen
//     on those pages, else the target in force for the current output, which it follows
//     until a target is chosen. A choice is kept for the life of the view; only when the
//     chosen output is forgotten does the target go back to the one in force, so a page
//     never edits an output that no longer exists.
// Made by the settings window with the settings store, the volume controller and its
// features, which the pages reach through it (none in tests of the views alone, where the
// target is the global one); main thread.

#include "features/SoundSettings.hpp"
#include "settings/SettingsPage.hpp"
#include "toolkit/StoredSettings.hpp"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

struct KnownApp;
class OutputProfiles;
class PresetController;
class QuietBreakGuard;
class SoundModel;
class VolumeController;

namespace platform {
class UserDefaults;
}

// Runs on every opening of the settings window, before its content is first made, and
// acts only the first time ("hasOpenedSettings" not yet true): it marks the settings as
// opened and, when no page is stored and the getting-started list is not hidden, stores
// the help page, so a new user's first settings window opens on the checklist. A stored
// page is never overwritten.
void noteSettingsOpened(platform::UserDefaults& store);

class SettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")

    Q_PROPERTY(QString page READ pageName NOTIFY pageChanged)
    // Undefined for the global settings, else the output's device key.
    Q_PROPERTY(QVariant target READ targetForViews NOTIFY targetChanged)
    Q_PROPERTY(bool hasChosenTarget READ hasChosenTarget NOTIFY targetChanged)
    // What the pages read and change; null in tests of the views alone.
    Q_PROPERTY(QObject* controller READ controllerObject CONSTANT)
    Q_PROPERTY(QObject* profiles READ profilesObject CONSTANT)
    Q_PROPERTY(mufflin::StoredSettings* settings READ settings CONSTANT)

public:
    explicit SettingsPresenter(platform::UserDefaults& store, OutputProfiles* profiles = nullptr,
                               QObject* parent = nullptr);
    // With the volume model: its controller and its features.
    SettingsPresenter(platform::UserDefaults& store, SoundModel& sound, QObject* parent = nullptr);

    platform::UserDefaults& store() const { return store_; }
    VolumeController* controller() const;
    OutputProfiles* profiles() const;
    PresetController* presets() const;
    QuietBreakGuard* quietBreak() const;
    StoredSettings* settings() { return &settings_; }

    SettingsPage page() const { return page_; }
    QString pageName() const { return settingspage::rawValue(page_); }
    // Stores the page under "settingsPage" and shows it.
    void select(SettingsPage page);
    // The same by raw value; a name that is no page changes nothing.
    Q_INVOKABLE void select(const QString& pageName);

    // The settings window, which the pages' alerts are modal to; none in tests of the views
    // alone.
    QWindow* window() const { return window_; }
    void setWindow(QWindow* window) { window_ = window; }
    // A page's window through its presenter, which may be none.
    static QWindow* windowOf(const SettingsPresenter* presenter) {
        return presenter ? presenter->window() : nullptr;
    }

    SoundTarget target() const;
    QVariant targetForViews() const;
    bool hasChosenTarget() const { return chosenTarget_.has_value(); }
    void choose(const SoundTarget& target);
    // From the views: undefined (or an empty key) chooses the global settings.
    Q_INVOKABLE void chooseTarget(const QVariant& outputKey);

signals:
    void pageChanged();
    void targetChanged();

private:
    void readStoredPage();
    void refreshTarget();
    // A chosen output that is no longer remembered is given up.
    void outputsChanged();
    QObject* controllerObject() const;
    QObject* profilesObject() const;

    platform::UserDefaults& store_;
    QPointer<VolumeController> controller_;
    QPointer<OutputProfiles> profiles_;
    QPointer<PresetController> presets_;
    QPointer<QuietBreakGuard> quietBreak_;
    QPointer<QWindow> window_;
    StoredSettings settings_;
    SettingsPage page_ = settingspage::fallback;
    std::optional<SoundTarget> chosenTarget_;
    SoundTarget shownTarget_ = SoundTarget::global();
};

} // namespace mufflin
