#pragma once
// DiagnosticsPresenter: the panel's optional list of the process taps that run now (shown
// while "showsDiagnostics" is on): for each tapped process, where it plays, the tap's
// format and the latency it adds, and its health counters. The counters are written by the
// taps' real-time render and are not observed values, so while the view is active the list
// is read again at once and then once a second on the scheduler. Rows are keyed by the
// audio server's process id; each item holds the three lines and whether the health line
// warns (a gap or a frame mismatch seen). Main thread.

#include "audio/ProcessTap.hpp"
#include "platform/Task.hpp"
#include "toolkit/KeyedListModel.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("model/VolumeController.hpp")

namespace mufflin {

class VolumeController;

// One tap's row: its three lines and whether the health line warns.
struct TapDiagnostics {
    Q_GADGET
    Q_PROPERTY(QString route MEMBER route CONSTANT)
    Q_PROPERTY(QString format MEMBER format CONSTANT)
    Q_PROPERTY(QString health MEMBER health CONSTANT)
    Q_PROPERTY(bool warns MEMBER warns CONSTANT)

public:
    QString route;
    QString format;
    QString health;
    bool warns = false;
    bool operator==(const TapDiagnostics&) const = default;
};

class DiagnosticsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(
        mufflin::VolumeController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // The view shows: the list is kept fresh.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // Each item a TapDiagnostics.
    Q_PROPERTY(mufflin::KeyedListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    static constexpr Seconds interval = 1.0;
    static constexpr char emptyText[] = "No active taps. Move a slider to start one.";

    // "Music → Speakers (Built-in)"
    static QString routeLine(const QString& processName, const QString& deviceName, const QString& transport);
    // "48.0 kHz · 512 frames · Mufflin adds ~11 ms · output ~10 ms"
    static QString formatLine(const ProcessTap::Stats& stats);
    // "1200 cycles · 0 gaps · 0 mismatches"
    static QString healthLine(const ProcessTap::Stats& stats);
    static bool warns(const ProcessTap::Stats& stats) {
        return stats.discontinuities > 0 || stats.frameMismatches > 0;
    }
    // Frames at a rate as milliseconds; 0 when the rate is not above zero.
    static double milliseconds(std::uint32_t frames, double sampleRate);

    explicit DiagnosticsPresenter(QObject* parent = nullptr);

    VolumeController* controller() const;
    void setController(VolumeController* controller);
    bool isActive() const { return active_; }
    void setActive(bool active);
    KeyedListModel* rows() { return &rows_; }
    bool isEmpty() const { return rows_.count() == 0; }

    // Reads the taps again.
    void refresh();

signals:
    void controllerChanged();
    void activeChanged();
    void isEmptyChanged();

private:
    Task ticking();
    void restart();

    QPointer<VolumeController> controller_;
    bool active_ = false;
    KeyedListModel rows_;
    Task ticking_;
};

} // namespace mufflin
