#pragma once
// The panel's first-run tour: three steps kept under "panelTip" (0 slider, 1 buttons,
// 2 settings, 3 done). Every view reads the stored value and keeps no copy, so all cards and
// outlines change together; an absent key or a number that names no step reads as done.
//   - PanelTipCardPresenter: one tip card, which shows only on the steps it is given: the
//     title, "2 of 3", the text, "Skip Tips" (not on the last step) and "Next" or "Done".
//   - TipHighlightPresenter: the outline of one step around a control; it shows only on
//     that step and only where the view says the control is the tip's target.
// Main thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

enum class PanelTip { slider = 0, buttons = 1, settings = 2, done = 3 };

namespace paneltip {
// The step in force, as every reader reads it.
PanelTip current();
void store(PanelTip tip);
PanelTip next(PanelTip tip);

struct Texts {
    QString title;
    QString text;
};
Texts texts(PanelTip tip, bool hasApps);
// "1 of 3" ... "3 of 3"; done counts as the last step.
QString counter(PanelTip tip);
} // namespace paneltip

class PanelTipCardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The steps this card shows, by raw value.
    Q_PROPERTY(QVariantList tips READ tipsForViews WRITE setTipsFromViews NOTIFY inputsChanged)
    Q_PROPERTY(bool hasApps READ hasApps WRITE setHasApps NOTIFY inputsChanged)
    Q_PROPERTY(bool shows READ shows NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY changed)
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY changed)

public:
    explicit PanelTipCardPresenter(QObject* parent = nullptr);

    QList<int> tips() const { return tips_; }
    void setTips(const QList<int>& tips);
    QVariantList tipsForViews() const;
    void setTipsFromViews(const QVariantList& tips);
    bool hasApps() const { return hasApps_; }
    void setHasApps(bool hasApps);

    bool shows() const { return tips_.contains(int(current_)); }
    QString title() const { return paneltip::texts(current_, hasApps_).title; }
    QString text() const { return paneltip::texts(current_, hasApps_).text; }
    QString counter() const { return paneltip::counter(current_); }
    bool showsSkip() const { return current_ != PanelTip::settings; }
    QString nextTitle() const;

    // "Next" or "Done": the next step.
    Q_INVOKABLE void next();
    // "Skip Tips": the tour is over.
    Q_INVOKABLE void skip();

signals:
    void inputsChanged();
    void changed();

private:
    void follow();

    QList<int> tips_;
    bool hasApps_ = true;
    PanelTip current_ = PanelTip::done;
};

class TipHighlightPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int tip READ tip WRITE setTip NOTIFY inputsChanged)
    // The control stands where the tips point.
    Q_PROPERTY(bool isTarget READ isTarget WRITE setTarget NOTIFY inputsChanged)
    Q_PROPERTY(bool shows READ shows NOTIFY showsChanged)

public:
    static bool showsOutline(PanelTip tip, bool isTarget, PanelTip current) {
        return isTarget && tip == current && tip != PanelTip::done;
    }

    explicit TipHighlightPresenter(QObject* parent = nullptr);

    int tip() const { return int(tip_); }
    void setTip(int tip);
    bool isTarget() const { return isTarget_; }
    void setTarget(bool isTarget);
    bool shows() const { return shows_; }

signals:
    void inputsChanged();
    void showsChanged();

private:
    void update();

    PanelTip tip_ = PanelTip::done;
    bool isTarget_ = false;
    bool shows_ = false;
};

} // namespace mufflin
