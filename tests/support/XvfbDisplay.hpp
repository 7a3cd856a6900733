#pragma once
// XvfbDisplay: an X display of the test's own (Xvfb on a number it picks itself, so tests
// running side by side never meet), with what end-to-end tests do on it: paint the root
// window a desktop colour, photograph the screen, read a window's properties, and drive
// the pointer and keyboard through XTest with xdotool. No window manager and no
// compositing manager run on it. Main thread.

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace mufflin::test {

class XvfbDisplay {
public:
    // Starts the server on a screen of that size; isRunning() says whether it did.
    explicit XvfbDisplay(QSize screen = QSize(1280, 800));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return !name_.isEmpty(); }
    // ":<n>", for DISPLAY.
    QString name() const { return name_; }
    QSize screenSize() const { return screen_; }

    // Fills the root window with a colour, as a desktop's wallpaper would.
    void paintRoot(QColor color);
    // The whole screen, as a person would see it.
    QImage screenshot() const;

    // Runs xdotool with these arguments on this display; its standard output, trimmed.
    QString xdotool(const QStringList& arguments) const;
    // The visible top-level windows of a process, by X window id.
    QList<quint32> windowsOf(qint64 pid) const;
    // A window's frame on the screen, in pixels.
    std::optional<QRect> geometryOf(quint32 window) const;
    // The names of the atoms a window holds under an ATOM property (for _NET_WM_STATE).
    QStringList atomsOf(quint32 window, const QString& property) const;

private:
    QProcess server_;
    QString name_;
    QSize screen_;
};

} // namespace mufflin::test
