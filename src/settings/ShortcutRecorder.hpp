#pragma once
// ShortcutRecorder: the control with which the user gives one global shortcut to one
// target (a built-in action, or a preset), behind the view that draws it (ShortcutField).
// It shows the target's stored shortcut as key caps, records a new combination after a
// click, clears it with Delete or Backspace, and marks a shortcut that failed to register.
// It stores and reads only through HotKeys' static operations; it never grabs a key itself.
//
// While it records, it watches every key and mouse press of the program (an application
// event filter): a key press and its shortcut-override event are consumed, so no other
// control and no window shortcut (Ctrl+W) sees them; a left press anywhere stops recording
// and goes on to what it hit. The live HotKeys is paused meanwhile, so pressing some
// target's shortcut reaches the recorder instead of firing, and resumed on every way out:
// a key that ends it, a press, any window of the program losing the keyboard, and the
// recorder going. A combination HotKeys::isAllowed refuses beeps (Beeper) and recording
// goes on. Only one recorder records at a time: starting one stops the other.
//
// What it shows follows the store (a changed combination, not a changed label),
// HotKeys' failedDidChange, triggersDidChange and reachDidChange (where no shortcut can
// work, none is marked as failed: the Controls page says so once). Where the desktop
// binds the shortcuts itself and reports other keys for one than the stored combination
// (the user changed it in the desktop's settings), the caps show the desktop's keys. Owned by its
// view, which makes it over the engine's store (ViewServices); made in C++, it is given the
// store. Main thread. The live HotKeys is held weakly through HotKeys::current().

#include "model/HotKeys.hpp"
#include "platform/Installed.hpp"
#include "platform/hotkeys/KeyTable.hpp"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QKeyEvent;
class QWindow;

namespace mufflin {

// The sound of a refused key: the desktop's bell in the program, a counter in tests.
class Beeper : public platform::Installed<Beeper> {
public:
    virtual ~Beeper();
    virtual void beep() = 0;

    // The installed beeper; without one, the system's, made on first use.
    static Beeper& shared();
};

using ScopedBeeper = platform::ScopedInstall<Beeper>;

// QApplication::beep.
class SystemBeeper final : public Beeper {
public:
    void beep() override;
};

namespace shortcutrecorder {

// What one key press does while recording.
enum class Outcome {
    store,  // the combination becomes the target's shortcut; recording stops
    clear,  // Delete or Backspace without Ctrl, Alt or Super: no shortcut; recording stops
    cancel, // Escape without Ctrl, Alt or Super: nothing changes; recording stops
    refuse, // not a combination a shortcut may have: a beep, and recording goes on
    ignore, // a modifier key on its own: recording goes on quietly
};

struct Step {
    Outcome outcome = Outcome::ignore;
    HotKeys::Shortcut shortcut; // for store
};

// The key of a key event: from its scan code (the X keycode) when it has one, else from
// Qt's key (synthetic events carry no scan code); null for a key with no stored code.
const platform::KeyTable::Key* keyOf(int qtKey, quint32 nativeScanCode, Qt::KeyboardModifiers modifiers);
const platform::KeyTable::Key* keyOf(const QKeyEvent& event);

// The step for a key (null: a key with no stored code) held with a stored modifier mask.
// The label comes from the key itself, never from the text the combination types.
Step step(const platform::KeyTable::Key* key, quint32 modifiers);

// The help for a failed registration: "Another app is using this shortcut. ..." for
// HotKeyRegistrar::inUse, "This shortcut isn't working. ..." for any other status.
QString failureHelp(qint32 status);

// The caps' opacity: 0.75 while the pointer is over the control.
double capsOpacity(bool hovered);

} // namespace shortcutrecorder

class ShortcutRecorder : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The target: a built-in action by name ("openPanel", ...) or a preset by its id.
    // Setting one clears the other; an unknown name or id leaves no target (an inert control).
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY targetChanged)
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY targetChanged)
    // What the shortcut does, for the accessibility name; an action's title unless given.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)

    Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(bool hasShortcut READ hasShortcut NOTIFY shownChanged)
    // The stored shortcut's caps, or the desktop's keys for it when they differ.
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY shownChanged)
    Q_PROPERTY(bool isSetByDesktop READ isSetByDesktop NOTIFY shownChanged)
    // A shown shortcut whose registration failed, and why.
    Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY shownChanged)
    Q_PROPERTY(QString failureHelp READ failureHelp NOTIFY shownChanged)
    // The failure's help, else what the desktop set, else "Click to change".
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY shownChanged)
    // "Open Mufflin shortcut"; "None", or the caps joined by spaces with the failure's help.
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY titleChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY shownChanged)

public:
    // Made by QML: the store comes with classBegin.
    explicit ShortcutRecorder(QObject* parent = nullptr);
    // Over `store`, which outlives it.
    explicit ShortcutRecorder(platform::UserDefaults& store, QObject* parent = nullptr);
    ~ShortcutRecorder() override;

    void classBegin() override;
    void componentComplete() override {}

    QString action() const;
    void setAction(const QString& name);
    QString presetId() const;
    void setPresetId(const QString& id);
    std::optional<HotKeys::Target> target() const { return target_; }
    void setTarget(const std::optional<HotKeys::Target>& target);

    QString title() const;
    void setTitle(const QString& title);

    bool isRecording() const { return recording_; }
    std::optional<HotKeys::Shortcut> shortcut() const { return shortcut_; }
    bool hasShortcut() const { return shortcut_.has_value(); }
    QStringList keyCaps() const;
    bool isSetByDesktop() const;
    std::optional<qint32> failure() const { return failure_; }
    bool hasFailure() const { return shortcut_ && failure_; }
    QString failureHelp() const;
    QString toolTip() const;
    QString accessibleName() const;
    QString accessibleValue() const;
    // Whether it is watching the program's events (exactly while recording).
    bool isMonitoring() const { return monitoring_; }

    // The control's click. Nothing happens without a target or while recording.
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    // Reads the stored shortcut and the failure again (as the control comes on screen).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE static double capsOpacity(bool hovered) { return shortcutrecorder::capsOpacity(hovered); }

    // One key press while recording, as the event filter hands it on.
    void record(const platform::KeyTable::Key* key, quint32 modifiers);

signals:
    void targetChanged();
    void titleChanged();
    void recordingChanged();
    void shownChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void useStore(platform::UserDefaults& store);
    void reloadShortcut();
    void refreshRegistration();
    void setShown(const std::optional<HotKeys::Shortcut>& shortcut, std::optional<qint32> failure,
                  const QString& trigger);
    void stopMonitoring();
    void focusWindowChanged(QWindow* window);

    platform::UserDefaults* store_ = nullptr;
    std::optional<HotKeys::Target> target_;
    QString title_;
    bool recording_ = false;
    bool monitoring_ = false;
    std::optional<HotKeys::Shortcut> shortcut_;
    std::optional<qint32> failure_;
    QString trigger_; // the desktop's text for the keys, when it said
    QPointer<QWindow> focusWindow_;
    QMetaObject::Connection focusConnection_;
    QMetaObject::Connection storeConnection_;
    QMetaObject::Connection failedConnection_;
    QMetaObject::Connection triggersConnection_;
    QMetaObject::Connection reachConnection_;

    // The one recorder recording now.
    static QPointer<ShortcutRecorder> recording;
};

// The edge of the recorder's text faces: a 1 px line inside a rounded rectangle (radius 5),
// solid while recording, dashed (3 on, 2 off) around "None".
class ShortcutFrame : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(bool dashed MEMBER dashed_ NOTIFY changed)

public:
    explicit ShortcutFrame(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QColor color_;
    bool dashed_ = false;
};

} // namespace mufflin
