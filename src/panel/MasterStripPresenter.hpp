#pragma once
// MasterStripPresenter: the mixer's strip of the system output. It is the system card's
// presenter (the same volume, mute, boost and handlers: a drag or scroll sets the default
// output's volume with unmute, scrolling does nothing while the output's volume cannot be
// set, an unmute starts the held-mute check) with the strip's own help text, which says
// what holds the volume now: a call first, then a quiet break, then the effects in force.
// Main thread.

#include "panel/SystemCardPresenter.hpp"

namespace mufflin {

class MasterStripPresenter : public SystemCardPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    // The caption's second line: "Muted" while muted, else empty.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    static QString helpTextFor(const std::optional<QString>& callAppName, bool isLowered,
                               const std::optional<QString>& effectsSummary);

    explicit MasterStripPresenter(QObject* parent = nullptr) : SystemCardPresenter(parent) {}

    QString helpText() const { return help_; }
    QString subtitle() const;

protected:
    bool reload() override;

private:
    QString help_ = QStringLiteral("System volume");
};

} // namespace mufflin
