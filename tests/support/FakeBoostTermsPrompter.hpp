#pragma once
// FakeBoostTermsPrompter: the boost warning's seam in tests. It keeps every question it is
// asked, open, until the test answers it; install it with ScopedBoostTermsPrompter.

#include "toolkit/BoostTerms.hpp"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace mufflin::test {

struct FakeBoostTermsPrompter : BoostTermsPrompter {
    struct Question {
        QString feature;
        QPointer<QWindow> over;
        std::function<void(bool)> answer;
    };
    QList<Question> open;

    void ask(const QString& feature, QWindow* over, std::function<void(bool)> answer) override {
        open << Question{feature, over, std::move(answer)};
    }
    // Answers the oldest open question.
    void answer(bool accepted) {
        ASSERT_FALSE(open.isEmpty()) << "no question is open";
        const Question question = open.takeFirst();
        question.answer(accepted);
    }
    QStringList features() const {
        QStringList list;
        for (const Question& q : open)
            list << q.feature;
        return list;
    }
};

} // namespace mufflin::test
