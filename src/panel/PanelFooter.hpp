#pragma once
// PanelFooterPresenter: the panel's last line: "Settings…", the pin that keeps the panel
// open on top (the stored "keepsPanelOpen") and "Quit Mufflin", which asks first, because
// quitting puts every app back to full volume. The question stands for 5 seconds from when
// it was asked, "Cancel" ends it at once and so does closing the panel; "Quit" (or Ctrl+Q
// typed a second time) ends the program through the application's normal exit, the same
// road as a termination signal, so settings still pending reach the disk. The wait runs on
// the scheduler. Main thread.

#include "platform/Task.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace mufflin {

class PanelFooterPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isConfirmingQuit READ isConfirmingQuit NOTIFY isConfirmingQuitChanged)
    Q_PROPERTY(bool keepsOpen READ keepsOpen NOTIFY keepsOpenChanged)
    Q_PROPERTY(QString pinSymbol READ pinSymbol NOTIFY keepsOpenChanged)
    Q_PROPERTY(QString pinHelp READ pinHelp NOTIFY keepsOpenChanged)
    Q_PROPERTY(QString pinAccessibleName READ pinAccessibleName NOTIFY keepsOpenChanged)

public:
    static constexpr Seconds confirmationTime = 5;

    explicit PanelFooterPresenter(QObject* parent = nullptr);

    bool isConfirmingQuit() const { return confirming_; }
    bool keepsOpen() const { return keepsOpen_; }
    QString pinSymbol() const { return keepsOpen_ ? QStringLiteral("pin.fill") : QStringLiteral("pin"); }
    QString pinHelp() const {
        return keepsOpen_ ? QStringLiteral("Let Mufflin close when you click away")
                          : QStringLiteral("Keep Mufflin open on top");
    }
    QString pinAccessibleName() const {
        return keepsOpen_ ? QStringLiteral("Unpin Mufflin") : QStringLiteral("Keep Mufflin open");
    }

    // Ends the program; by default the application's normal exit, after the press returns.
    std::function<void()> terminate;

    // "Quit Mufflin": asks.
    Q_INVOKABLE void askToQuit();
    Q_INVOKABLE void cancel();
    // "Quit".
    Q_INVOKABLE void quit();
    // Ctrl+Q: asks the first time, quits the second.
    Q_INVOKABLE void quitShortcut();
    Q_INVOKABLE void togglePin();

signals:
    void isConfirmingQuitChanged();
    void keepsOpenChanged();

private:
    void setConfirming(bool confirming);
    void readKeepsOpen();
    Task endConfirmationLater();

    bool confirming_ = false;
    bool keepsOpen_ = false;
    Task confirmation_;
};

} // namespace mufflin
