// What the form checks and builds before a message goes: the e-mail test, the text handed
// to the mail app, the kinds' raw values, and the support mail's URL.
#include "feedback/Feedback.hpp"
#include "feedback/SupportMail.hpp"
#include "feedback/UrlOpener.hpp"

#include "support/QtPrinting.hpp"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using Kind = Feedback::Kind;

TEST(FeedbackEmail, LooksLikeAnAddressOnlyAsAWhole) {
    const QString local63 = QString(63, QLatin1Char('a'));
    const QString at254 = local63 + "@" + QString(186, QLatin1Char('b')) + ".org"; // 254 characters
    ASSERT_EQ(at254.size(), 254);
    struct Row {
        QString text;
        bool expected;
    };
    const Row rows[] = {
        {"ada@example.org", true},
        {"ada.lovelace+mufflin@mail.example.co.uk", true},
        {"a@b.c", true},
        {"ada@example", false},      // no dot after the at sign
        {"ada @example.org", false}, // a space anywhere
        {"ada@example.org ", false},
        {"ada@exa\u00a0mple.org", false}, // a no-break space is white space too
        {"@example.org", false},          // nothing before the at sign
        {"ada@@example.org", false},      // two at signs
        {"ada@ex@ample.org", false},
        {"ada@example.", false}, // nothing after the dot
        {"", false},
        {at254, true},
        {at254 + "g", false}, // 255 characters: refused without matching
        // Characters as the user sees them: each flag is one.
        {"\U0001F1E9\U0001F1EA@example.org", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(Feedback::looksLikeEmail(row.text), row.expected);
    }
    EXPECT_EQ(Feedback::characterCount("e\u0301t\u00e9 \U0001F1E9\U0001F1EA"), 5);
}

TEST(FeedbackComposeText, JoinsTheTextAndItsExtrasByAnEmptyLine) {
    Feedback::Message message{Kind::bug, "It crackles\nafter a call", "ada@example.org", std::nullopt,
                              std::nullopt};
    EXPECT_EQ(Feedback::composeText(message), "It crackles\nafter a call");
    message.system = "Mufflin 0.1.0 (1)\nDebian GNU/Linux 12 (bookworm)\nComputer: ThinkPad X1 Carbon Gen 9";
    message.log = "09:00:00 [Calls] notice Call started\n09:00:05 [Calls] notice Call ended";
    EXPECT_EQ(Feedback::composeText(message),
              "It crackles\nafter a call\n\n"
              "---\nMufflin 0.1.0 (1)\nDebian GNU/Linux 12 (bookworm)\nComputer: ThinkPad X1 Carbon Gen 9\n\n"
              "--- Recent Mufflin log\n09:00:00 [Calls] notice Call started\n"
              "09:00:05 [Calls] notice Call ended");
    message.system.reset();
    EXPECT_EQ(Feedback::composeText(message), "It crackles\nafter a call\n\n--- Recent Mufflin log\n"
                                              "09:00:00 [Calls] notice Call started\n"
                                              "09:00:05 [Calls] notice Call ended");
}

TEST(FeedbackKind, RawValuesRoundTripAndNothingElseIsAKind) {
    QStringList raw;
    for (Kind kind : Feedback::allKinds) {
        raw.append(Feedback::rawValue(kind));
        EXPECT_EQ(Feedback::kindFromRawValue(Feedback::rawValue(kind)), kind);
    }
    EXPECT_EQ(raw, QStringList({"bug", "feature", "help", "other"}));
    EXPECT_EQ(Feedback::kindFromRawValue("Bug"), std::nullopt);
    EXPECT_EQ(Feedback::kindFromRawValue(""), std::nullopt);
}

TEST(SupportMail, EncodesEveryValueCompletely) {
    const QString body = "Fish & chips = 1+1 #100% done\nbody=&bcc=eve@example.org\r\nÉté 🎧";
    const QUrl url = supportMailUrl(Kind::bug, body, "support@mufflin.example");
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "mailto:support@mufflin.example?subject=Mufflin%3A%20Bug%20report"
              "&body=Fish%20%26%20chips%20%3D%201%2B1%20%23100%25%20done%0Abody%3D%26bcc%3Deve%40example.org"
              "%0D%0A%C3%89t%C3%A9%20%F0%9F%8E%A7");
    // It reads back as two fields, the body exactly as given: nothing in it added a recipient.
    const QUrlQuery query(url);
    ASSERT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Mufflin: Bug report");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), body);
    EXPECT_EQ(url.path(), "support@mufflin.example");

    EXPECT_FALSE(supportMailUrl(Kind::bug, body, "").isValid());
}

TEST(SupportMail, OpensTheMailWithASubjectByKind) {
    RecordingUrlOpener opener;
    ScopedUrlOpener installed(opener);
    for (Kind kind : Feedback::allKinds)
        openSupportMail(kind, "Hello");
    QStringList subjects;
    for (const QUrl& url : opener.opened) {
        EXPECT_EQ(url.scheme(), "mailto");
        EXPECT_EQ(url.path(), supportAddress());
        EXPECT_EQ(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded), "Hello");
        subjects.append(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded));
    }
    EXPECT_EQ(subjects, QStringList({"Mufflin: Bug report", "Mufflin: Feature request", "Mufflin: Support",
                                     "Mufflin: Feedback"}));
}

} // namespace
} // namespace mufflin
