#pragma once
// PointerContent: what the pointer bubble says, for its view (PointerBubbleView.qml) to lay out:
// where its arrow points, or that the icon cannot be seen, with a title and a message.
// PointerBubble owns one, makes the view with it and fills it on each show. Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class PointerContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bubble's content comes from PointerBubble")

    Q_PROPERTY(bool isIconHidden READ isIconHidden NOTIFY changed)
    // The arrow tip's x; negative without an arrow.
    Q_PROPERTY(double arrowX READ arrowX NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    struct Fields {
        bool isIconHidden = false;
        double arrowX = -1;
        QString title;
        QString message;
        bool operator==(const Fields&) const = default;
    };

    explicit PointerContent(QObject* parent = nullptr) : QObject(parent) {}

    void set(const Fields& fields);

    bool isIconHidden() const { return fields_.isIconHidden; }
    double arrowX() const { return fields_.arrowX; }
    QString title() const { return fields_.title; }
    QString message() const { return fields_.message; }

signals:
    void changed();

private:
    Fields fields_;
};

} // namespace mufflin
