#pragma once
// AppStripPresenter: one app's strip in the mixer. It is the app card's presenter (the same
// summary, effect hue and level handlers) with what the narrow strip shows differently: the
// pin is not folded into the cluster but floats over the strip's corner while the app is
// pinned or the pointer is over the strip, so the summary skips it; the caption's second line
// says "Muted" or "Not playing"; and the strip of a quiet app opened from the grid is dimmed
// until the pointer is over it, as the grid's icons are, and leaves out a level that reads
// full. Main thread.

#include "panel/AppCardPresenter.hpp"

namespace mufflin {

class AppStripPresenter : public AppCardPresenter {
    Q_OBJECT
    QML_ELEMENT

    // The strip of the quiet app opened from the grid.
    Q_PROPERTY(bool isQuiet READ isQuiet WRITE setQuiet NOTIFY stripChanged)
    // The pointer is over the strip.
    Q_PROPERTY(bool isHovered READ isHovered WRITE setHovered NOTIFY stripChanged)
    Q_PROPERTY(bool showsPin READ showsPin NOTIFY stripChanged)
    // The percentage shows (a quiet strip at full level shows none, tinted or not).
    Q_PROPERTY(bool showsLevel READ showsLevel NOTIFY stripChanged)
    // The opacity of the strip's content: a quiet strip is dimmed until hovered.
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY stripChanged)
    // The caption's second line: "Muted", "Not playing" or empty; subtitleIsMuted says it
    // takes the muted colour rather than the secondary one.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool subtitleIsMuted READ subtitleIsMuted NOTIFY changed)

public:
    struct Caption {
        QString subtitle;
        bool isMuted = false;
        bool operator==(const Caption&) const = default;
    };
    static Caption captionFor(bool isMuted, bool isPlaying);
    static bool showsPinFor(bool isPinned, bool isHovered) { return isPinned || isHovered; }
    static bool showsLevelFor(bool isQuiet, float volume);
    static double contentOpacityFor(bool isQuiet, bool isHovered) { return isQuiet && !isHovered ? 0.6 : 1; }

    explicit AppStripPresenter(QObject* parent = nullptr);

    bool isQuiet() const { return quiet_; }
    void setQuiet(bool quiet);
    bool isHovered() const { return hovered_; }
    void setHovered(bool hovered);
    bool showsPin() const { return showsPinFor(flags().isPinned, hovered_); }
    bool showsLevel() const;
    double contentOpacity() const { return contentOpacityFor(quiet_, hovered_); }
    QString subtitle() const { return caption().subtitle; }
    bool subtitleIsMuted() const { return caption().isMuted; }
    RowActions::Summary summary() const override;

signals:
    void stripChanged();

private:
    Caption caption() const;

    bool quiet_ = false;
    bool hovered_ = false;
};

} // namespace mufflin
