#pragma once
// Typist: the tests' typing target and hand under a Wayland compositor of their own, as a child
// process (WaylandTypistMain.cpp): a window that wants the keyboard and counts the keys it gets,
// and a hand (Hand) that types, moves the pointer, clicks and turns the wheel through the
// compositor (KWin's fake input, or the wlroots virtual keyboard and pointer with a fixed US
// keymap; a compositor with neither, as GNOME Shell, gets the window alone). The desktops
// (WaylandDesktop, SwayDesktop, GnomeDesktop) start it. Each call waits, with the event loop
// running, until the compositor has handled what it sent; every wait is bounded. It ends with
// its owner, and with the test at the latest. Main thread.
//
//   Typist typist;
//   if (!typist.start(environment, Typist::Window::shown, QSize(1920, 1080)))
//       FAIL() << typist.failure.toStdString();
//   typist.click(QPoint(1900, 12));
//   const auto typing = typist.type(40, 10);

#include "support/Hand.hpp"

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace mufflin::test {

class Typist : public Hand {
public:
    enum class Window { shown, none };

    Typist() = default;
    ~Typist() override;
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    // Starts it on the compositor that `environment` names (WAYLAND_DISPLAY, XDG_RUNTIME_DIR)
    // and waits until its window has the keyboard, or without a window until it has its hand.
    // False with failure set.
    bool start(const QProcessEnvironment& environment, Window window, QSize screen);
    QString failure;
    void end();

    // Types `keys` letters, one every `gapMs`, and tells what came back: the keys its window
    // got, and how often it has lost the keyboard since it first had it.
    struct Typing {
        int typed = 0;
        int received = 0;
        int focusLost = 0;
        QString transcript; // what the typist said, for a failure's message
    };
    Typing type(int keys, int gapMs);
    // How often its window has lost the keyboard since it first had it.
    int focusLost();

    bool key(const QString& combo) override;
    bool move(QPoint point) override;
    bool click(QPoint point, Qt::MouseButton button = Qt::LeftButton, int count = 1) override;
    bool wheel(QPoint point, Wheel direction, int notches = 1) override;

    // Everything it has said, for a failure's message.
    QString transcript();

private:
    QStringList lines(int ms, const std::function<bool(const QStringList&)>& enough);
    bool command(const QString& line);

    QProcess process_;
    QString output_;
    qsizetype answered_ = 0;
};

} // namespace mufflin::test
