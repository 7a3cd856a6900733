#pragma once
// PresetBarPresenter: the panel's row of presets, shown only while some preset exists. One
// button per preset in stored order (numbered from 1) switches it on, or off when it is the
// one in force; the name of the preset in force follows, then "Save" while the live levels
// or outputs differ from it, then a menu that makes a new preset from the current levels or
// opens the Presets page of the settings window. The buttons are a list model, so a new
// preset comes in at the end as a real insert. Main thread.

#include "features/Preset.hpp"
#include "features/SoundModel.hpp"
#include "toolkit/KeyedListModel.hpp"
#include "toolkit/MenuModel.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)

Q_MOC_INCLUDE("features/SoundModel.hpp")

namespace mufflin {

class PresetController;
class SoundModel;
class VolumeController;

// One preset's button: the preset, its 1-based number, whether it is in force and the
// help its button gives.
struct PresetButtonItem {
    Q_GADGET
    Q_PROPERTY(mufflin::Preset preset MEMBER preset CONSTANT)
    Q_PROPERTY(int number MEMBER number CONSTANT)
    Q_PROPERTY(bool isActive MEMBER isActive CONSTANT)
    Q_PROPERTY(QString helpText MEMBER helpText CONSTANT)

public:
    Preset preset;
    int number = 1;
    bool isActive = false;
    QString helpText;
    bool operator==(const PresetButtonItem&) const = default;
};

class PresetBarPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The volume model and its features; null in tests of the view alone.
    Q_PROPERTY(mufflin::SoundModel* sound READ sound WRITE setSound NOTIFY soundChanged)
    // Rows keyed by preset id; each item a PresetButtonItem.
    Q_PROPERTY(mufflin::KeyedListModel* buttons READ buttons CONSTANT)
    Q_PROPERTY(bool hasPresets READ hasPresets NOTIFY changed)
    // The preset in force; empty when none is.
    Q_PROPERTY(QString activeName READ activeName NOTIFY changed)
    Q_PROPERTY(bool showsSave READ showsSave NOTIFY changed)
    Q_PROPERTY(QString saveHelp READ saveHelp NOTIFY changed)
    Q_PROPERTY(QString menuHelp READ menuHelp CONSTANT)

public:
    static QString buttonHelp(const QString& name, bool isActive);
    static QString saveHelpFor(const QString& name);
    // The ellipsis menu; `openPresets` opens the Presets page.
    static MenuModel menuFor(VolumeController& controller, std::function<void()> openPresets);
    // A click on a preset's button: off when it is the one in force, else on.
    static void toggle(PresetController& presets, const QUuid& id);

    explicit PresetBarPresenter(QObject* parent = nullptr);

    SoundModel* sound() const { return sound_; }
    void setSound(SoundModel* sound);
    KeyedListModel* buttons() { return &buttons_; }
    bool hasPresets() const { return buttons_.count() > 0; }
    QString activeName() const { return activeName_; }
    bool showsSave() const { return showsSave_; }
    QString saveHelp() const { return activeName_.isEmpty() ? QString() : saveHelpFor(activeName_); }
    static QString menuHelp() { return QStringLiteral("Presets"); }

    Q_INVOKABLE void press(const QString& presetID);
    Q_INVOKABLE void save();
    Q_INVOKABLE void popupMenuBelow(QQuickItem* button);

signals:
    void soundChanged();
    void changed();
    // "Edit Presets…" was chosen.
    void openPresets();

private:
    void update();

    QPointer<SoundModel> sound_;
    QList<QMetaObject::Connection> connections_;
    KeyedListModel buttons_;
    QString activeName_;
    bool showsSave_ = false;
};

} // namespace mufflin
