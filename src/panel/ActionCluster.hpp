#pragma once
// The folded row of round buttons that every row of the panel carries (an app card, an
// output card, the system card, a mixer strip):
//   - RowActions::Summary: the one state a folded row shows, chosen by the row's owner:
//     a symbol, its tint (with the hue of a feature tint) and the id of the button it
//     stands for ("mute", "pin", "calls", "boost", "output");
//   - ActionClusterFold: when the row is folded or expanded. The pointer entering the row
//     (or a margin of 8 around it) or a press of the summary expands it; leaving it folds
//     it a quarter of a second later, unless the pointer comes back first. At most one fold
//     waits at a time, and a fold never undoes a newer hover; a press leaves a waiting fold
//     alone. The wait runs on the scheduler.
// ActionCluster.qml draws it. Main thread.

#include "platform/Task.hpp"
#include "toolkit/Styles.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

namespace RowActions {

struct Summary {
    Q_GADGET
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(mufflin::RoundIconStyle::Tint tint MEMBER tint CONSTANT)
    // The palette hue of a feature tint ("yellow", "orange", "teal"); empty otherwise.
    Q_PROPERTY(QString hue MEMBER hue CONSTANT)
    Q_PROPERTY(QString glassID MEMBER glassID CONSTANT)

public:
    QString symbol;
    RoundIconStyle::Tint tint = RoundIconStyle::Off;
    QString hue;
    QString glassID;

    bool operator==(const Summary&) const = default;
};

} // namespace RowActions

class ActionClusterFold : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool expanded READ isExpanded NOTIFY expandedChanged)
    Q_PROPERTY(double hoverMargin READ hoverMargin CONSTANT)
    // What the folded summary says to assistive tools.
    Q_PROPERTY(QString summaryLabel READ summaryLabel CONSTANT)

public:
    static constexpr Seconds foldDelay = 0.25;
    // How far beyond the cluster the pointer still counts as over it.
    static double hoverMargin() { return 8; }

    explicit ActionClusterFold(QObject* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    static QString summaryLabel() { return QStringLiteral("Show buttons"); }
    // Whether a fold is waiting.
    bool isFolding() const { return folding_.isRunning(); }

    // The pointer entered (true) or left (false) the hover region.
    Q_INVOKABLE void hoverChanged(bool inside);
    // The folded summary was pressed.
    Q_INVOKABLE void press() { setExpanded(true); }
    // Changes the state only when it differs, so a repeat animates nothing.
    void setExpanded(bool expanded);

signals:
    void expandedChanged();

private:
    Task scheduleFold();

    bool expanded_ = false;
    Task folding_;
};

} // namespace mufflin
