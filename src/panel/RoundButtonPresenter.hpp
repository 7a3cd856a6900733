#pragma once
// RoundButtonPresenter: what every round action button of the panel shows, as its
// presenter hands it to the view (RoundButton.qml): the face (symbol, tint, the hue of a
// feature tint, the id of the button), the help text the pointer's tip shows, and the
// accessibility label, both naming the action a press takes. Each button's presenter
// derives from it and decides these from its own inputs. Main thread.

#include "panel/ActionCluster.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class RoundButtonPresenter : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(mufflin::RoundIconStyle::Tint tint READ tint NOTIFY changed)
    Q_PROPERTY(QString hue READ hue NOTIFY changed)
    Q_PROPERTY(QString glassID READ glassID NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY changed)

public:
    using Face = RowActions::Summary;
    struct Texts {
        QString help;
        QString label;
        bool operator==(const Texts&) const = default;
    };

    explicit RoundButtonPresenter(QObject* parent = nullptr) : QObject(parent) {}

    const Face& face() const { return face_; }
    const Texts& texts() const { return texts_; }
    QString symbol() const { return face_.symbol; }
    RoundIconStyle::Tint tint() const { return face_.tint; }
    QString hue() const { return face_.hue; }
    QString glassID() const { return face_.glassID; }
    QString helpText() const { return texts_.help; }
    QString accessibilityLabel() const { return texts_.label; }

signals:
    void changed();

protected:
    // Sets an input of a subclass; whether it changed.
    template <class T> static bool assign(T& field, const T& value) {
        if (field == value) return false;
        field = value;
        return true;
    }
    // Shows a new face and texts; tells the view only when something differs.
    void show(const Face& face, const Texts& texts);

private:
    Face face_;
    Texts texts_;
};

} // namespace mufflin
