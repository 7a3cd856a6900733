#pragma once
// CallButtonPresenter: whether an app that uses the microphone counts as a call, so that
// the other apps are turned down while it does. It shows only while ducking during calls
// is on ("ducksDuringCalls") and the app uses the microphone, follows both and whether the
// app is ignored for calls, and a press stores the opposite of the state on screen at the
// press. Made by each row's QML over the engine's store (ViewServices), or in C++ over a
// store it is given. Main thread.
#include "panel/RoundButtonPresenter.hpp"

#include <QPointer>
#include <QQmlParserStatus>

Q_MOC_INCLUDE("model/AppItem.hpp")

namespace mufflin {

class AppItem;

namespace platform {
class UserDefaults;
}

class CallButtonPresenter : public RoundButtonPresenter, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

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

    // Made by QML: the store comes with classBegin.
    explicit CallButtonPresenter(QObject* parent = nullptr);
    // Over `store`, which outlives it.
    explicit CallButtonPresenter(platform::UserDefaults& store, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    AppItem* app() const;
    void setApp(AppItem* app);
    bool isShown() const { return shown_; }
    bool isIgnored() const { return ignored_; }

    // Stores the opposite of the state on screen.
    Q_INVOKABLE void press();

signals:
    void inputsChanged();

private:
    void useStore(platform::UserDefaults& store);
    void update();

    platform::UserDefaults* store_ = nullptr;
    QPointer<AppItem> app_;
    bool shown_ = false;
    bool ignored_ = false;
};

} // namespace mufflin
