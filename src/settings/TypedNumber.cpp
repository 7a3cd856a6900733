/*
 * Formats a stored number for display and runs one edit of it at a time. Starting an edit fills
 * the text and begins watching the program; a commit, whether called by the view or caused here by
 * a press or a lost focus, ends the edit through cancel and only then parses the text. The editing
 * flag lets just the first of several commits through.
 */
#include "settings/TypedNumber.hpp"

#include "settings/TextFields.hpp"
#include "settings/ValueSlider.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace mufflin {

TypedNumber::TypedNumber(QObject* parent) : QObject(parent) {
    connect(this, &TypedNumber::valueChanged, this, &TypedNumber::shownTextChanged);
    connect(this, &TypedNumber::formatChanged, this, &TypedNumber::shownTextChanged);
}

TypedNumber::~TypedNumber() {
    stopMonitoring();
}

// A new value during an edit changes the shown text but not the text being typed, which only
// startEditing refills.
void TypedNumber::setValue(double value) {
    if (value_ == value) return;
    value_ = value;
    emit valueChanged();
}

void TypedNumber::setMinimum(double minimum) {
    if (minimum_ == minimum) return;
    minimum_ = minimum;
    emit rangeChanged();
}

void TypedNumber::setMaximum(double maximum) {
    if (maximum_ == maximum) return;
    maximum_ = maximum;
    emit rangeChanged();
}

void TypedNumber::setScale(double scale) {
    if (scale_ == scale) return;
    scale_ = scale;
    emit formatChanged();
}

void TypedNumber::setUnit(const QString& unit) {
    if (unit_ == unit) return;
    unit_ = unit;
    emit formatChanged();
}

void TypedNumber::setSigned(bool isSigned) {
    if (signed_ == isSigned) return;
    signed_ = isSigned;
    emit formatChanged();
}

void TypedNumber::setDecimals(int decimals) {
    if (decimals_ == decimals) return;
    decimals_ = decimals;
    emit formatChanged();
}

QString TypedNumber::shownText() const {
    // The scale turns stored units into shown ones: 0.5 with scale 100 is formatted as 50, then
    // the unit is appended.
    return valueslider::formattedValue(value_ * scale_, decimals_, signed_) + unit_;
}

void TypedNumber::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
}

void TypedNumber::startEditing() {
    // A second click must not refill the field over what has been typed.
    if (editing_) return;
    // The number alone: no unit and no plus sign to type around.
    setText(valueslider::formattedValue(value_ * scale_, decimals_, false));
    editing_ = true;
    if (!monitoring_) {
        monitoring_ = true;
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            focusWindow_ = QGuiApplication::focusWindow();
            focusConnection_ =
                connect(gui, &QGuiApplication::focusWindowChanged, this, &TypedNumber::focusWindowChanged);
        }
    }
    emit editingChanged();
}

void TypedNumber::commit() {
    if (!editing_) return;
    // Ending first also clears editing_ before any signal goes out, so a commit triggered by the
    // field losing focus in response returns at the check above.
    cancel(); // editing ends whatever the text holds
    if (const auto stored = valueslider::typedValue(text_, decimals_, scale_, minimum_, maximum_))
        emit committed(*stored);
}

void TypedNumber::cancel() {
    stopMonitoring();
    if (!editing_) return;
    editing_ = false;
    emit editingChanged();
}

void TypedNumber::stopMonitoring() {
    if (!monitoring_) return;
    monitoring_ = false;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    disconnect(focusConnection_);
    focusWindow_.clear();
}

// A window of the program that had the keyboard lost it.
void TypedNumber::focusWindowChanged(QWindow* window) {
    // Gaining focus from no window is not a loss. The result is taken before focusWindow_ is
    // overwritten, and commit comes last because it clears that pointer.
    const bool resigned = focusWindow_ && focusWindow_ != window;
    focusWindow_ = window;
    if (resigned) commit();
}

bool TypedNumber::eventFilter(QObject* watched, QEvent* event) {
    // Presses reach the window first and then each item; only the window's copy counts.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType()) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
    auto* window = qobject_cast<QQuickWindow*>(watched);
    // A window that is not a Qt Quick one has no such text field to hit, so a press there commits
    // too.
    if (!window || !textfields::isTextField(textfields::itemAt(*window, press->scenePosition()))) commit();
    return false; // the press goes on to what it hit
}

} // namespace mufflin
