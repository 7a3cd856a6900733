#pragma once
// PointerContent: what the pointer bubble says, for its view (PointerBubbleView.qml) to lay out:
// its form (under the icon with an arrow pointing at it, or without an arrow where the icon's
// place is unknown or no tray shows it), its size, where its arrow points, a title and a
// message. PointerBubble owns one, makes the view with it and fills it on each show; a click on
// the bubble comes back through it. Main thread.

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class PointerContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bubble's content comes from PointerBubble")

    Q_PROPERTY(Form form READ form NOTIFY changed)
    Q_PROPERTY(double width READ width NOTIFY changed)
    Q_PROPERTY(double height READ height NOTIFY changed)
    // The arrow tip's x; negative without an arrow.
    Q_PROPERTY(double arrowX READ arrowX NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    // Pointing: hung under the icon, its arrow at it. InTray: a tray holds the icon but does
    // not say where, so the bubble cannot point. Hidden: no tray shows the icon. The last two
    // offer to open the panel.
    enum class Form { Pointing, InTray, Hidden };
    Q_ENUM(Form)

    struct Fields {
        Form form = Form::Pointing;
        QSizeF size;
        double arrowX = -1;
        QString title;
        QString message;
        bool operator==(const Fields&) const = default;
    };

    explicit PointerContent(QObject* parent = nullptr) : QObject(parent) {}

    void set(const Fields& fields);

    Form form() const { return fields_.form; }
    double width() const { return fields_.size.width(); }
    double height() const { return fields_.size.height(); }
    double arrowX() const { return fields_.arrowX; }
    QString title() const { return fields_.title; }
    QString message() const { return fields_.message; }

    // The view's click on the bubble or its button.
    Q_INVOKABLE void open() { emit openRequested(); }

signals:
    void changed();
    void openRequested();

private:
    Fields fields_;
};

} // namespace mufflin
