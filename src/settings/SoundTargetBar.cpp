/*
 * Builds the picker's entries and its texts afresh on each read, from the presenter's target and
 * the output profiles reached through that presenter. Since nothing is cached, one changed signal,
 * relayed from both sources, is enough to make the view read all three properties again. A choice
 * travels the other way: the view hands back one of the maps built here, and its keys are turned
 * into a target for the presenter. The two static texts depend only on the profiles passed in, so
 * they need no bar.
 */
#include "settings/SoundTargetBar.hpp"

#include "features/OutputProfiles.hpp"
#include "platform/OutsideText.hpp"
#include "settings/SettingsMenu.hpp"
#include "settings/SettingsPresenter.hpp"

namespace mufflin {
namespace {

QVariantMap entry(const QString& title, bool checked) {
    return {{QStringLiteral("title"), title}, {QStringLiteral("checked"), checked}};
}

} // namespace

SoundTargetBar::SoundTargetBar(QObject* parent) : QObject(parent) {}

void SoundTargetBar::setPresenter(SettingsPresenter* presenter) {
    if (presenter_ == presenter) return;
    if (presenter_) presenter_->disconnect(this);
    // profiles() goes through presenter_, so the old profiles must be let go of before presenter_
    // is replaced; afterwards it would return the new ones.
    if (OutputProfiles* old = profiles()) old->disconnect(this);
    presenter_ = presenter;
    if (presenter) {
        connect(presenter, &SettingsPresenter::targetChanged, this, &SoundTargetBar::changed);
        if (OutputProfiles* p = profiles()) {
            connect(p, &OutputProfiles::outputsChanged, this, &SoundTargetBar::changed);
            connect(p, &OutputProfiles::currentKeyChanged, this, &SoundTargetBar::changed);
            connect(p, &OutputProfiles::globalChanged, this, &SoundTargetBar::changed);
        }
    }
    emit presenterChanged();
    emit changed();
}

OutputProfiles* SoundTargetBar::profiles() const {
    return presenter_ ? presenter_->profiles() : nullptr;
}

QVariantList SoundTargetBar::entries() const {
    // Without a presenter the list still holds a ticked "Global" entry and the divider.
    const SoundTarget target = presenter_ ? presenter_->target() : SoundTarget::global();
    QVariantMap global = entry(QStringLiteral("Global"), target.isGlobal());
    global.insert(QStringLiteral("global"), true);
    QVariantList list{global, SettingsMenu::divider()};
    if (OutputProfiles* p = profiles()) {
        for (const KnownOutput& output : p->outputs()) {
            const bool playing = p->currentKey() == output.id;
            const QString name = platform::shownName(output.name);
            // Only the title passes through shownName; the id is stored untouched, because choose
            // looks the output up by it. A global target has no output key, which equals no id, so
            // no output is ticked beside "Global".
            QVariantMap item =
                entry(playing ? name + QStringLiteral(" (playing)") : name, target.outputKey() == output.id);
            item.insert(QStringLiteral("outputKey"), output.id);
            list << item;
        }
    }
    return list;
}

QString SoundTargetBar::chosenTitle() const {
    // Reusing the entries keeps this title identical to the ticked one, " (playing)" included.
    for (const QVariant& e : entries()) {
        const QVariantMap map = e.toMap();
        if (map.value(QStringLiteral("checked")).toBool())
            return map.value(QStringLiteral("title")).toString();
    }
    return {};
}

QString SoundTargetBar::caption() const {
    OutputProfiles* p = profiles();
    if (!p) return QStringLiteral("Used by 0 outputs without their own settings.");
    return usageCaption(*p, presenter_->target());
}

void SoundTargetBar::choose(const QVariantMap& entry) {
    if (!presenter_) return;
    if (entry.value(QStringLiteral("global")).toBool()) {
        presenter_->choose(SoundTarget::global());
        return;
    }
    const QString key = entry.value(QStringLiteral("outputKey")).toString();
    OutputProfiles* p = profiles();
    // An absent key reads as an empty string, so an entry carrying neither "global" nor
    // "outputKey" ends here and leaves the target as it was.
    if (!p || key.isEmpty() || !p->knownOutput(key)) return;
    presenter_->choose(SoundTarget::output(key));
}

QString SoundTargetBar::usageCaption(const OutputProfiles& profiles, const SoundTarget& target) {
    if (const auto& key = target.outputKey()) {
        const auto output = profiles.knownOutput(*key);
        if (!output) return {};
        if (!output->own)
            return platform::shownName(output->name) +
                   QStringLiteral(" uses the global settings. Changing anything here gives it its own.");
        return QStringLiteral("Only for %1.").arg(platform::shownName(output->name));
    }
    // Counts the outputs without settings of their own: with three remembered and one having its
    // own, the caption says 2. Exactly one gets the singular sentence; zero takes the plural.
    qsizetype following = 0;
    for (const KnownOutput& output : profiles.outputs())
        if (!output.own) ++following;
    if (following == 1) return QStringLiteral("Used by 1 output without its own settings.");
    return QStringLiteral("Used by %1 outputs without their own settings.").arg(following);
}

QString SoundTargetBar::targetSummary(const OutputProfiles& profiles,
                                      const std::optional<QString>& outputKey) {
    if (!outputKey)
        return QStringLiteral("For outputs without their own \u00B7 ") + profiles.global().summary();
    const auto output = profiles.knownOutput(*outputKey);
    // Unlike usageCaption, an output that is not remembered gets no empty text here: it falls
    // through to whatever settings the profiles give for its key.
    if (output && !output->own) return QStringLiteral("Uses the global settings");
    return profiles.settings(SoundTarget::output(*outputKey)).summary();
}

} // namespace mufflin
