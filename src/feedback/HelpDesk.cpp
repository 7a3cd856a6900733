#include "feedback/HelpDesk.hpp"

#include "feedback/SupportMail.hpp"
#include "feedback/SystemDescription.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace mufflin {

HelpDesk::HelpDesk(Feedback& feedback, QObject* parent) : QObject(parent), feedback_(&feedback) {}

HelpDesk::~HelpDesk() {
    delete form_.data();
}

QString HelpDesk::supportAddress() {
    return mufflin::supportAddress();
}

void HelpDesk::showForm(const QString& raw) {
    const auto kind = Feedback::kindFromRawValue(raw);
    if (!kind || !feedback_) return;
    closeForm();
    form_ = new FeedbackForm(*kind, *feedback_);
    connect(form_, &FeedbackForm::dismissed, this, &HelpDesk::closeForm);
    emit formChanged();
}

void HelpDesk::closeForm() {
    if (!form_) return;
    // The form may be what asked ("Cancel", "Done"): it goes once that call is over.
    FeedbackForm* form = form_;
    form_ = nullptr;
    emit formChanged();
    form->deleteLater();
}

void HelpDesk::copySystemDetails() {
    // setText replaces whatever the clipboard held with this one plain-text item.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(systemDescription());
}

} // namespace mufflin
