#pragma once
// OutputsPage: the Outputs page's decisions: one row for the global settings and one per
// remembered output (its tile colour, "Playing" badge, summary and settings source), the
// rows' "More" and context menus and what their items do: edit the row's boost or EQ (the
// settings view's target is written before its page, so the page opens on that row),
// copy, paste, use for all outputs, and forget an output that is not playing. The
// clipboard is the output profiles' own, in memory only. Made by the page's view with the
// settings presenter; main thread.

#include "features/SoundSettings.hpp"

#include "settings/PageRecords.hpp"
#include "settings/SettingsPresenter.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

class OutputProfiles;

class OutputsPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OutputsPagePresenter)

    Q_PROPERTY(
        mufflin::SettingsPresenter* presenter READ presenter WRITE setPresenter NOTIFY presenterChanged)
    Q_PROPERTY(mufflin::OutputRow globalRow READ globalRow NOTIFY changed)
    // One row per remembered output, in stored order.
    Q_PROPERTY(QList<mufflin::OutputRow> outputRows READ outputRows NOTIFY changed)
    Q_PROPERTY(bool keepsAppLevels READ keepsAppLevels NOTIFY changed)

public:
    explicit OutputsPage(QObject* parent = nullptr);

    SettingsPresenter* presenter() const { return presenter_; }
    void setPresenter(SettingsPresenter* presenter);

    OutputRow globalRow() const;
    QList<OutputRow> outputRows() const;
    bool keepsAppLevels() const;
    Q_INVOKABLE void setKeepsAppLevels(bool keeps);
    // The settings source of an output row: its own settings or the global ones.
    Q_INVOKABLE void setOwnSettings(const QString& key, bool own);

    // The items of a row's "More" menu and of its context menu, for SettingsMenu; each item
    // carries the name of its action ("editBoost", "editEQ", "copy", "paste", "applyToAll",
    // "forget"). An empty key is the global row.
    Q_INVOKABLE QVariantList moreEntries(const QString& key) const;
    Q_INVOKABLE QVariantList contextEntries(const QString& key) const;
    // Does the named action for the row; an action the row does not offer does nothing.
    Q_INVOKABLE void perform(const QString& key, const QString& action);

signals:
    void presenterChanged();
    void changed();

private:
    OutputProfiles* profiles() const;
    OutputRow row(const std::optional<QString>& key) const;
    // A remembered output that is not the one playing.
    bool canForget(const QString& key) const;

    QPointer<SettingsPresenter> presenter_;
};

} // namespace mufflin
