#pragma once
// The one-time warning before boost or the equaliser is first switched on. Every control
// that switches Louder or the equaliser on asks confirmBoostTerms first ("boost" or "EQ");
// switching off never asks. Until the user accepts once (stored under
// "acceptedBoostTerms", never set back), it asks with an alert; accepting for one feature
// covers both.
//
// The alert opens without blocking, modal to the window that asked: the answer comes later
// to a continuation, which must find its target again by id, since the panel and its rows
// may have changed meanwhile. One question waits at a time: asking again meanwhile, from
// any window, brings it forward and gets no. BoostTermsPrompter is the seam that asks: the
// alert in the program, a fake in tests. Main thread.

#include "platform/Installed.hpp"
#include "toolkit/Alerts.hpp"
#include "toolkit/Palette.hpp"

#include <QString>

#include <functional>

class QMessageBox;
class QWindow;

namespace mufflin {

namespace platform {
class UserDefaults;
}

class BoostTermsPrompter : public platform::Installed<BoostTermsPrompter> {
public:
    virtual ~BoostTermsPrompter();
    // Asks whether to turn the feature on, modal to `over` (the window that asked; none when
    // no window did); answer runs once, later, with the choice.
    virtual void ask(const QString& feature, QWindow* over, std::function<void(bool)> answer) = 0;
    // The same, unless a question of this prompter still waits: then that one comes forward
    // and answer gets no at once.
    void askOnce(const QString& feature, QWindow* over, std::function<void(bool)> answer);

    // The installed prompter; without one, the alert prompter made on first use.
    static BoostTermsPrompter& shared();

private:
    alerts::Gate gate_;
};

using ScopedBoostTermsPrompter = platform::ScopedInstall<BoostTermsPrompter>;

// Asks with the warning alert, opened asynchronously and brought to the front.
class AlertBoostTermsPrompter final : public BoostTermsPrompter {
public:
    void ask(const QString& feature, QWindow* over, std::function<void(bool)> answer) override;
};

// The warning alert in a look, with its warning sign and informative text, not yet shown;
// the message and the buttons are the caller's. It deletes itself once closed.
QMessageBox* makeBoostTermsAlert(ColorScheme scheme);
// The question for a feature: "Turn on EQ?" with "Turn on EQ" (the default, chosen by
// Return) and "Cancel" (chosen by Escape).
QMessageBox* makeBoostTermsQuestion(const QString& feature, ColorScheme scheme);
// Whether the question's answer was to turn the feature on.
bool acceptedBoostTermsQuestion(const QMessageBox& question);
// The settings' "About boost": the same text with one "OK" button, opened asynchronously
// and modal to `over`; it reads and writes no setting.
void openAboutBoost(QWindow* over);

bool hasAcceptedBoostTerms(const platform::UserDefaults& store);
// Runs then(true) at once when the terms were accepted before. Otherwise asks, modal to
// `over`, the window of the click; when the user accepts, stores the acceptance in `store`
// (which outlives the question) first; then runs then with the answer (no at once while
// another question waits).
void confirmBoostTerms(platform::UserDefaults& store, const QString& feature, QWindow* over,
                       std::function<void(bool)> then);

} // namespace mufflin
