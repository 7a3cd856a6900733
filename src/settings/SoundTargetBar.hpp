#pragma once
// SoundTargetBar: the strip under the Boost and EQ pages' headers that picks what the page
// edits: the global settings or one remembered output. It keeps nothing of its own: it
// reads and writes the settings view's shared target (SettingsPresenter) and reads the
// output profiles, and is told when either changes. Also home of the two one-line texts
// about a target that the Outputs page shows: usageCaption and targetSummary.
// Made by the page's view with the settings presenter; main thread.

#include "features/SoundSettings.hpp"

#include "settings/SettingsPresenter.hpp"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

class OutputProfiles;

class SoundTargetBar : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    // The picker's entries for SettingsMenu: "Global", a divider, then every remembered
    // output in stored order ("Name (playing)" for the current one, with its "outputKey");
    // the chosen one ticked.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    // The chosen entry's title; empty when the target names no remembered output.
    Q_PROPERTY(QString chosenTitle READ chosenTitle NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)

public:
    explicit SoundTargetBar(QObject* parent = nullptr);

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);

    QVariantList entries() const;
    QString chosenTitle() const;
    QString caption() const;
    // Chooses an entry of the menu as it was shown: the outputs may have changed while it
    // was open, so the entry names its output, which must still be remembered; a divider
    // does nothing.
    Q_INVOKABLE void choose(const QVariantMap& entry);

    // Who uses the settings a target shows: a count of the outputs that follow the global
    // settings, or one output's name; empty for an output that is not remembered.
    static QString usageCaption(const OutputProfiles& profiles, const SoundTarget& target);
    // One row of the Outputs page: the global row (no key), an output that follows the global
    // settings, or the summary of an output's own settings.
    static QString targetSummary(const OutputProfiles& profiles, const std::optional<QString>& outputKey);

signals:
    void presenterChanged();
    void changed();

private:
    OutputProfiles* profiles() const;

    QPointer<SettingsPresenter> presenter_;
};

} // namespace mufflin
