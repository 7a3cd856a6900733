#pragma once
// FeedbackForm: the sheet in which the user writes to the makers, opened for one kind by the
// Help page and made anew each time. It holds what the user typed and chose, decides what
// the sheet shows (placeholder, character counter, e-mail caption, log preview, wait text,
// failure text) and when Send is allowed, and sends through the long-lived Feedback, which
// keeps the pause after a send, so a form closed while its message is on the way still
// starts it.
//
// Send is allowed only when all hold: the trimmed message is not empty and has at most 5000
// characters, the e-mail is empty or looks like one, the pause is over, nothing is being
// sent and no log is being gathered. The recent log is gathered each time its switch turns
// on and goes with bug reports only: another kind hides it and leaves it out of the
// message, and switching back brings the gathered text back.
//
// Main thread.

#include "feedback/Feedback.hpp"
#include "feedback/RecentLogCollector.hpp"
#include "platform/Task.hpp"
#include "toolkit/PickerOption.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class FeedbackForm : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FeedbackFormPresenter)
    QML_UNCREATABLE("A form comes from the Help page's desk")
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY changed)
    // The kind's raw value and label, in the picker's order.
    Q_PROPERTY(QList<mufflin::PickerOption> kinds READ kinds CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString emailCaption READ emailCaption NOTIFY changed)
    Q_PROPERTY(bool isEmailValid READ isEmailValid NOTIFY changed)
    // Empty while the message is short enough not to need one.
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool counterIsWarning READ counterIsWarning NOTIFY changed)
    Q_PROPERTY(bool includesSystem READ includesSystem WRITE setIncludesSystem NOTIFY changed)
    Q_PROPERTY(QString systemDescription READ systemDescription CONSTANT)
    Q_PROPERTY(bool offersLog READ offersLog NOTIFY changed)
    Q_PROPERTY(bool includesLog READ includesLog WRITE setIncludesLog NOTIFY changed)
    Q_PROPERTY(bool isCollectingLog READ isCollectingLog NOTIFY changed)
    // The gathered log, or the line saying there was nothing to gather.
    Q_PROPERTY(QString logPreview READ logPreview NOTIFY changed)
    Q_PROPERTY(bool logScrolls READ logScrolls NOTIFY changed)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(int wait READ wait NOTIFY changed)
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY changed)
    Q_PROPERTY(QString sentText READ sentText NOTIFY changed)

public:
    enum class State { Editing, Sending, Sent, Failed };
    Q_ENUM(State)
    static constexpr qsizetype longestMessage = 5000;
    static constexpr qsizetype counterFrom = 4501;

    FeedbackForm(Feedback::Kind kind, Feedback& feedback, QObject* parent = nullptr);
    ~FeedbackForm() override;

    // The log collector, so tests can steer how the log is read.
    RecentLogCollector& logCollector() { return collector_; }

    Feedback::Kind kind() const { return kind_; }
    void setKind(Feedback::Kind kind);
    QString kindName() const { return Feedback::rawValue(kind_); }
    void setKindName(const QString& raw);
    static QList<PickerOption> kinds();
    static QString label(Feedback::Kind kind);
    static QString placeholder(Feedback::Kind kind);
    QString placeholder() const { return placeholder(kind_); }

    QString text() const { return text_; }
    void setText(const QString& text);
    QString email() const { return email_; }
    void setEmail(const QString& email);
    // The address without spaces and tabs at its ends (line breaks stay).
    QString trimmedEmail() const;
    bool isEmailValid() const;
    QString emailCaption() const;
    // Characters of the message without white space at its ends.
    qsizetype characterCount() const;
    QString counterText() const;
    bool counterIsWarning() const;

    bool includesSystem() const { return includesSystem_; }
    void setIncludesSystem(bool on);
    QString systemDescription() const { return system_; }
    bool offersLog() const { return kind_ == Feedback::Kind::bug; }
    bool includesLog() const { return includesLog_; }
    // Turning it on gathers the log afresh.
    void setIncludesLog(bool on);
    bool isCollectingLog() const { return collector_.isCollecting(); }
    QString logPreview() const;
    bool logScrolls() const { return collector_.hasLog(); }

    State state() const { return state_; }
    QString failureText() const { return failure_; }
    int wait() const;
    QString waitText() const;
    bool canSend() const;
    QString sendTitle() const;
    QString sentText() const;

    // What a send or the mail would carry now.
    Feedback::Message makeMessage() const;

    Q_INVOKABLE void send();
    // The same message in the user's mail app; the form stays as it is.
    Q_INVOKABLE void openInMail();
    // "Cancel" and "Done"; nothing while sending.
    Q_INVOKABLE void dismiss();
    // Return: "Done" in the thank-you view, Send otherwise.
    Q_INVOKABLE void confirm();

signals:
    void changed();
    // "Cancel" or "Done": the owner closes the sheet.
    void dismissed();

private:
    Task run(Feedback::Message message);

    QPointer<Feedback> feedback_;
    Feedback::Kind kind_;
    QString text_;
    QString email_;
    bool includesSystem_ = true;
    bool includesLog_ = false;
    QString system_;
    RecentLogCollector collector_;
    State state_ = State::Editing;
    QString failure_;
    Task sending_;
};

} // namespace mufflin
