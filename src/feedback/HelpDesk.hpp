#pragma once
// HelpDesk: what the Help page does: it opens the feedback form for a kind (a new, empty
// form each time; opening another replaces it), closes it, and copies the system details to
// the clipboard as one plain-text item. It names the support address for the "Get help" row.
//
// One long-lived instance made by the settings window; the form it holds lives until it is
// closed or the page goes. Main thread.

#include "feedback/FeedbackForm.hpp"

#include <QObject>
#include <QPointer>

#include <memory>

namespace mufflin {

class HelpDesk : public QObject {
    Q_OBJECT
    // The open form; null while none is shown.
    Q_PROPERTY(mufflin::FeedbackForm* form READ form NOTIFY formChanged)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

public:
    explicit HelpDesk(Feedback& feedback, QObject* parent = nullptr);
    ~HelpDesk() override;

    FeedbackForm* form() const { return form_; }
    static QString supportAddress();

    // A kind's raw value ("bug", "feature", "help", "other"); anything else opens nothing.
    Q_INVOKABLE void showForm(const QString& kind);
    Q_INVOKABLE void closeForm();
    Q_INVOKABLE void copySystemDetails();

signals:
    void formChanged();

private:
    QPointer<Feedback> feedback_;
    QPointer<FeedbackForm> form_;
};

} // namespace mufflin
