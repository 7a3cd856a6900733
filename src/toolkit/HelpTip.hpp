#pragma once
// HelpTip: the tip a control shows while the pointer rests on it, naming what a press
// does. Half a second after the pointer comes to rest over the control, the text shows
// beside the pointer as a tip window of its own (so it is not cut by a small panel), in
// the look in force; it goes when the pointer leaves or the text empties. The wait runs on
// the scheduler. Main thread.

#include "platform/Task.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class HelpTip : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The pointer is over the control.
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool showing READ isShowing NOTIFY showingChanged)

public:
    static constexpr Seconds delay = 0.5;

    explicit HelpTip(QObject* parent = nullptr);
    ~HelpTip() override;

    QString text() const { return text_; }
    void setText(const QString& text);
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);
    bool isShowing() const { return showing_; }

signals:
    void textChanged();
    void hoveredChanged();
    void showingChanged();

private:
    Task showLater();
    void setShowing(bool showing);

    QString text_;
    bool hovered_ = false;
    bool showing_ = false;
    Task waiting_;
};

} // namespace mufflin
