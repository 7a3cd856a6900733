#pragma once
// PresetIconPresenter: the small picture of a preset wherever presets are shown (the
// panel's preset buttons, the volume overlay, the presets page): the icon of an app, a
// symbol, or its position number, a numbered square up to 50 and the digits above. An app
// that is not installed falls back to the number. Symbols and numbers are lime while the
// preset is in force and secondary otherwise; an app icon keeps its own colours, and with
// dimsWhenOff an inactive one is drawn grey at 0.55 opacity. PresetIcon.qml draws it and
// makes it over its engine's app icons (ViewServices); made in C++, it is given the icons.
// Main thread.

#include "features/Preset.hpp"
#include "toolkit/Look.hpp"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

class AppIconCache;

class PresetIconPresenter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    enum Kind { App, Symbol, Number };
    Q_ENUM(Kind)

private:
    // A Preset, or anything with iconKind ("number", "app", "symbol") and iconValue.
    Q_PROPERTY(QVariant preset READ presetForViews WRITE setPreset NOTIFY inputsChanged)
    // The preset's 1-based position in the list.
    Q_PROPERTY(int number READ number WRITE setNumber NOTIFY inputsChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY inputsChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY inputsChanged)
    Q_PROPERTY(bool dimsWhenOff READ dimsWhenOff WRITE setDimsWhenOff NOTIFY inputsChanged)
    Q_PROPERTY(mufflin::Look* look READ look WRITE setLook NOTIFY inputsChanged)

    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    // App: the bundle identifier whose icon shows.
    Q_PROPERTY(QString bundleID READ bundleID NOTIFY changed)
    // Symbol, and a number up to 50: the symbol's name.
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY changed)
    // A number above 50: its digits.
    Q_PROPERTY(QString numberText READ numberText NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(double saturation READ saturation NOTIFY changed)
    Q_PROPERTY(double iconOpacity READ iconOpacity NOTIFY changed)
    // The symbol's side and the digits' pixel size.
    Q_PROPERTY(double symbolSize READ symbolSize NOTIFY changed)
    Q_PROPERTY(double numberPixelSize READ numberPixelSize NOTIFY changed)

public:
    // Numbers up to this have a numbered square of their own.
    static constexpr int largestBadge = 50;

    // Made by QML: the icons come with classBegin.
    explicit PresetIconPresenter(QObject* parent = nullptr);
    // Over `icons`, which outlive it.
    explicit PresetIconPresenter(AppIconCache& icons, QObject* parent = nullptr);

    void classBegin() override;
    void componentComplete() override {}

    QVariant presetForViews() const { return preset_; }
    void setPreset(const QVariant& preset);
    void setPreset(const Preset& preset) { setPreset(QVariant::fromValue(preset)); }
    int number() const { return number_; }
    void setNumber(int number);
    bool isActive() const { return isActive_; }
    void setIsActive(bool active);
    double size() const { return size_; }
    void setSize(double size);
    bool dimsWhenOff() const { return dimsWhenOff_; }
    void setDimsWhenOff(bool dims);
    Look* look() const { return look_; }
    void setLook(Look* look);

    Kind kind() const { return kind_; }
    QString bundleID() const { return kind_ == App ? iconValue_ : QString(); }
    QString symbolName() const;
    QString numberText() const;
    QColor color() const;
    double saturation() const { return dimmed() ? 0 : 1; }
    double iconOpacity() const { return dimmed() ? 0.55 : 1; }
    double symbolSize() const { return 0.8 * size_; }
    double numberPixelSize() const { return 0.6 * size_; }

signals:
    void inputsChanged();
    void changed();

private:
    bool dimmed() const { return kind_ == App && !isActive_ && dimsWhenOff_; }
    void useIcons(AppIconCache& icons);
    void update();

    QPointer<AppIconCache> icons_;

    QVariant preset_;
    QString iconKind_ = QStringLiteral("number");
    QString iconValue_;
    int number_ = 1;
    bool isActive_ = false;
    double size_ = 20;
    bool dimsWhenOff_ = false;
    QPointer<Look> look_;
    Kind kind_ = Number;
};

} // namespace mufflin
