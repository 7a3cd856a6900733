/*
 * Puts a question between a request to switch a sound feature on and the continuation that does
 * it, and remembers a yes in the user defaults. The question and the about box share one alert
 * builder. Two function-local statics hold the current asker and the innermost ScopedAsker; a
 * scope replaces both and puts both back when it ends, so nested scopes must end in reverse order.
 */
#include "settings/BoostGate.hpp"

#include "platform/UserDefaults.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace mufflin::boostgate {
namespace {

const QString acceptedKey = QStringLiteral("acceptedBoostTerms");

QMessageBox* makeAlert(const QString& message) {
    auto* alert = new QMessageBox;
    // The box has no parent, so this attribute is what frees it once it closes.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Mufflin"));
    alert->setText(message);
    alert->setInformativeText(
        QStringLiteral("Boost can push speakers and headphones harder than they were made for, and loud "
                       "audio can damage your hearing. Start low and turn your volume down before raising "
                       "it.\n\nYou use boost at your own risk. Mufflin and its developer aren't liable for "
                       "damage to your hearing, speakers, headphones or other equipment."));
    return alert;
}

void askWithAlert(const QString& feature, std::function<void(bool)> answer) {
    QMessageBox* alert = makeAlert(QStringLiteral("Turn on %1?").arg(feature));
    QPushButton* turnOn =
        alert->addButton(QStringLiteral("Turn on %1").arg(feature), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(turnOn);
    // The answer is read from the clicked button, not from the result code: only turnOn gives
    // true, so Cancel gives false.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, turnOn, answer = std::move(answer)] {
        answer(alert->clickedButton() == turnOn);
    });
    alert->open();
    alert->raise();
    alert->activateWindow();
}

Asker& asker() {
    static Asker current = askWithAlert;
    return current;
}

ScopedAsker*& scope() {
    static ScopedAsker* current = nullptr;
    return current;
}

} // namespace

bool hasAcceptedTerms() {
    return platform::UserDefaults::isInstalled() &&
           platform::UserDefaults::standard().boolForKey(acceptedKey);
}

void confirm(const QString& feature, std::function<void(bool)> then) {
    if (hasAcceptedTerms()) {
        then(true);
        return;
    }
    asker()(feature, [then = std::move(then)](bool accepted) {
        // The defaults are checked again because the answer may come much later. Without them a
        // yes still reaches then, but nothing is stored and the next confirm asks again.
        if (accepted && platform::UserDefaults::isInstalled())
            platform::UserDefaults::standard().set(acceptedKey, true);
        then(accepted);
    });
}

void showAbout() {
    if (scope()) {
        ++scope()->aboutShown;
        return;
    }
    QMessageBox* alert = makeAlert(QStringLiteral("About boost"));
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->open();
    alert->raise();
    alert->activateWindow();
}

// The parameter hides the function of the same name, hence the qualified calls. Both old values
// are saved before the body overwrites them.
ScopedAsker::ScopedAsker(Asker asker) : previous_(boostgate::asker()), previousScope_(scope()) {
    boostgate::asker() = std::move(asker);
    scope() = this;
}

ScopedAsker::~ScopedAsker() {
    asker() = std::move(previous_);
    scope() = previousScope_;
}

} // namespace mufflin::boostgate
