/*
 * Finds application icons, renders them as square images and keeps them, then shows them in a
 * painted item. The item asks the cache by process or by bundle identifier; the cache looks the
 * icon up in the workspace, renders it at the screen's scale and remembers the result. When
 * running applications change, outdated process images are dropped and a signal makes each
 * connected item ask again.
 */
#include "toolkit/AppIconCache.hpp"

#include "platform/system/Applications.hpp"
#include "toolkit/ViewServices.hpp"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace mufflin {
namespace {

// A size of minus zero is the same key as zero.
double keySize(double size) {
    return size == 0 ? 0.0 : size;
}

double screenScale() {
    // Without an application object there is no screen to ask, and the scale is 1.
    return qGuiApp ? std::max(1.0, qGuiApp->devicePixelRatio()) : 1.0;
}

bool isFile(const QString& source) {
    // An absolute path or a Qt resource is a file; anything else is taken as an icon theme name.
    return source.startsWith(u'/') || source.startsWith(QLatin1String(":/"));
}

} // namespace

size_t qHash(const AppIconCache::Key& key, size_t seed) noexcept {
    return qHashMulti(seed, key.pid, keySize(key.size));
}

AppIconCache::AppIconCache(platform::Applications& workspace, QObject* parent)
    : QObject(parent), workspace_(workspace) {
    connect(&workspace_, &platform::Applications::runningApplicationsChanged, this,
            &AppIconCache::runningApplicationsChanged);
}

AppIconCache::~AppIconCache() = default;

std::optional<QImage> AppIconCache::icon(qint32 pid, double size) {
    const Key key{pid, keySize(size)};
    // A hit is returned without asking the workspace again, so runningApplicationsChanged has to
    // drop entries that no longer hold.
    if (const auto hit = byProcess_.constFind(key); hit != byProcess_.cend()) return hit->image;
    const auto app = workspace_.runningApplication(pid);
    if (!app || app->icon.isEmpty()) return std::nullopt;
    const auto image = render(app->icon, size, screenScale());
    if (!image) return std::nullopt;
    // Only successes are stored, so a process without an icon is looked up afresh next time. The
    // source is kept beside the image to show later whether the icon changed.
    byProcess_.insert(key, Entry{*image, app->icon});
    return image;
}

std::optional<QImage> AppIconCache::bundleIcon(const QString& bundleID, double size) {
    const QString key = bundleKey(bundleID, size);
    if (const auto hit = byBundle_.constFind(key); hit != byBundle_.cend()) return *hit;
    if (bundleID.isEmpty()) return std::nullopt;
    const auto path = workspace_.bundlePath(bundleID);
    const auto app = path ? workspace_.installedApplication(*path) : std::nullopt;
    if (!app || app->icon.isEmpty()) return std::nullopt;
    const auto image = render(app->icon, size, screenScale());
    if (!image) return std::nullopt;
    // Neither evict nor runningApplicationsChanged touches these entries; they don't depend on a
    // running process.
    byBundle_.insert(key, *image);
    return image;
}

void AppIconCache::evict(qint32 pid) {
    // One process can have an entry for each size it was shown at, and they all go together.
    const auto removed = byProcess_.removeIf([pid](const auto& entry) { return entry.key().pid == pid; });
    if (removed > 0) emit changed();
}

void AppIconCache::runningApplicationsChanged() {
    byProcess_.removeIf([&](const auto& entry) {
        const auto app = workspace_.runningApplication(entry.key().pid);
        // The second test catches a pid that now belongs to another application, or an application
        // that changed its icon.
        return !app || app->icon != entry.value().source;
    });
    // Apps that came may have icons now; views without one look again.
    emit changed();
}

QString AppIconCache::bundleKey(const QString& bundleID, double size) {
    QString number = QString::number(keySize(size), 'g', QLocale::FloatingPointShortest);
    if (!number.contains(u'.') && !number.contains(u'e') && !number.contains(QLatin1String("inf")) &&
        !number.contains(QLatin1String("nan")))
        number += QLatin1String(".0");
    return bundleID + u'@' + number;
}

std::optional<QImage> AppIconCache::render(const QString& source, double size, double scale) {
    // Written as !(size > 0) so that NaN is refused too. The upper bound also stops infinity and
    // limits the memory one image takes.
    if (source.isEmpty() || !(size > 0) || size > 1024) return std::nullopt;
    // Rounded up so the image never has too few pixels: size 22 at scale 1.25 is 27.5, giving 28.
    const int side = qCeil(size * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF frame(0, 0, side, side);

    if (!isFile(source)) {
        const QIcon themed = QIcon::fromTheme(source);
        if (themed.isNull()) return std::nullopt;
        const QPixmap pixmap = themed.pixmap(QSize(side, side));
        if (pixmap.isNull()) return std::nullopt;
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A theme may not have the exact size, so the pixmap is fitted and centred: 48 by 24 in a
        // side of 64 becomes 64 by 32, with 16 pixels above and below.
        const QSizeF fitted = QSizeF(pixmap.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRectF(QPointF((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted),
                     pixmap, QRectF(pixmap.rect()));
    } else if (const QString suffix = QFileInfo(source).suffix().toLower();
               suffix == QLatin1String("svg") || suffix == QLatin1String("svgz")) {
        QSvgRenderer svg(source);
        if (!svg.isValid()) return std::nullopt;
        // The renderer would otherwise stretch a drawing that isn't square to fill the frame.
        svg.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, frame);
    } else {
        QImageReader reader(source);
        // Applies the orientation stored in the image's metadata, as in photos, before the size is
        // measured.
        reader.setAutoTransform(true);
        const QImage read = reader.read();
        if (read.isNull()) return std::nullopt;
        const QImage scaled = read.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&image);
        p.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
    }
    // Set only after painting: with the ratio in place a painter would count in logical units, and
    // the frame above is in pixels.
    image.setDevicePixelRatio(scale);
    return image;
}

QList<double> AppIconCache::sizesKept(qint32 pid) const {
    QList<double> sizes;
    for (auto it = byProcess_.cbegin(); it != byProcess_.cend(); ++it)
        if (it.key().pid == pid) sizes << it.key().size;
    // The hash has no fixed order, so sorting makes the answer repeatable.
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QStringList AppIconCache::bundleKeysKept() const {
    QStringList keys = byBundle_.keys();
    keys.sort();
    return keys;
}

// ---- The item ----------------------------------------------------------------------------

AppIconImage::AppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(size_, size_);
}

AppIconImage::AppIconImage(AppIconCache& cache, QQuickItem* parent) : AppIconImage(parent) {
    useCache(cache);
}

void AppIconImage::classBegin() {
    QQuickPaintedItem::classBegin();
    // The QML engine calls this before it assigns properties, so the cache is in place when the
    // setters refresh.
    useCache(ViewServices::of(*this).icons());
}

void AppIconImage::useCache(AppIconCache& cache) {
    cache_ = &cache;
    connect(&cache, &AppIconCache::changed, this, &AppIconImage::refresh);
}

void AppIconImage::setPid(int pid) {
    // An unchanged value returns early, which spares a lookup and keeps bindings from firing
    // again.
    if (pid_ == pid) return;
    pid_ = pid;
    emit inputsChanged();
    refresh();
}

void AppIconImage::setBundleID(const QString& id) {
    if (bundleID_ == id) return;
    bundleID_ = id;
    emit inputsChanged();
    refresh();
}

void AppIconImage::setSize(double size) {
    if (size_ == size) return;
    size_ = size;
    setImplicitSize(size, size);
    emit inputsChanged();
    refresh();
}

void AppIconImage::setSaturation(double saturation) {
    if (saturation_ == saturation) return;
    saturation_ = saturation;
    emit inputsChanged();
    refresh();
}

void AppIconImage::refresh() {
    std::optional<QImage> found;
    // A non-zero pid takes precedence, and there is no fall back to the bundle identifier if that
    // process has no icon.
    if (cache_ && pid_ != 0)
        found = cache_->icon(pid_, size_);
    else if (cache_ && !bundleID_.isEmpty())
        found = cache_->bundleIcon(bundleID_, size_);
    // Read before shown_ is replaced, so the signal goes out only when an icon appears or
    // disappears; a changed picture just repaints.
    const bool had = hasIcon();
    shown_ = found ? desaturated(*found, saturation_) : QImage();
    update();
    if (had != hasIcon()) emit hasIconChanged();
}

QImage AppIconImage::desaturated(const QImage& image, double saturation) {
    if (saturation >= 1 || image.isNull()) return image;
    // Gives the 32-bit layout with unmultiplied colour that QRgb access below expects. Writing
    // through scanLine detaches the data, so the cache's own image stays untouched.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const double keep = std::clamp(saturation, 0.0, 1.0);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb c = line[x];
            // Rec. 709 luminance weights, which add up to 1, so greys keep their value. Pure red
            // at saturation 0.5 has a grey of about 54 and becomes 155, 27, 27.
            const double grey = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
            const auto mix = [&](int channel) { return int(std::lround(grey + (channel - grey) * keep)); };
            line[x] = qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), qAlpha(c));
        }
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

void AppIconImage::paint(QPainter* painter) {
    if (shown_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Fills the item's actual width and height, so an item laid out at another size scales the
    // image.
    painter->drawImage(QRectF(0, 0, width(), height()), shown_);
}

} // namespace mufflin
