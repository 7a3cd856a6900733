#pragma once
// ViewHarness: loads a view offscreen with the state a test gives it, renders it, saves
// the picture to build/screenshots/NAME.png for a person to look at, and answers a few
// pixel facts about it. Tests assert facts (this pixel is the accent, that one is clear),
// never whole-image equality, so a font or antialiasing change does not break them.
//
// The view is QML text importing the program's modules (they are registered, the symbol
// images served and the test's store and services given to the engine, as in the program); the window's
// background is given. Main thread.

#include "model/SystemServices.hpp"

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mufflin::platform {
class UserDefaults;
}

namespace mufflin::test {

class ViewHarness {
public:
    // The views read and write `store` and ask the computer's `services`, which outlive the
    // harness.
    ViewHarness(platform::UserDefaults& store, const SystemServices& services);
    ~ViewHarness();

    // Creates the component from QML text with initial properties and shows it in an
    // offscreen window of the given size (the item's own size when empty). The root must
    // be an Item; a component that fails to load fails the test and returns null.
    QQuickItem* load(const QString& qml, const QVariantMap& properties = {}, QSize size = {});
    // "import QtQuick; import Mufflin.Toolkit; import Mufflin.Panel; " followed by the text.
    static QString withImports(const QString& qml);

    void setBackground(const QColor& color);
    // Lets pending bindings, image loads and events settle.
    void settle();
    // Runs the event loop until done() holds, at most timeoutMs; for Qt Quick's own
    // animations, which run on the clock.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = 2000);
    QImage render();
    // Renders and writes build/screenshots/NAME.png; the picture is returned for facts.
    QImage shoot(const QString& name);
    static QString screenshotPath(const QString& name);

    QQmlEngine& engine() { return engine_; }
    QQuickWindow& window() { return *window_; }
    QQuickItem* root() const { return root_; }
    // An item by objectName under the root.
    QQuickItem* item(const QString& objectName) const;
    // An item by objectName at or under `under`, through the visual tree (where popups'
    // items and a repeater's delegates are); null when there is none.
    static QQuickItem* find(QQuickItem* under, const QString& objectName);
    // An item's rectangle in window coordinates.
    QRectF rectOf(const QQuickItem* item) const;

private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
};

// Pictures of widgets (menus, alerts) side by side on a neutral ground, saved as
// build/screenshots/NAME.png like a view's.
void saveSheet(const QString& name, const QList<QImage>& pictures);

// Pixel facts.
QColor pixel(const QImage& image, QPointF point);
// Each channel within tolerance (0...255), alpha included.
bool near(const QColor& actual, const QColor& expected, int tolerance = 6);
// The colour `over` composited on an opaque `under`.
QColor over(const QColor& top, const QColor& under);
// Pixels in the rectangle whose colour is near the given one.
int countNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 6);

// "(r, g, b, a)" for failure messages.
std::string describe(const QColor& color);

#define EXPECT_COLOR_NEAR(actual, expected, tolerance)                                                       \
    EXPECT_TRUE(::mufflin::test::near((actual), (expected), (tolerance)))                                    \
        << "actual " << ::mufflin::test::describe(actual) << ", expected "                                   \
        << ::mufflin::test::describe(expected)

} // namespace mufflin::test
