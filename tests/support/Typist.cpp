/*
 * Drives the typist child process by writing one-line commands to its input and reading the lines
 * it prints. lines() alone reads the pipe: it gathers everything in output_, which is never
 * trimmed, and the callers count reports, answers and lost focus over that whole history.
 * answered_ holds how many answers are already accounted for, so the next command waits for the
 * one after them. start() has to succeed before the other calls can get an answer.
 */
#include "support/Typist.hpp"

#include "support/ChildLifetime.hpp"
#include "support/DesktopSession.hpp"
#include "support/Patience.hpp"

#include <QRegularExpression>

#include <algorithm>

namespace mufflin::test {

namespace {

bool isAnswer(const QString& line) {
    return line == QLatin1String("sent") || line.startsWith(QLatin1String("cannot: "));
}

} // namespace

Typist::~Typist() {
    end();
}

// Returns at once when the child is not running, so a call by hand followed by the destructor's
// does no harm. The child gets five seconds to quit by itself before it is killed.
void Typist::end() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool Typist::start(const QProcessEnvironment& environment, Window window, QSize screen) {
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTest(process_);
    QStringList arguments{QStringLiteral("--screen"),
                          QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height())};
    if (window == Window::none) arguments << QStringLiteral("--no-window");
    process_.start(QStringLiteral(MUFFLIN_TEST_TYPIST), arguments);
    // A child that stays silent, or dies without a word, leaves the list empty; value(0) is then
    // an empty string and counts as a failure like any other first line but "ready".
    const QStringList said = lines(kPatienceMs, [](const QStringList& lines) { return !lines.isEmpty(); });
    if (said.value(0) != QLatin1String("ready")) {
        failure = window == Window::shown ? QStringLiteral("the typist's window did not get the keyboard: ")
                                          : QStringLiteral("the typist got no hand: ");
        failure += said.join(QLatin1Char('|'));
        return false;
    }
    return true;
}

// Returns every complete line since the start, not just the new ones. The wait also ends when the
// time is up or the child has stopped, so a caller must check the result again instead of assuming
// that `enough` held.
QStringList Typist::lines(int ms, const std::function<bool(const QStringList&)>& enough) {
    QStringList lines;
    DesktopSession::waitUntil(
        [&] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            lines = output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The last piece may be half a line: "sent\nty" gives only "sent" now, and "ty" stays
            // in output_ until the rest has arrived.
            if (!output_.endsWith(QLatin1Char('\n')) && !lines.isEmpty()) lines.removeLast();
            return enough(lines) || process_.state() == QProcess::NotRunning;
        },
        ms);
    return lines;
}

QString Typist::transcript() {
    QString text = lines(0, [](const QStringList&) { return true; }).join(QLatin1Char('|'));
    if (process_.state() == QProcess::NotRunning) text += QStringLiteral("|(the typist ended)");
    return text;
}

Typist::Typing Typist::type(int keys, int gapMs) {
    const auto reports = [](const QStringList& lines) {
        return lines.filter(QRegularExpression(QStringLiteral("^typed "))).size();
    };
    const auto answers = [](const QStringList& lines) {
        return std::count_if(lines.begin(), lines.end(), isAnswer);
    };
    // Earlier calls left their "typed" lines in the history, so only a count above this one means
    // that the new report has come.
    const qsizetype before = reports(lines(0, [](const QStringList&) { return true; }));
    process_.write(QStringLiteral("type %1 %2\n").arg(keys).arg(gapMs).toUtf8());
    // A typist without a hand answers that it cannot.
    const QStringList said = lines(keys * gapMs + kPatienceMs, [&](const QStringList& lines) {
        return reports(lines) > before || answers(lines) > answered_;
    });
    // Takes in a "cannot: " answer to this request, which command() would otherwise mistake for
    // the answer to its own next line.
    answered_ = answers(said);
    Typing typing;
    typing.focusLost = int(said.count(QStringLiteral("leave")));
    typing.transcript = transcript();
    if (reports(said) > before) {
        // The numbers are the second and fourth words of the newest report. A missing or
        // unreadable word becomes 0, and without a new report both counts stay 0.
        const QStringList words =
            said.filter(QRegularExpression(QStringLiteral("^typed "))).last().split(u' ');
        typing.typed = words.value(1).toInt();
        typing.received = words.value(3).toInt();
    }
    return typing;
}

int Typist::focusLost() {
    return int(lines(0, [](const QStringList&) { return true; }).count(QStringLiteral("leave")));
}

bool Typist::command(const QString& line) {
    if (process_.state() != QProcess::Running) return false;
    // Answers are matched by position: with three accounted for, this command's answer is the
    // fourth, at index 3. Commands therefore have to go out one at a time.
    const qsizetype wanted = answered_ + 1;
    process_.write(line.toUtf8() + '\n');
    QStringList answers;
    lines(kPatienceMs, [&](const QStringList& lines) {
        answers.clear();
        for (const QString& said : lines)
            if (isAnswer(said)) answers << said;
        return answers.size() >= wanted;
    });
    if (answers.size() < wanted) return false;
    answered_ = wanted;
    return answers.at(wanted - 1) == QLatin1String("sent");
}

bool Typist::key(const QString& combo) {
    return command(QStringLiteral("key ") + combo);
}

bool Typist::move(QPoint point) {
    // Remembered before the command goes out, so it changes even when the command fails.
    pointer_ = point;
    return command(QStringLiteral("move %1 %2").arg(point.x()).arg(point.y()));
}

bool Typist::click(QPoint point, Qt::MouseButton button, int count) {
    pointer_ = point;
    const char* name = button == Qt::RightButton ? "right" : button == Qt::MiddleButton ? "middle" : "left";
    return command(QStringLiteral("click %1 %2 %3 %4")
                       .arg(point.x())
                       .arg(point.y())
                       .arg(QLatin1String(name))
                       .arg(count));
}

bool Typist::wheel(QPoint point, Wheel direction, int notches) {
    // Indexed by the enumerator's value, so the order here must stay that of Wheel.
    static const char* const names[] = {"up", "down", "left", "right"};
    pointer_ = point;
    return command(QStringLiteral("wheel %1 %2 %3 %4")
                       .arg(point.x())
                       .arg(point.y())
                       .arg(QLatin1String(names[int(direction)]))
                       .arg(notches));
}

} // namespace mufflin::test
