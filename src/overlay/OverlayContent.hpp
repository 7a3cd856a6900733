#pragma once
// OverlayContent: what the volume overlay shows, for its view (VolumeOverlayView.qml) to lay out: an
// app's or the output's level, a preset switched on or off, or the notice that changes need
// the permission to record system audio. VolumeOverlay owns one, makes the view with it and
// fills it on each show; a click on the permission notice comes back through it. Main thread.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class OverlayContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The overlay's content comes from VolumeOverlay")

    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The app whose icon shows; 0 for the output's speaker.
    Q_PROPERTY(int iconPid READ iconPid NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    // The percentage or "Muted"; "On" or "Off" for a preset.
    Q_PROPERTY(QString levelText READ levelText NOTIFY changed)
    // The Preset, for a preset switch.
    Q_PROPERTY(QVariant preset READ preset NOTIFY changed)
    // The preset's 1-based place in the list.
    Q_PROPERTY(int number READ number NOTIFY changed)
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)

public:
    enum class Kind { Nothing, Level, Preset, Permission };
    Q_ENUM(Kind)

    struct Fields {
        Kind kind = Kind::Nothing;
        QString title;
        int iconPid = 0;
        double volume = 0;
        bool muted = false;
        QString levelText;
        QVariant preset;
        int number = 1;
        bool isOn = false;
        QString detail;
        bool operator==(const Fields&) const = default;
    };

    explicit OverlayContent(QObject* parent = nullptr) : QObject(parent) {}

    const Fields& fields() const { return fields_; }
    void set(const Fields& fields);

    Kind kind() const { return fields_.kind; }
    QString title() const { return fields_.title; }
    int iconPid() const { return fields_.iconPid; }
    double volume() const { return fields_.volume; }
    bool muted() const { return fields_.muted; }
    QString levelText() const { return fields_.levelText; }
    QVariant preset() const { return fields_.preset; }
    int number() const { return fields_.number; }
    bool isOn() const { return fields_.isOn; }
    QString detail() const { return fields_.detail; }

    // The view's click on the permission notice.
    Q_INVOKABLE void openSettings() { emit settingsRequested(); }

signals:
    void changed();
    void settingsRequested();

private:
    Fields fields_;
};

} // namespace mufflin
