#pragma once
// RecentLogCollector: gathers the redacted recent log for the feedback form, which shows a
// spinner while isCollecting and then the log (or that there was nothing to gather).
//
// The names to hide are taken on the main thread when a collection starts; the log is read
// and redacted off the main thread. A newer collection supersedes a running one: only the
// latest writes the log and ends isCollecting, and an older one that finishes later is
// dropped. The form owns its collector; a collection still running when the form goes
// touches nothing. Main thread.

#include "platform/Task.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mufflin {

class RecentLogCollector : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCollecting READ isCollecting NOTIFY isCollectingChanged)
    // The text, empty when there is none; hasLog tells an empty log from none.
    Q_PROPERTY(QString log READ logText NOTIFY logChanged)
    Q_PROPERTY(bool hasLog READ hasLog NOTIFY logChanged)

public:
    explicit RecentLogCollector(QObject* parent = nullptr);
    ~RecentLogCollector() override;

    bool isCollecting() const { return isCollecting_; }
    std::optional<QString> log() const { return log_; }
    QString logText() const { return log_.value_or(QString()); }
    bool hasLog() const { return log_.has_value(); }

    // Starts a fresh collection, superseding one that runs.
    Q_INVOKABLE void collect();

    // Where the names come from and how the log is read (off the main thread); the defaults
    // are Feedback's. Tests replace them.
    std::function<QStringList()> namesToHide;
    std::function<std::optional<QString>(const QStringList& names)> readLog;

signals:
    void isCollectingChanged();
    void logChanged();

private:
    Task run(QStringList names, std::function<std::optional<QString>(const QStringList&)> reader);

    bool isCollecting_ = false;
    std::optional<QString> log_;
    Task collection_;
};

} // namespace mufflin
