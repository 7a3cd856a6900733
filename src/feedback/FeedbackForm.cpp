/*
 * Holds what the user has entered in the feedback form, derives from it the texts and the
 * permission to send, and takes one message at a time through sending to sent or failed. Setters,
 * the countdown of Feedback and the log collector all end in the one changed() signal, after which
 * the derived values are read afresh. send() passes canSend(), freezes the input with
 * makeMessage() and hands it to run(), which waits for Feedback and records the outcome. The mail
 * route uses the same makeMessage() but leaves the state alone.
 */
#include "feedback/FeedbackForm.hpp"

#include "feedback/SupportMail.hpp"
#include "feedback/SystemDescription.hpp"

#include <QLocale>

namespace mufflin {
namespace {

QString trimmedOfSpacesAndTabs(const QString& text) {
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

FeedbackForm::FeedbackForm(Feedback::Kind kind, Feedback& feedback, QObject* parent)
    : QObject(parent), feedback_(&feedback), kind_(kind), system_(mufflin::systemDescription()) {
    // canSend() and waitText() depend on the pause, so each step of the countdown has to reach the
    // views as a change of the form.
    connect(&feedback, &Feedback::secondsUntilNextSendChanged, this, &FeedbackForm::changed);
    connect(&collector_, &RecentLogCollector::isCollectingChanged, this, &FeedbackForm::changed);
    connect(&collector_, &RecentLogCollector::logChanged, this, &FeedbackForm::changed);
}

FeedbackForm::~FeedbackForm() = default;

void FeedbackForm::setKind(Feedback::Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    emit changed();
}

// A name that matches no kind leaves the current one in place.
void FeedbackForm::setKindName(const QString& raw) {
    if (const auto kind = Feedback::kindFromRawValue(raw)) setKind(*kind);
}

QList<PickerOption> FeedbackForm::kinds() {
    QList<PickerOption> list;
    for (Feedback::Kind kind : Feedback::allKinds)
        list.append({Feedback::rawValue(kind), label(kind)});
    return list;
}

QString FeedbackForm::label(Feedback::Kind kind) {
    switch (kind) {
    case Feedback::Kind::bug:
        return QStringLiteral("Bug");
    case Feedback::Kind::feature:
        return QStringLiteral("Feature idea");
    case Feedback::Kind::help:
        return QStringLiteral("Help");
    case Feedback::Kind::other:
        return QStringLiteral("Other");
    }
    return {};
}

QString FeedbackForm::placeholder(Feedback::Kind kind) {
    switch (kind) {
    case Feedback::Kind::bug:
        return QStringLiteral("What happened, what you expected, and the steps to make it happen again");
    case Feedback::Kind::feature:
        return QStringLiteral("What you'd like Mufflin to do, and what it would help with");
    case Feedback::Kind::help:
        return QStringLiteral("What you're trying to do, and where you're stuck");
    case Feedback::Kind::other:
        return QStringLiteral("Anything you'd like to say");
    }
    return {};
}

void FeedbackForm::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit changed();
}

void FeedbackForm::setEmail(const QString& email) {
    if (email == email_) return;
    email_ = email;
    emit changed();
}

QString FeedbackForm::trimmedEmail() const {
    return trimmedOfSpacesAndTabs(email_);
}

// The address is optional, so an empty field passes, and so does one holding only spaces and tabs.
bool FeedbackForm::isEmailValid() const {
    const QString email = trimmedEmail();
    return email.isEmpty() || Feedback::looksLikeEmail(email);
}

QString FeedbackForm::emailCaption() const {
    return isEmailValid() ? QStringLiteral("Optional. Only so we can reply to you.")
                          : QStringLiteral("That email address doesn't look right.");
}

// Counts the trimmed text because that is what makeMessage() sends; a text of white space alone
// counts 0 and cannot be sent.
qsizetype FeedbackForm::characterCount() const {
    return Feedback::characterCount(text_.trimmed());
}

QString FeedbackForm::counterText() const {
    const qsizetype count = characterCount();
    if (count < counterFrom) return {};
    const QLocale locale;
    return QStringLiteral("%1 of %2 characters").arg(locale.toString(count), locale.toString(longestMessage));
}

// A text of exactly longestMessage characters gives no warning, in step with canSend(), which
// still accepts it.
bool FeedbackForm::counterIsWarning() const {
    return characterCount() > longestMessage;
}

void FeedbackForm::setIncludesSystem(bool on) {
    if (on == includesSystem_) return;
    includesSystem_ = on;
    emit changed();
}

void FeedbackForm::setIncludesLog(bool on) {
    if (on == includesLog_) return;
    includesLog_ = on;
    // Each switch from off to on asks for a new collection; switching off leaves the collector as
    // it is.
    if (on) collector_.collect();
    emit changed();
}

QString FeedbackForm::logPreview() const {
    if (collector_.hasLog()) return collector_.logText();
    return QStringLiteral("Mufflin has nothing in its log from the last %1 minutes.")
        .arg(Feedback::logWindow / 60);
}

int FeedbackForm::wait() const {
    return feedback_ ? feedback_->secondsUntilNextSend() : 0;
}

QString FeedbackForm::waitText() const {
    const int seconds = wait();
    if (seconds < 1 || state_ == State::Sending) return {};
    return QStringLiteral("You can send another message in %1 %2.")
        .arg(seconds)
        .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

// Sending also waits while the log is being collected, since makeMessage() takes whatever the
// collector holds at that moment. After a success it is the pause, not the Sent state, that holds
// back the next message.
bool FeedbackForm::canSend() const {
    const qsizetype count = characterCount();
    return count > 0 && count <= longestMessage && isEmailValid() && wait() == 0 &&
           state_ != State::Sending && !isCollectingLog() && feedback_;
}

QString FeedbackForm::sendTitle() const {
    return state_ == State::Failed ? QStringLiteral("Try Again") : QStringLiteral("Send");
}

QString FeedbackForm::sentText() const {
    const QString email = trimmedEmail();
    if (email.isEmpty()) return QStringLiteral("Thank you for writing. It's in the Mufflin inbox now.");
    return QStringLiteral("Thank you for writing. Any reply will go to %1.").arg(email);
}

Feedback::Message FeedbackForm::makeMessage() const {
    Feedback::Message message;
    message.kind = kind_;
    message.text = text_.trimmed();
    message.email = trimmedEmail();
    if (includesSystem_) message.system = system_;
    // The user's choice alone is not enough: setKind() does not reset it, so offersLog() is asked
    // again here.
    if (offersLog() && includesLog_) message.log = collector_.log();
    return message;
}

void FeedbackForm::send() {
    if (!canSend()) return;
    // Set before the task starts, so a second send() is turned away by canSend() while this one
    // runs.
    state_ = State::Sending;
    failure_.clear();
    emit changed();
    sending_ = run(makeMessage());
}

Task FeedbackForm::run(Feedback::Message message) {
    // The form may go while the message is on its way; Feedback, which outlives it, still
    // finishes the send and starts the pause.
    QPointer<FeedbackForm> self(this);
    auto sending = feedback_->send(std::move(message));
    const Feedback::SendResult result = co_await sending;
    // Must come before any member is touched, as the form may have been destroyed during the wait.
    if (!self) co_return;
    // Lets go of the task now running before changed() is emitted, so a slot that deletes the form
    // does not cancel it from within.
    sending_.detach();
    // SendResult carries an error, so a value means failure and none means the message arrived.
    if (result) {
        state_ = State::Failed;
        failure_ = feedback_ ? feedback_->failureText(*result) : QString();
    } else {
        state_ = State::Sent;
    }
    emit changed();
}

// Does not ask canSend(), so mail stays open to the user during the pause or with a text that is
// too long. The typed address is not part of the composed text.
void FeedbackForm::openInMail() {
    openSupportMail(kind_, Feedback::composeText(makeMessage()));
}

void FeedbackForm::dismiss() {
    if (state_ == State::Sending) return;
    emit dismissed();
}

// Once the message is sent, confirming closes the form; in the other states it tries to send, and
// canSend() decides whether anything happens.
void FeedbackForm::confirm() {
    if (state_ == State::Sent)
        dismiss();
    else
        send();
}

} // namespace mufflin
