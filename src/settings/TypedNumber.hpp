#pragma once
// TypedNumber: the typed number of a value slider, behind the view that shows it
// (EditableNumber). It shows the value as text (formattedValue and the unit); a click
// starts editing with the number alone in the field, and one edit writes at most once:
//   - commit() ends editing, then stores what the text means (typedValue) by emitting
//     committed(); a text that holds no number writes nothing. Return, the field losing
//     focus, any window of the program losing the keyboard and a mouse press outside every
//     text field all commit; whichever comes first wins, the later ones find editing over;
//   - cancel() ends editing and writes nothing (Escape, the view going away).
// While editing it watches every mouse press of the program (an application event filter)
// and the focus window; both are let go whenever editing ends, and when it is destroyed.
// The press that commits goes on to what it hit, so a press on a slider first stores the
// typed value and then moves the slider.
//
// Owned by its view; main thread.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace mufflin {

class TypedNumber : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The value in stored units, and how it is shown.
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum NOTIFY rangeChanged)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY rangeChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY formatChanged)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY formatChanged)
    Q_PROPERTY(bool isSigned READ isSigned WRITE setSigned NOTIFY formatChanged)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals NOTIFY formatChanged)

    // The shown number with its unit (also the accessibility label, in either face).
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)
    // What is being typed; refilled from the value each time editing starts.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool editing READ isEditing NOTIFY editingChanged)

public:
    explicit TypedNumber(QObject* parent = nullptr);
    ~TypedNumber() override;

    double value() const { return value_; }
    void setValue(double value);
    double minimum() const { return minimum_; }
    void setMinimum(double minimum);
    double maximum() const { return maximum_; }
    void setMaximum(double maximum);
    double scale() const { return scale_; }
    void setScale(double scale);
    QString unit() const { return unit_; }
    void setUnit(const QString& unit);
    bool isSigned() const { return signed_; }
    void setSigned(bool isSigned);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);

    QString shownText() const;
    QString text() const { return text_; }
    void setText(const QString& text);
    bool isEditing() const { return editing_; }
    // Whether it is watching the program's presses and focus (exactly while editing).
    bool isMonitoring() const { return monitoring_; }

    // A click on the shown number.
    Q_INVOKABLE void startEditing();
    Q_INVOKABLE void commit();
    Q_INVOKABLE void cancel();

signals:
    void valueChanged();
    void rangeChanged();
    void formatChanged();
    void shownTextChanged();
    void textChanged();
    void editingChanged();
    // The value the typed text stores, in stored units, clamped and unsnapped.
    void committed(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopMonitoring();
    void focusWindowChanged(QWindow* window);

    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 1;
    double scale_ = 1;
    QString unit_;
    bool signed_ = false;
    int decimals_ = 0;
    QString text_;
    bool editing_ = false;
    bool monitoring_ = false;
    QPointer<QWindow> focusWindow_;
    QMetaObject::Connection focusConnection_;
};

} // namespace mufflin
