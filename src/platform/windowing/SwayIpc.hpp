#pragma once
// SwayIpc: what sway tells and does for Mufflin through its IPC socket ($SWAYSOCK), where
// neither X11 nor Wayland lets a window say it itself:
//   - the work area of each output, without the zones the bars keep for themselves (the
//     visible workspace's area): Qt's screens under sway give the whole output, so the
//     floating windows would land under a bar at the top;
//   - where a floating window goes: sway puts a new floating window in the middle of the
//     output, and moves an X11 window back there whenever it asks for another size, so the
//     panel is floated, rid of sway's border and moved where Mufflin places it by sway's own
//     commands ("floating enable, border none, resize set, move absolute position").
// Requests are short synchronous exchanges on the local socket, each waiting for its answer
// for a bounded while; the work areas are kept for a second on the scheduler's clock, as the
// placement rules read them several times a frame. A sway that stalls (a monitor change, a
// resume) holds the thread for one wait: an answer it still owes comes before any other, so
// until it has come and been passed over, requests are not sent and fail at once. A lost
// connection is made again by the next request, with a back-off on the scheduler's clock
// while sway does not answer, so a sway that is gone is not asked on every click.
// The session's client is made on first use and kept for the program's life. Main thread.

#include "platform/Scheduler.hpp"

#include <QByteArray>
#include <QJsonDocument>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLocalSocket;
class QWindow;

namespace mufflin::platform {

class SwayIpc {
public:
    // The message types of sway's protocol that Mufflin sends.
    enum class Message : quint32 { runCommand = 0, getWorkspaces = 1 };

    // The session's sway, when SWAYSOCK names a socket that answers; else null.
    static SwayIpc* session();

    // How long a request waits for its answer, holding the thread.
    static constexpr int defaultAnswerWaitMs = 500;
    // The first wait before connecting again to a sway that did not answer; it doubles with
    // each attempt that brings no answer, up to the last.
    static constexpr Seconds firstRetryDelay = 1;
    static constexpr Seconds lastRetryDelay = 30;

    explicit SwayIpc(const QString& socketPath, int answerWaitMs = defaultAnswerWaitMs);
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    bool isConnected() const;
    // Connected, and owing no answer to a request it was given up on.
    bool isAnswering() const;

    // The visible workspaces' areas in logical pixels (one per output).
    std::vector<QRect> workAreas();
    // Floats the shown window sway knows by these criteria, without a border, at `frame`
    // (logical pixels). False when sway knows no such window (yet: it maps a moment after Qt
    // shows it) or refuses.
    bool place(const QString& criteria, const QRect& frame);
    // The criteria that name that window of this program.
    static QString criteriaFor(const QWindow& window);

    // The protocol's framing: "i3-ipc", the payload's length and the type, in the machine's
    // byte order, then the payload.
    static QByteArray frame(Message type, const QByteArray& payload);
    // The work areas in a GET_WORKSPACES answer.
    static std::vector<QRect> visibleAreas(const QJsonDocument& workspaces);
    // The criteria that name the window to sway: its X11 id under XWayland, else the program's
    // pid with the window's title.
    static QString criteria(bool x11, quint64 x11Id, qint64 pid, const QString& title);
    // Whether every command of a RUN_COMMAND answer succeeded.
    static bool succeeded(const QJsonDocument& answer);

private:
    std::optional<QJsonDocument> request(Message type, const QByteArray& payload);
    // Connects unless connected, when the back-off allows; whether it is connected.
    bool connectWhenDue();
    // A whole message from what has arrived, without waiting.
    std::optional<QByteArray> takeMessage();
    void passOverLateAnswers();
    void answered();

    QString path_;
    int answerWaitMs_;
    std::unique_ptr<QLocalSocket> socket_;
    int owed_ = 0; // answers to requests given up on, which arrive before any later one's
    std::optional<Seconds> nextAttempt_;
    Seconds retryDelay_ = firstRetryDelay;
    std::vector<QRect> areas_;
    std::optional<Seconds> areasRead_;
};

} // namespace mufflin::platform
