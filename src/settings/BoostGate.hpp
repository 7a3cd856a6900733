#pragma once
// BoostGate: the settings pages' one gate before boost or the equaliser is switched on.
// Switching on asks the one-time warning first (accepted once, under "acceptedBoostTerms",
// it never asks again); switching off never asks. The warning opens without blocking, so
// the answer comes later to a continuation, which sets the value on (never flips it: the
// user or another window may have turned it on meanwhile).
//
// The asking itself goes through an installable asker: the program's alert by default, a
// fake in tests. Main thread.

#include <QString>

#include <functional>

namespace mufflin::boostgate {

// Asks whether to turn the feature ("boost" or "EQ") on; answer runs once, later.
using Asker = std::function<void(const QString& feature, std::function<void(bool)> answer)>;

bool hasAcceptedTerms();
// Runs then(true) at once when the terms were accepted before. Otherwise asks; an accepted
// answer is stored before then(true) runs; a cancelled one stores nothing.
void confirm(const QString& feature, std::function<void(bool)> then);
// The boost page's "About boost": the full warning with one "OK"; stores nothing.
void showAbout();

// Replaces the asker while it lives (tests); showAbout then only counts.
class ScopedAsker {
public:
    explicit ScopedAsker(Asker asker);
    ~ScopedAsker();
    ScopedAsker(const ScopedAsker&) = delete;
    ScopedAsker& operator=(const ScopedAsker&) = delete;
    int aboutShown = 0;

private:
    Asker previous_;
    ScopedAsker* previousScope_;
};

} // namespace mufflin::boostgate
