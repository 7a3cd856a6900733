#pragma once
// CallButtonPresenter: whether an app that uses the microphone counts as a call, so that
// the other apps are turned down while it does. It shows only while ducking during calls
// is on ("ducksDuringCalls") and the app uses the microphone, follows both and whether the
// app is ignored for calls, and a press stores the opposite of the state on screen at the
// press. Main thread.
#include "panel/RoundButtonPresenter.hpp"

#include <QPointer>

Q_MOC_INCLUDE("model/AppItem.hpp")

namespace mufflin {

class AppItem;

class CallButtonPresenter : public RoundButtonPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(mufflin::AppItem* app READ app WRITE setApp NOTIFY inputsChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    // The app never counts as a call.
    Q_PROPERTY(bool ignored READ isIgnored NOTIFY changed)

public:
    static bool isShownFor(bool ducksDuringCalls, bool isUsingInput) {
        return ducksDuringCalls && isUsingInput;
    }
    static Face faceFor(bool ignored);
    static Texts textsFor(bool ignored, const QString& name);

    explicit CallButtonPresenter(QObject* parent = nullptr);

    AppItem* app() const;
    void setApp(AppItem* app);
    bool isShown() const { return shown_; }
    bool isIgnored() const { return ignored_; }

    // Stores the opposite of the state on screen.
    Q_INVOKABLE void press();

signals:
    void inputsChanged();

private:
    void update();

    QPointer<AppItem> app_;
    bool shown_ = false;
    bool ignored_ = false;
};

} // namespace mufflin
