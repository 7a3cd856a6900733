#pragma once
// ToggleButtonPresenter: the small round buttons of a row's action cluster that have two
// faces, the mute and the pin; it holds the state and the target. Main thread.
#include "panel/RoundButtonPresenter.hpp"

namespace mufflin {

// A button with two faces for what it acts on, `target` (an app's name, "the System"):
// its face and texts come from the subclass's tables for the state and the target.
class ToggleButtonPresenter : public RoundButtonPresenter {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY inputsChanged)

public:
    using FaceTable = Face (*)(bool on);
    using TextsTable = Texts (*)(bool on, const QString& target);

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    QString target() const { return target_; }
    void setTarget(const QString& target);

signals:
    void inputsChanged();

protected:
    ToggleButtonPresenter(FaceTable faceFor, TextsTable textsFor, QObject* parent);

private:
    void update();

    FaceTable faceFor_;
    TextsTable textsFor_;
    bool isOn_ = false;
    QString target_;
};

} // namespace mufflin
