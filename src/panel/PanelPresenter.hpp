#pragma once
// PanelPresenter: the panel's root (PanelView.qml): what it stacks and how. It follows
// the volume model's app lists and output grouping (contentIDs, whose every change springs
// the layout), its error line, and the stored layout; the look (theme, accent, light or
// dark, marshmallow) comes from Theme. Beside it live two functions the cards and other
// views use: effectsSummary, the one line of the boost and equaliser in force ("Louder +25%
// · EQ Voice"), and openSettingsPage, which stores a page under "settingsPage" and opens
// the settings window.
//
// The tray icon makes the root once, in the panel's engine, through rootViewFactory();
// it lives as long as the panel. Main thread.

#include "features/SoundModel.hpp"
#include "toolkit/StoredSettings.hpp"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)

Q_MOC_INCLUDE("features/SoundModel.hpp")

namespace mufflin {

class OutputProfiles;
class SoundModel;
class VolumeController;

class PanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The volume model and its features; null in tests of the view alone.
    Q_PROPERTY(mufflin::SoundModel* sound READ sound WRITE setSound NOTIFY soundChanged)
    // "cards" or "mixer"; anything else stored reads as cards.
    Q_PROPERTY(QString layout READ layout NOTIFY layoutChanged)
    // The panel's width in the cards layout; the mixer sizes itself.
    Q_PROPERTY(double cardsWidth READ cardsWidth CONSTANT)
    Q_PROPERTY(QStringList contentIDs READ contentIDs NOTIFY contentIDsChanged)
    // The model's error message; empty for none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // Whether the panel lists its diagnostics ("showsDiagnostics").
    Q_PROPERTY(bool showsDiagnostics READ showsDiagnostics NOTIFY showsDiagnosticsChanged)

public:
    using OpenSettings = std::function<void()>;
    using RootViewFactory =
        std::function<QQuickItem*(QQmlEngine& engine, SoundModel& sound, OpenSettings openSettings)>;

    static double cardsWidth() { return 320; }

    // The line of the effects in force for the current output; none when neither is on.
    static std::optional<QString> effectsSummary(const OutputProfiles& profiles);
    // The app ids of the pinned, playing and quiet apps, then the device id of each output
    // group, in the model's orders.
    static QStringList contentIDsOf(const VolumeController& controller);
    // The root view for the panel window.
    static RootViewFactory rootViewFactory();
    // Where PanelView.qml is, for QQmlComponent.
    static constexpr char viewUrl[] = "qrc:/qt/qml/Mufflin/Panel/PanelView.qml";

    explicit PanelPresenter(QObject* parent = nullptr);

    SoundModel* sound() const { return sound_; }
    void setSound(SoundModel* sound);
    QString layout() const;
    QStringList contentIDs() const { return contentIDs_; }
    QString errorMessage() const;
    bool showsDiagnostics() const { return settings_.showsDiagnostics(); }

    OpenSettings openSettings;
    Q_INVOKABLE void showSettings();
    // Stores the page (a settings page's raw value, e.g. "presets") and opens the window.
    Q_INVOKABLE void openSettingsPage(const QString& page);

signals:
    void soundChanged();
    void layoutChanged();
    void contentIDsChanged();
    void errorMessageChanged();
    void showsDiagnosticsChanged();

private:
    void updateContentIDs();

    QPointer<SoundModel> sound_;
    QList<QMetaObject::Connection> connections_;
    QStringList contentIDs_;
    StoredSettings settings_;
};

} // namespace mufflin
