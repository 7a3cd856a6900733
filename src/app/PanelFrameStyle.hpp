#pragma once
// PanelFrameStyle: what the panel window decides for its frame (PanelFrame.qml): the panel
// background in force and whether the soft shadow shows (a window cut to the panel's shape
// has no room for it). A press that no view of the panel took comes back to the window
// through it. The window owns one and makes the frame with it; a view test may make one in
// QML. Main thread.

#include "model/Preferences.hpp"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class PanelFrameStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The background's raw value, as the backdrop takes it; anything else reads as frosted.
    Q_PROPERTY(QString background READ background WRITE setBackgroundName NOTIFY changed)
    Q_PROPERTY(bool shadowed READ isShadowed WRITE setShadowed NOTIFY changed)

public:
    explicit PanelFrameStyle(QObject* parent = nullptr) : QObject(parent) {}

    PanelBackground backgroundValue() const { return background_; }
    QString background() const { return panelbackground::rawValue(background_); }
    void setBackground(PanelBackground background);
    void setBackgroundName(const QString& raw);
    bool isShadowed() const { return shadowed_; }
    void setShadowed(bool shadowed);

    // The frame's press that no view took, in the frame's coordinates.
    Q_INVOKABLE void pressUnclaimed(double x, double y) { emit unclaimedPress(QPointF(x, y)); }

signals:
    void changed();
    void unclaimedPress(QPointF position);

private:
    PanelBackground background_ = PanelBackground::frosted;
    bool shadowed_ = true;
};

} // namespace mufflin
