/*
 * Shows one QML view at a time in a window of its own and turns it into images that tests can
 * measure. load() builds the item and hands it to root_, render() lets events settle and grabs the
 * window, and the free functions read colours from the resulting picture. The engine, the window
 * and root_ live as long as the harness, but each successful load() deletes the item before it.
 * Failures to load or save are reported to GoogleTest here, so callers need not report them again.
 */
#include "support/ViewHarness.hpp"

#include "panel/PanelModule.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QQmlComponent>
#include <QUrl>

#ifndef MUFFLIN_SCREENSHOT_DIR
// A relative fallback, so the pictures then land under the directory the test is run from.
#define MUFFLIN_SCREENSHOT_DIR "screenshots"
#endif

namespace mufflin::test {

ViewHarness::ViewHarness(platform::UserDefaults& store, const SystemServices& services)
    : window_(std::make_unique<QQuickWindow>()) {
    PanelModule::prepareEngine(engine_, store, services);
    window_->setColor(Qt::white);
}

// The order matters: the item goes first, while its window can still draw, then the window.
// Deferred deletions are run after each step because no event loop may follow to do it. The
// engine, a member, is destroyed after both.
ViewHarness::~ViewHarness() {
    // The scene graph lets go of a deleted item's textures at its next frame: draw one.
    delete root_;
    window_->grabWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString ViewHarness::withImports(const QString& qml) {
    return QStringLiteral("import QtQuick\nimport Mufflin.Toolkit\nimport Mufflin.Panel\n") + qml;
}

QQuickItem* ViewHarness::load(const QString& qml, const QVariantMap& properties, QSize size) {
    QQmlComponent component(&engine_);
    // Nothing is read from this address; it is the base for relative names in the text and the
    // file named in its warnings.
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/harness/View.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        ADD_FAILURE() << "the view is not an item: " << component.errorString().toStdString();
        delete object;
        return nullptr;
    }
    // The old view is deleted only once the new one exists, so a failed load leaves it in place.
    // Pointers to items of the old view are dangling from here on.
    delete root_;
    root_ = item;
    // This sets only the visual parent, which makes the item appear; the harness still owns it
    // through root_.
    item->setParentItem(window_->contentItem());
    // A size is empty as soon as one side is not positive, so an item 300 wide and 0 high gets
    // both sides from its implicit size. Fractions round up, 100.2 to 101, so that no edge is cut
    // off.
    if (size.isEmpty()) size = QSize(qCeil(item->width()), qCeil(item->height()));
    if (size.isEmpty()) size = QSize(qCeil(item->implicitWidth()), qCeil(item->implicitHeight()));
    window_->resize(size);
    window_->show();
    settle();
    return item;
}

void ViewHarness::setBackground(const QColor& color) {
    window_->setColor(color);
}

void ViewHarness::settle() {
    // Handling one batch of events can post others, as a binding that triggers a new layout does,
    // hence several passes.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool ViewHarness::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asks for another frame, since Qt Quick's animations may otherwise not advance while
        // nothing else needs drawing.
        window_->update();
    }
    return true;
}

QImage ViewHarness::render() {
    settle();
    return window_->grabWindow().convertToFormat(QImage::Format_ARGB32);
}

QString ViewHarness::screenshotPath(const QString& name) {
    return QDir(QStringLiteral(MUFFLIN_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png"));
}

QImage ViewHarness::shoot(const QString& name) {
    const QImage image = render();
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    if (!image.save(screenshotPath(name)))
        ADD_FAILURE() << "could not write " << screenshotPath(name).toStdString();
    return image;
}

void saveSheet(const QString& name, const QList<QImage>& pictures) {
    // Pictures have 20 pixels around and between them. Two of 100x50 and 60x80 give a width of 20
    // + 120 + 80 = 220 and a height of 80 + 40 = 120, drawn at x 20 and 140.
    int width = 20, height = 0;
    for (const QImage& picture : pictures) {
        width += picture.width() + 20;
        height = std::max(height, picture.height());
    }
    QImage sheet(width, height + 40, QImage::Format_ARGB32);
    sheet.fill(QColor(128, 128, 134));
    QPainter painter(&sheet);
    int x = 20;
    for (const QImage& picture : pictures) {
        painter.drawImage(x, 20, picture);
        x += picture.width() + 20;
    }
    painter.end();
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    if (!sheet.save(ViewHarness::screenshotPath(name)))
        ADD_FAILURE() << "could not write " << ViewHarness::screenshotPath(name).toStdString();
}

namespace {} // namespace

// Items made by repeaters have no object parent: walk the visual tree.
QQuickItem* ViewHarness::find(QQuickItem* under, const QString& objectName) {
    // Depth first, with the starting item included: when names repeat, the first match in child
    // order wins.
    if (!under) return nullptr;
    if (under->objectName() == objectName) return under;
    for (QQuickItem* child : under->childItems())
        if (QQuickItem* found = find(child, objectName)) return found;
    return nullptr;
}

QQuickItem* ViewHarness::item(const QString& objectName) const {
    return find(root_, objectName);
}

QRectF ViewHarness::rectOf(const QQuickItem* item) const {
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

QColor pixel(const QImage& image, QPointF point) {
    // Rounds to the nearest pixel, (10.6, 3.2) to (11, 3). A point outside the picture gives an
    // invalid colour, which near() refuses, so the test fails on it instead of reading out of
    // range.
    const QPoint p = point.toPoint();
    if (!image.rect().contains(p)) return {};
    return image.pixelColor(p);
}

bool near(const QColor& actual, const QColor& expected, int tolerance) {
    if (!actual.isValid() || !expected.isValid()) return false;
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QColor over(const QColor& top, const QColor& under) {
    // Black with an alpha of 0.25 on white gives 0.75 in each channel. The alpha of `under` is
    // ignored and the result is opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)), 1.0f);
}

int countNear(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int count = 0;
    // Clipping keeps pixelColor() in range; an area wholly outside the picture leaves nothing to
    // loop over and counts 0. The bounds are inclusive, as QRect's bottom() and right() are the
    // last row and column.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance)) ++count;
    return count;
}

std::string describe(const QColor& color) {
    if (!color.isValid()) return "(invalid)";
    return "(" + std::to_string(color.red()) + ", " + std::to_string(color.green()) + ", " +
           std::to_string(color.blue()) + ", " + std::to_string(color.alpha()) + ")";
}

} // namespace mufflin::test
