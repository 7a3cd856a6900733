#pragma once
// OutputMenuPresenter: the capsule at the right of the panel's header and its menu. The
// capsule names the output that plays sound now (its symbol, and its data source's name
// when it has one), with a pink dot when that output keeps its own sound settings; with no
// listed device as the default it reads "No output" beside a plain speaker. Its menu lists
// every output by its device name, the default one checked; choosing one makes it the
// system's default output (a failure shows as the panel's error line), and an output that
// has gone since the menu opened changes nothing. Main thread.

#include "features/SoundModel.hpp"
#include "toolkit/MenuModel.hpp"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)

Q_MOC_INCLUDE("features/SoundModel.hpp")

namespace mufflin {

struct OutputDevice;
class OutputProfiles;
class SoundModel;
class VolumeController;

class OutputMenuPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The volume model and its features; null in tests of the view alone.
    Q_PROPERTY(mufflin::SoundModel* sound READ sound WRITE setSound NOTIFY soundChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY labelChanged)
    Q_PROPERTY(QString name READ name NOTIFY labelChanged)
    Q_PROPERTY(bool hasOwnSettings READ hasOwnSettings NOTIFY labelChanged)
    Q_PROPERTY(QString helpText READ helpText CONSTANT)
    Q_PROPERTY(QString ownSettingsHelp READ ownSettingsHelp CONSTANT)

public:
    struct Label {
        QString symbol;
        QString name;
        bool operator==(const Label&) const = default;
    };
    // The capsule's symbol and name for the default output among these devices.
    static Label labelFor(const QList<OutputDevice>& devices, quint32 defaultID);
    // The current output is remembered and has its own settings.
    static bool hasOwnSettings(const OutputProfiles& profiles);
    // The menu: one checkable row per device, in the monitor's order.
    static MenuModel menuFor(VolumeController& controller);
    // Makes the device with this id the default output; nothing when none is listed with it.
    static void choose(VolumeController& controller, quint32 deviceID);

    explicit OutputMenuPresenter(QObject* parent = nullptr);

    SoundModel* sound() const { return sound_; }
    void setSound(SoundModel* sound);
    QString symbol() const { return label_.symbol; }
    QString name() const { return label_.name; }
    bool hasOwnSettings() const { return hasOwnSettings_; }
    static QString helpText() { return QStringLiteral("Choose where sound plays"); }
    static QString ownSettingsHelp() { return QStringLiteral("This output has its own settings"); }

    // Opens the menu under the capsule.
    Q_INVOKABLE void popupBelow(QQuickItem* capsule);

signals:
    void soundChanged();
    void labelChanged();

private:
    void update();

    QPointer<SoundModel> sound_;
    QList<QMetaObject::Connection> connections_;
    Label label_{QStringLiteral("hifispeaker"), QStringLiteral("No output")};
    bool hasOwnSettings_ = false;
};

} // namespace mufflin
