/*
 * Records a keyboard shortcut for one target, an action or a preset, and keeps what the view shows
 * in step with the store and the live HotKeys. While recording, an application-wide event filter
 * takes the key presses; keyOf() finds the key, step() decides what the press means, and record()
 * carries it out. The static `recording` pointer lets one recorder at a time listen, and global
 * shortcuts are paused until it stops. A store has to be set before a target, because showing a
 * target reads it.
 */
#include "settings/ShortcutRecorder.hpp"

#include "features/Preset.hpp"
#include "platform/Log.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/UserDefaults.hpp"
#include "toolkit/ViewServices.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWindow>

namespace mufflin {

using platform::KeyTable;

Beeper::~Beeper() = default;

Beeper& Beeper::shared() {
    // The system beeper is made only when nothing has been installed before the first call.
    if (!installed()) install(new SystemBeeper); // lives as long as the process
    return *installed();
}

void SystemBeeper::beep() {
    QApplication::beep();
}

namespace shortcutrecorder {

namespace {
// Backspace (labelled Delete on some keyboards), Forward Delete and Escape.
constexpr quint32 backspaceCode = 51;
constexpr quint32 forwardDeleteCode = 117;
constexpr quint32 escapeCode = 53;
} // namespace

const KeyTable::Key* keyOf(int qtKey, quint32 nativeScanCode, Qt::KeyboardModifiers modifiers) {
    // The scan code names the physical key, so it is preferred to the Qt key, which changes with
    // layout and Shift. A scan code the table lacks gives null without trying the Qt key; that way
    // is for events carrying no scan code.
    if (nativeScanCode != 0) return KeyTable::byXKeycode(nativeScanCode);
    // Shift+Tab arrives as Backtab; the key is still Tab.
    if (qtKey == Qt::Key_Backtab) qtKey = Qt::Key_Tab;
    // The keypad flag tells keys apart that share a Qt key, such as the 1 on the keypad and the 1
    // in the top row.
    return KeyTable::byQtKey(qtKey, modifiers.testFlag(Qt::KeypadModifier));
}

const KeyTable::Key* keyOf(const QKeyEvent& event) {
    return keyOf(event.key(), event.nativeScanCode(), event.modifiers());
}

// Decides what a press means without touching any state. The order matters: an unknown key is
// refused, a modifier on its own is ignored so the user can go on to the full combination, and the
// clearing and cancelling keys are tested before isAllowed() can refuse them.
Step step(const KeyTable::Key* key, quint32 modifiers) {
    if (!key) return {Outcome::refuse, {}};
    if (key->modifier) return {Outcome::ignore, {}};
    // Bits outside the table's modifiers are dropped here, so they affect neither the tests below
    // nor the stored shortcut.
    modifiers &= KeyTable::allModifiers;
    // Shift does not count here: Shift+Backspace clears too.
    if (!(modifiers & (HotKeys::control | HotKeys::option | HotKeys::command))) {
        if (key->keyCode == backspaceCode || key->keyCode == forwardDeleteCode) return {Outcome::clear, {}};
        if (key->keyCode == escapeCode) return {Outcome::cancel, {}};
    }
    if (!HotKeys::isAllowed(key->keyCode, modifiers)) return {Outcome::refuse, {}};
    QString label = key->text().trimmed();
    // A key whose text is empty or only spaces still needs something visible on its cap.
    if (label.isEmpty()) label = QStringLiteral("?");
    return {Outcome::store, HotKeys::Shortcut{key->keyCode, modifiers, label}};
}

QString failureHelp(qint32 status) {
    if (status == platform::HotKeyRegistrar::inUse)
        return QStringLiteral("Another app is using this shortcut. Click to choose a different one.");
    return QStringLiteral("This shortcut isn't working. Click to choose a different one.");
}

double capsOpacity(bool hovered) {
    return hovered ? 0.75 : 1.0;
}

} // namespace shortcutrecorder

// The recorder now listening, or null. Being a QPointer, it also turns null when that recorder is
// destroyed.
QPointer<ShortcutRecorder> ShortcutRecorder::recording;

namespace {

const platform::Logger shortcutRecorderLog(QStringLiteral("HotKeys"));

// Where no shortcut can work at all, the Controls page says so once; no shortcut carries a
// warning of its own that other keys would not lift.
std::optional<qint32> failureShown(const HotKeys* live, const HotKeys::Target& target) {
    if (!live || live->reach() == platform::HotKeyRegistrar::Reach::none) return std::nullopt;
    return live->failure(target);
}

QString targetName(const HotKeys::Target& target) {
    // A target that is not an action is a preset, so its id can be read without a further test.
    if (const auto action = target.asAction()) return HotKeys::name(*action);
    return QStringLiteral("preset ") + uuidText(*target.asPreset());
}

} // namespace

ShortcutRecorder::ShortcutRecorder(platform::UserDefaults& store, QObject* parent)
    : ShortcutRecorder(parent) {
    useStore(store);
}

// QML calls this before it assigns the element's properties, so store_ is set by the time
// setAction() or setPresetId() leads to refresh(), which dereferences it.
void ShortcutRecorder::classBegin() {
    useStore(ViewServices::of(*this).store());
}

void ShortcutRecorder::useStore(platform::UserDefaults& store) {
    store_ = &store;
    storeConnection_ =
        connect(&store, &platform::UserDefaults::didChange, this, [this](const QStringList& keys) {
            // The store reports changes for all its keys; only the current target's key matters.
            // The target is looked up on each change, so setTarget() needs no new connection.
            if (target_ && keys.contains(HotKeys::storageKey(*target_))) reloadShortcut();
        });
}

ShortcutRecorder::ShortcutRecorder(QObject* parent) : QObject(parent) {
    // These three notices concern registration, not the stored shortcut, so they refresh only the
    // failure and the trigger. Until a target is set they do nothing.
    auto& center = platform::NotificationCenter::defaultCenter();
    failedConnection_ =
        center.observe(HotKeys::failedDidChange, this, [this](HotKeys*) { refreshRegistration(); });
    triggersConnection_ =
        center.observe(HotKeys::triggersDidChange, this, [this](HotKeys*) { refreshRegistration(); });
    reachConnection_ =
        center.observe(HotKeys::reachDidChange, this, [this](HotKeys*) { refreshRegistration(); });
}

ShortcutRecorder::~ShortcutRecorder() {
    // The view going ends recording, so the global shortcuts come back.
    stopRecording();
    // QObject would drop these connections only in its own destructor, after this class's members
    // are gone.
    disconnect(storeConnection_);
    disconnect(failedConnection_);
    disconnect(triggersConnection_);
    disconnect(reachConnection_);
}

QString ShortcutRecorder::action() const {
    if (target_)
        if (const auto action = target_->asAction()) return HotKeys::name(*action);
    return {};
}

void ShortcutRecorder::setAction(const QString& name) {
    // An empty name lets go of an action only: the view sets both properties.
    if (name.isEmpty() && !(target_ && target_->asAction())) return;
    const auto action = HotKeys::actionNamed(name);
    setTarget(action ? std::optional(HotKeys::Target::action(*action)) : std::nullopt);
}

QString ShortcutRecorder::presetId() const {
    if (target_)
        if (const auto id = target_->asPreset()) return uuidText(*id);
    return {};
}

void ShortcutRecorder::setPresetId(const QString& id) {
    if (id.isEmpty() && !(target_ && target_->asPreset())) return;
    const auto uuid = uuidFromText(id);
    setTarget(uuid ? std::optional(HotKeys::Target::preset(*uuid)) : std::nullopt);
}

void ShortcutRecorder::setTarget(const std::optional<HotKeys::Target>& target) {
    if (target_ == target) return;
    // Recording stops before the target changes, so a key pressed for the old target cannot be
    // stored for the new one.
    stopRecording();
    // Without a title of its own the recorder shows the action's, so a new target can change
    // title() too. Comparing before and after sends titleChanged only when the visible text
    // differs.
    const QString before = title();
    target_ = target;
    emit targetChanged();
    if (title() != before) emit titleChanged();
    refresh();
}

QString ShortcutRecorder::title() const {
    // A title that was set wins over the action's. A preset has no title here, so without a set
    // one the result is empty.
    if (!title_.isEmpty() || !target_) return title_;
    if (const auto action = target_->asAction()) return HotKeys::title(*action);
    return {};
}

void ShortcutRecorder::setTitle(const QString& title) {
    if (title_ == title) return;
    const QString before = this->title();
    title_ = title;
    if (this->title() != before) emit titleChanged();
}

QStringList ShortcutRecorder::keyCaps() const {
    if (!shortcut_) return {};
    // When the desktop reports a trigger that can be read as caps, those are shown, since they are
    // the keys that work; otherwise the stored shortcut's own caps are.
    return HotKeys::desktopCaps(trigger_, shortcut_).value_or(shortcut_->keyCaps());
}

bool ShortcutRecorder::isSetByDesktop() const {
    return shortcut_ && HotKeys::desktopCaps(trigger_, shortcut_).has_value();
}

QString ShortcutRecorder::failureHelp() const {
    return hasFailure() ? shortcutrecorder::failureHelp(*failure_) : QString();
}

QString ShortcutRecorder::toolTip() const {
    if (hasFailure()) return failureHelp();
    if (isSetByDesktop()) return QStringLiteral("Set in your desktop's settings, where you can change it.");
    return QStringLiteral("Click to change");
}

QString ShortcutRecorder::accessibleName() const {
    return title() + QStringLiteral(" shortcut");
}

QString ShortcutRecorder::accessibleValue() const {
    if (!shortcut_) return QStringLiteral("None");
    QString value = keyCaps().join(QLatin1Char(' '));
    if (hasFailure())
        value += QStringLiteral(". ") + failureHelp();
    else if (isSetByDesktop())
        value += QStringLiteral(". Set in your desktop's settings.");
    return value;
}

void ShortcutRecorder::setShown(const std::optional<HotKeys::Shortcut>& shortcut,
                                std::optional<qint32> failure, const QString& trigger) {
    // Shortcuts that differ only in their label compare equal, so the label is checked separately.
    // If either side is absent, the comparison of the optionals has already settled it.
    const auto sameLabel = [](const auto& a, const auto& b) { return !a || !b || a->key == b->key; };
    if (shortcut == shortcut_ && sameLabel(shortcut, shortcut_) && failure == failure_ && trigger == trigger_)
        return;
    shortcut_ = shortcut;
    failure_ = failure;
    trigger_ = trigger;
    emit shownChanged();
}

// Reads everything anew for a changed target. refreshRegistration() keeps the shown shortcut and
// reloadShortcut() keeps the shown failure and trigger, so each notice updates just its own part.
void ShortcutRecorder::refresh() {
    if (!target_) {
        setShown(std::nullopt, std::nullopt, {});
        return;
    }
    const HotKeys* live = HotKeys::current();
    setShown(HotKeys::shortcut(*store_, *target_), failureShown(live, *target_),
             live ? live->trigger(*target_).value_or(QString()) : QString());
}

void ShortcutRecorder::refreshRegistration() {
    if (!target_) return;
    const HotKeys* live = HotKeys::current();
    setShown(shortcut_, failureShown(live, *target_),
             live ? live->trigger(*target_).value_or(QString()) : QString());
}

// A new label for the same combination is not a change worth showing.
void ShortcutRecorder::reloadShortcut() {
    if (!target_) return;
    const auto stored = HotKeys::shortcut(*store_, *target_);
    if (stored == shortcut_) return;
    setShown(stored, failure_, trigger_);
}

void ShortcutRecorder::startRecording() {
    if (recording_ || !target_) return;
    // The other recorder must stop before the pause below, because its stopRecording() lifts the
    // pause.
    if (recording && recording != this) recording->stopRecording();
    recording = this;
    recording_ = true;
    shortcutRecorderLog.info(QStringLiteral("Recording a shortcut for ") + targetName(*target_));
    if (HotKeys* live = HotKeys::current()) {
        // The pause takes effect through registerHotKeys(), so the two calls belong together.
        // Without them, pressing a combination already in use could fire its shortcut instead of
        // being recorded.
        live->setPaused(true);
        live->registerHotKeys();
    }
    monitoring_ = true;
    // The filter sits on the application, so it sees keys whichever window or item they are sent
    // to.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The present focus window is noted before listening, so that the first change can be
        // recognised as a loss.
        focusWindow_ = QGuiApplication::focusWindow();
        focusConnection_ =
            connect(gui, &QGuiApplication::focusWindowChanged, this, &ShortcutRecorder::focusWindowChanged);
    }
    emit recordingChanged();
}

void ShortcutRecorder::stopRecording() {
    // Harmless when nothing is being recorded: both this call and the test below return early, so
    // setTarget() and the destructor can call it at any time.
    stopMonitoring();
    if (!recording_) return;
    // Cleared before the hot keys and listeners are told, so a nested call ends at the test above
    // and the pause is lifted once.
    recording_ = false;
    if (recording == this) recording.clear();
    if (HotKeys* live = HotKeys::current()) {
        live->setPaused(false);
        live->registerHotKeys();
    }
    emit recordingChanged();
}

void ShortcutRecorder::stopMonitoring() {
    if (!monitoring_) return;
    monitoring_ = false;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    disconnect(focusConnection_);
    focusWindow_.clear();
}

// A window of the program that had the keyboard lost it (to another window or program).
void ShortcutRecorder::focusWindowChanged(QWindow* window) {
    // Going from no window to one is a gain, not a loss, and recording goes on. Going from a
    // window to another or to none ends it.
    const bool resigned = focusWindow_ && focusWindow_ != window;
    focusWindow_ = window;
    if (resigned) stopRecording();
}

void ShortcutRecorder::record(const KeyTable::Key* key, quint32 modifiers) {
    // Carries out the step for one press. Storing, clearing and cancelling end the recording; a
    // refused or ignored press leaves it running, so Control alone does nothing and the next key
    // can complete the combination.
    if (!recording_ || !target_) return;
    const shortcutrecorder::Step next = shortcutrecorder::step(key, modifiers);
    switch (next.outcome) {
    case shortcutrecorder::Outcome::store:
        // Taken from any other target that had it. What is shown follows the store.
        HotKeys::setShortcut(*store_, next.shortcut, *target_);
        shortcutRecorderLog.info(
            QStringLiteral("Shortcut for %1: %2").arg(targetName(*target_), next.shortcut.text()));
        stopRecording();
        // Makes sure the new shortcut is shown. If the store's change notice has already brought
        // it in, this finds it equal and does nothing.
        reloadShortcut();
        break;
    case shortcutrecorder::Outcome::clear:
        HotKeys::setShortcut(*store_, std::nullopt, *target_);
        shortcutRecorderLog.info(QStringLiteral("Shortcut for %1 cleared").arg(targetName(*target_)));
        stopRecording();
        reloadShortcut();
        break;
    case shortcutrecorder::Outcome::cancel:
        stopRecording();
        break;
    case shortcutrecorder::Outcome::refuse:
        Beeper::shared().beep();
        break;
    case shortcutrecorder::Outcome::ignore:
        break;
    }
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so no window shortcut fires; the press itself comes next.
        event->accept();
        // Accepting the event and returning true keeps Qt from matching the keys to a shortcut; Qt
        // then sends them as an ordinary KeyPress, handled below.
        return true;
    case QEvent::KeyPress:
        // The first receiver (the window) takes it; no control behind it sees the key.
        record(shortcutrecorder::keyOf(*static_cast<QKeyEvent*>(event)),
               KeyTable::modifiers(static_cast<QKeyEvent*>(event)->modifiers()));
        // Even refused and ignored keys are swallowed, so typing while recording never reaches a
        // text field or button.
        return true;
    case QEvent::MouseButtonPress: {
        // Presses reach the window first and then each item; the window's copy stops
        // recording, and the press goes on to what it hit.
        if (!watched->isWindowType()) return false;
        // Only the left button ends recording. This happens before the item under the pointer gets
        // its own copy of the press.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) stopRecording();
        return false;
    }
    default:
        return false;
    }
}

ShortcutFrame::ShortcutFrame(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // A changed property only schedules a repaint, so several changes in a row can share one.
    connect(this, &ShortcutFrame::changed, this, [this] { update(); });
}

void ShortcutFrame::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, 1);
    // Dash lengths count in pen widths; with a width of 1 that is 3 drawn and 2 left out.
    if (dashed_) pen.setDashPattern({3, 2});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The line is centred on its path, so the half-unit inset keeps it whole inside the item. For
    // a width of 60 the path runs from 0.5 to 59.5 and the stroke covers 0 to 60; the corner
    // radius of 4.5 gives an outer radius of 5.
    painter->drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4.5, 4.5);
}

} // namespace mufflin
