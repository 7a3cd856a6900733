/*
 * Builds the rows and menus of the outputs list and carries out the chosen entries. An output is
 * addressed by its key, the global settings by an empty key in the menus and by no key in row().
 * Each entry carries an action word that perform() compares, so the words in both places must
 * match. Rows and entries are built from OutputProfiles at each call, and changed() tells the
 * views to read again.
 */
#include "settings/OutputsPage.hpp"

#include "features/OutputProfiles.hpp"
#include "platform/OutsideText.hpp"
#include "settings/SettingsMenu.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SoundTargetBar.hpp"

namespace mufflin {
namespace {

QVariantMap item(const QString& title, const QString& action, bool enabled = true) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("action"), action},
            {QStringLiteral("enabled"), enabled}};
}

// The counterpart of row(), which gives the global row an empty key; copying and pasting thus take
// the same path for it as for an output.
SoundTarget targetOf(const QString& key) {
    return key.isEmpty() ? SoundTarget::global() : SoundTarget::output(key);
}

} // namespace

OutputsPage::OutputsPage(QObject* parent) : QObject(parent) {}

void OutputsPage::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    // Must run before presenter_ is replaced, as profiles() reads that member; otherwise the old
    // profiles would go on triggering changed().
    if (OutputProfiles* old = profiles()) old->disconnect(this);
    presenter_ = presenter;
    if (OutputProfiles* p = profiles()) {
        connect(p, &OutputProfiles::globalChanged, this, &OutputsPage::changed);
        connect(p, &OutputProfiles::outputsChanged, this, &OutputsPage::changed);
        // The playing mark and canForget() both depend on the current key.
        connect(p, &OutputProfiles::currentKeyChanged, this, &OutputsPage::changed);
        // Whether "Paste Settings" is enabled depends on the clipboard.
        connect(p, &OutputProfiles::clipboardChanged, this, &OutputsPage::changed);
        connect(p, &OutputProfiles::keepsAppLevelsChanged, this, &OutputsPage::changed);
    }
    emit presenterChanged();
    emit changed();
}

OutputProfiles* OutputsPage::profiles() const {
    return presenter_ ? presenter_->profiles() : nullptr;
}

OutputRow OutputsPage::row(const std::optional<QString>& key) const {
    OutputProfiles* p = profiles();
    if (!p) return {};
    const auto output = key ? p->knownOutput(*key) : std::nullopt;
    OutputRow row;
    row.key = key.value_or(QString());
    row.isGlobal = !key.has_value();
    // For the global row output is empty, which selects the fixed name and symbol. The tests of
    // output in the flags below keep it from being dereferenced and leave both flags false.
    row.name = output ? output->name : QStringLiteral("Global settings");
    row.symbol = output ? output->symbolName : QStringLiteral("globe");
    row.isPlaying = output && p->currentKey() == output->id;
    row.followsGlobal = output && !output->own;
    row.summary = SoundTargetBar::targetSummary(*p, key);
    return row;
}

OutputRow OutputsPage::globalRow() const {
    return row(std::nullopt);
}

QList<OutputRow> OutputsPage::outputRows() const {
    // Keeps the order of outputs(); without profiles the list is empty.
    QList<OutputRow> rows;
    if (OutputProfiles* p = profiles())
        for (const KnownOutput& output : p->outputs())
            rows << row(output.id);
    return rows;
}

bool OutputsPage::keepsAppLevels() const {
    OutputProfiles* p = profiles();
    return p && p->keepsAppLevels();
}

void OutputsPage::setKeepsAppLevels(bool keeps) {
    if (OutputProfiles* p = profiles()) p->setKeepsAppLevels(keeps);
}

void OutputsPage::setOwnSettings(const QString& key, bool own) {
    // An empty key means the global settings, which have nothing to follow, so it is ignored.
    if (OutputProfiles* p = profiles(); p && !key.isEmpty()) p->setOwnSettings(own, key);
}

bool OutputsPage::canForget(const QString& key) const {
    OutputProfiles* p = profiles();
    // Rules out the global row, an unknown key and the output now playing. When another output
    // becomes current, currentKeyChanged lets the views ask again.
    return p && !key.isEmpty() && p->knownOutput(key) && p->currentKey() != key;
}

QVariantList OutputsPage::moreEntries(const QString& key) const {
    OutputProfiles* p = profiles();
    const bool canPaste = p && p->clipboard();
    QVariantList list{item(QStringLiteral("Edit Boost\u2026"), QStringLiteral("editBoost")),
                      item(QStringLiteral("Edit EQ\u2026"), QStringLiteral("editEQ")),
                      SettingsMenu::divider(),
                      item(QStringLiteral("Copy Settings"), QStringLiteral("copy")),
                      item(QStringLiteral("Paste Settings"), QStringLiteral("paste"), canPaste),
                      item(QStringLiteral("Use for All Outputs"), QStringLiteral("applyToAll"))};
    // canForget() has just shown that the profiles exist and know the key, so both are
    // dereferenced without another test. Where it says no, the entry is left out, not disabled.
    if (canForget(key))
        list << SettingsMenu::divider()
             << item(QStringLiteral("Forget ") + platform::shownName(p->knownOutput(key)->name),
                     QStringLiteral("forget"));
    return list;
}

// The key is unused because both entries are the same for every row; the row matters only when
// perform() receives it.
QVariantList OutputsPage::contextEntries(const QString&) const {
    OutputProfiles* p = profiles();
    return {item(QStringLiteral("Copy Settings"), QStringLiteral("copy")),
            item(QStringLiteral("Paste Settings"), QStringLiteral("paste"), p && p->clipboard())};
}

void OutputsPage::perform(const QString& key, const QString& action) {
    OutputProfiles* p = profiles();
    // Profiles are reached through presenter_, so past this line the presenter is known to exist
    // too, which the calls on it below rely on.
    if (!p) return;
    const SoundTarget target = targetOf(key);
    if (action == QLatin1String("editBoost") || action == QLatin1String("editEQ")) {
        // The target first, so the page opens on this row.
        presenter_->choose(target);
        presenter_->select(action == QLatin1String("editBoost") ? SettingsPage::boost : SettingsPage::eq);
    } else if (action == QLatin1String("copy")) {
        p->setClipboard(p->settings(target));
    } else if (action == QLatin1String("paste")) {
        // The clipboard is read again here, as it may have changed since the menu was built; when
        // empty, nothing is pasted.
        if (const auto copied = p->clipboard()) p->paste(*copied, target);
    } else if (action == QLatin1String("applyToAll")) {
        p->applyToAll(target);
    } else if (action == QLatin1String("forget")) {
        // Asked again because the menu may be out of date: the output may have started playing, or
        // been forgotten, since it was opened.
        if (canForget(key)) p->forget(key);
    }
}

} // namespace mufflin
