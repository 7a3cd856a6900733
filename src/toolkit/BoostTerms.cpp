/*
 * Asks for consent before boost or the equaliser is switched on, and builds the alerts for it.
 * confirmBoostTerms looks in the store first; without an acceptance there it goes to the shared
 * prompter's askOnce, whose gate lets one question wait at a time. The answer comes back through
 * the wrapped callbacks in a fixed order: the gate is told, the acceptance is stored, the caller
 * hears.
 */
#include "toolkit/BoostTerms.hpp"

#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"
#include "toolkit/StoredSettings.hpp"
#include "toolkit/Symbols.hpp"
#include "toolkit/Theme.hpp"
#include "toolkit/WidgetLook.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtMath>

namespace mufflin {
namespace {

const QString acceptedKey = settings::name(settings::acceptedBoostTerms);

// The look of the alert, and its message set off from the explanation below it.
void dressAlert(QMessageBox& alert, ColorScheme scheme) {
    widgetlook::apply(alert, scheme);
    // The label is found by the object name Qt gives it internally; where that name is missing,
    // the message simply keeps its font.
    if (auto* message = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        message->setFont(TextStyles::font(14, QFont::DemiBold));
}

} // namespace

BoostTermsPrompter::~BoostTermsPrompter() = default;

void BoostTermsPrompter::askOnce(const QString& feature, QWindow* over, std::function<void(bool)> answer) {
    // The refused call leaves the waiting question and its callback as they are. Its own answer
    // runs before askOnce returns, so a caller must be ready for that.
    if (gate_.isWaiting()) {
        alerts::raise();
        if (answer) answer(false);
        return;
    }
    // The gate is entered while the callback is being built, so it already counts as waiting when
    // ask opens the question. It is told of the answer before the caller is, so that a caller who
    // asks again from its callback is not turned away.
    ask(feature, over, [answered = gate_.enter(), answer = std::move(answer)](bool accepted) {
        answered();
        if (answer) answer(accepted);
    });
}

BoostTermsPrompter& BoostTermsPrompter::shared() {
    if (!installed()) install(new AlertBoostTermsPrompter); // lives as long as the process
    return *installed();
}

QMessageBox* makeBoostTermsAlert(ColorScheme scheme) {
    auto* alert = new QMessageBox;
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    // The warning sign of the program's own symbols, in the warning colour of the look.
    const double ratio = alert->devicePixelRatioF();
    QPixmap sign = QPixmap::fromImage(Symbols::render(QStringLiteral("exclamationmark.triangle.fill"),
                                                      Palette::warning().resolved(scheme),
                                                      QSize(qCeil(44 * ratio), qCeil(44 * ratio))));
    // At a ratio of 1.5 the sign is rendered 66 pixels wide; this makes it take up 44 points
    // instead of 66.
    sign.setDevicePixelRatio(ratio);
    alert->setIconPixmap(sign);
    alert->setWindowTitle(QStringLiteral("Mufflin"));
    // Keeps a feature name put into the message from being read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(QStringLiteral(
        "Boost can push speakers and headphones harder than they were made for, and loud audio can "
        "damage your hearing. Start low and turn your volume down before raising it.\n\n"
        "You use boost at your own risk. Mufflin and its developer aren't liable for damage to your "
        "hearing, speakers, headphones or other equipment."));
    return alert;
}

QMessageBox* makeBoostTermsQuestion(const QString& feature, ColorScheme scheme) {
    QMessageBox* alert = makeBoostTermsAlert(scheme);
    alert->setText(QStringLiteral("Turn on %1?").arg(feature));
    QPushButton* turnOn =
        alert->addButton(QStringLiteral("Turn on %1").arg(feature), QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // acceptedBoostTermsQuestion recognises the button by this name, so both must change together
    // or every answer reads as no.
    turnOn->setObjectName(QStringLiteral("turnOn"));
    alert->setDefaultButton(turnOn);
    alert->setEscapeButton(cancel);
    dressAlert(*alert, scheme);
    return alert;
}

bool acceptedBoostTermsQuestion(const QMessageBox& question) {
    const QAbstractButton* chosen = question.clickedButton();
    // No button was clicked when chosen is null, which counts as a no.
    return chosen && chosen->objectName() == QLatin1String("turnOn");
}

void AlertBoostTermsPrompter::ask(const QString& feature, QWindow* over, std::function<void(bool)> answer) {
    QMessageBox* question = makeBoostTermsQuestion(feature, Theme::colorSchemeInForce());
    // Closing the window any other way is a no; finished comes once either way.
    QObject::connect(question, &QMessageBox::finished, question, [question, answer = std::move(answer)](int) {
        // Called without a check for an empty function: askOnce always passes a filled one, and a
        // direct caller of ask must do the same.
        answer(acceptedBoostTermsQuestion(*question));
    });
    alerts::open(*question, over);
}

void openAboutBoost(QWindow* over) {
    const ColorScheme scheme = Theme::colorSchemeInForce();
    QMessageBox* alert = makeBoostTermsAlert(scheme);
    alert->setText(QStringLiteral("About boost"));
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    dressAlert(*alert, scheme);
    // Does not enter the prompter's gate, so an open About alert does not make a later question
    // count as already waiting.
    alerts::open(*alert, over);
}

bool hasAcceptedBoostTerms(const platform::UserDefaults& store) {
    return settings::current(settings::acceptedBoostTerms, store);
}

void confirmBoostTerms(platform::UserDefaults& store, const QString& feature, QWindow* over,
                       std::function<void(bool)> then) {
    if (hasAcceptedBoostTerms(store)) {
        if (then) then(true);
        return;
    }
    BoostTermsPrompter::shared().askOnce(feature, over, [&store, then = std::move(then)](bool accepted) {
        // A no writes nothing, so the next attempt asks again.
        if (accepted) store.set(acceptedKey, true);
        if (then) then(accepted);
    });
}

} // namespace mufflin
