/*
 * Words the master strip's help text and its muted caption. helpTextFor() takes the first reason
 * that applies, so a call during a lowered break still reads "others turned down for" the calling
 * app. reload() gathers those inputs from the sound model and stores the finished text.
 */
#include "panel/MasterStripPresenter.hpp"

#include "features/QuietBreakGuard.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "panel/PanelPresenter.hpp"
#include "platform/OutsideText.hpp"

namespace mufflin {

QString MasterStripPresenter::helpTextFor(const std::optional<QString>& callAppName, bool isLowered,
                                          const std::optional<QString>& effectsSummary) {
    const QString title = QStringLiteral("System volume");
    if (callAppName)
        return title + QStringLiteral(" \u00B7 others turned down for ") + platform::shownName(*callAppName);
    if (isLowered) return title + QStringLiteral(" \u00B7 turned down after a break");
    if (effectsSummary) return title + QStringLiteral(" \u00B7 ") + *effectsSummary;
    return title;
}

QString MasterStripPresenter::subtitle() const {
    return isMuted() ? QStringLiteral("Muted") : QString();
}

bool MasterStripPresenter::reload() {
    bool differs = SystemCardPresenter::reload();
    // The base class has done its own reload by now; without a sound model the last help text
    // stays.
    if (const SoundModel* s = sound())
        differs |=
            keep(help_, helpTextFor(s->controller().callAppName(), s->quietBreak().loweredTo().has_value(),
                                    PanelPresenter::effectsSummary(s->profiles())));
    return differs;
}

} // namespace mufflin
