#pragma once
// MixerLayoutPresenter: the mixer's row of channel strips. It keeps the same lists as the
// cards (appCards: the pinned apps, then the playing ones; quietApps: the grid) and the
// same opened quiet app, which the mixer shows as a strip at the end of the row rather
// than as a card under the grid. From the number of strips it sizes the layout: four strips
// or fewer keep it 304 points wide, five or more 378 (a longer row scrolls), and the quiet
// grid fits as many icons to a row as that width allows. It says when the opened quiet
// strip needs a divider of its own (only after app strips; the master strip's divider
// serves otherwise) and asks the view to scroll to that strip whenever the opened quiet app
// comes to be shown. Main thread.

#include "panel/CardsLayoutPresenter.hpp"

namespace mufflin {

class MixerLayoutPresenter : public CardsLayoutPresenter {
    Q_OBJECT
    QML_ELEMENT

    // The layout's width in points.
    Q_PROPERTY(double width READ width NOTIFY metricsChanged)
    Q_PROPERTY(int stripCount READ stripCount NOTIFY metricsChanged)
    Q_PROPERTY(bool hasQuietStrip READ hasQuietStrip NOTIFY metricsChanged)
    Q_PROPERTY(bool showsQuietDivider READ showsQuietDivider NOTIFY metricsChanged)
    Q_PROPERTY(double stripWidth READ stripWidth CONSTANT)
    Q_PROPERTY(double stripSpacing READ stripSpacing CONSTANT)

public:
    static constexpr double stripWidth() { return 68; }
    static constexpr double stripSpacing() { return 6; }

    struct Metrics {
        int strips = 1;
        double width = 0;
        int perRow = 1;
        bool operator==(const Metrics&) const = default;
    };
    // The master strip, one per listed app and the opened quiet app's strip.
    static Metrics metricsFor(int apps, bool hasQuietStrip);
    // Where the row's content starts so that a strip ending at `stripRight` stands at the
    // view's trailing edge, within the content's bounds.
    Q_INVOKABLE static double scrollOffset(double stripRight, double viewWidth, double contentWidth);

    explicit MixerLayoutPresenter(QObject* parent = nullptr);

    double width() const { return metrics_.width; }
    int stripCount() const { return metrics_.strips; }
    bool hasQuietStrip() const { return openedQuietApp() != nullptr; }
    bool showsQuietDivider() const { return quietDivider_; }

signals:
    void metricsChanged();
    // The opened quiet app's strip came to be shown: the row scrolls to it.
    void scrollToQuietStrip();

private:
    void update();

    Metrics metrics_;
    bool quietDivider_ = false;
    QString shownQuietAppID_;
};

} // namespace mufflin
