#pragma once
// App icons, rendered once at the size they are shown and kept:
//   - AppIconCache: two maps of rendered icons, by process and size for running apps and
//     by bundle identifier and size (the key "id@28.0") for installed apps that need not
//     run. An icon comes from the workspace's record of the app: a theme icon name or an
//     image file. A miss (no such app, or an app without an icon that can be read) is not
//     kept, so the next look-up asks again. This platform tells of no app that quits, so
//     the cache follows the workspace's running applications: when a process is no longer
//     among them, or its pid now belongs to an app with another icon, every size of it
//     goes, and a reused pid never shows another app's icon. The bundle map is never
//     purged. changed() tells views to look up again.
//   - AppIconImage: the painted item that shows one icon (a running app by pid, else an
//     installed app by bundle identifier), optionally without colour; hasIcon is false when
//     there is none, and the view shows its placeholder. It paints the image itself, never
//     through an image URL, so no icon source ever becomes part of a URL or a path. Made
//     by QML, it draws from its engine's cache (ViewServices); made in C++, from the cache
//     it is given.
// Each engine's ViewServices holds a cache over the desktop's apps it is handed (a test
// makes its own over its world's); main thread only.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

namespace platform {
class Applications;
}

class AppIconCache : public QObject {
    Q_OBJECT

public:
    struct Key {
        qint32 pid = 0;
        double size = 0;
        bool operator==(const Key& other) const { return pid == other.pid && size == other.size; }
    };

    // Follows `workspace`, which outlives it.
    explicit AppIconCache(platform::Applications& workspace, QObject* parent = nullptr);
    ~AppIconCache() override;

    // The icon of the running app with this pid, size by size points; none when no running
    // app has the pid or its icon cannot be read.
    std::optional<QImage> icon(qint32 pid, double size);
    // The icon of the installed app with this bundle identifier; none when none is installed
    // or its icon cannot be read.
    std::optional<QImage> bundleIcon(const QString& bundleID, double size);
    // Forgets every size of the process's icon.
    void evict(qint32 pid);

    // "id@28.0": the size as a decimal number that always has a fractional part.
    static QString bundleKey(const QString& bundleID, double size);
    // An icon source (a theme icon name, or an image file by its path) drawn into a
    // transparent square of size points at scale pixels per point, centred, with its aspect
    // kept; none when it cannot be read.
    static std::optional<QImage> render(const QString& source, double size, double scale);

    // For tests: the sizes kept for a process and the bundle keys kept.
    QList<double> sizesKept(qint32 pid) const;
    QStringList bundleKeysKept() const;

signals:
    // Icons went or the workspace changed: look up again.
    void changed();

private:
    struct Entry {
        QImage image;
        QString source; // what it was rendered from, to tell a reused pid
    };
    void runningApplicationsChanged();

    platform::Applications& workspace_;
    QHash<Key, Entry> byProcess_;
    QHash<QString, QImage> byBundle_;
};

size_t qHash(const AppIconCache::Key& key, size_t seed = 0) noexcept;

class AppIconImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // A running app's pid; 0 for none, then the bundle identifier counts.
    Q_PROPERTY(int pid READ pid WRITE setPid NOTIFY inputsChanged)
    Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY inputsChanged)
    // The icon's side in points.
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY inputsChanged)
    // 1 draws the icon as it is, 0 in greys.
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY inputsChanged)
    Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY hasIconChanged)

public:
    // Made by QML: the cache comes with classBegin.
    explicit AppIconImage(QQuickItem* parent = nullptr);
    // Draws from `cache`, which outlives it.
    explicit AppIconImage(AppIconCache& cache, QQuickItem* parent = nullptr);

    void classBegin() override;

    int pid() const { return pid_; }
    void setPid(int pid);
    QString bundleID() const { return bundleID_; }
    void setBundleID(const QString& id);
    double size() const { return size_; }
    void setSize(double size);
    double saturation() const { return saturation_; }
    void setSaturation(double saturation);
    bool hasIcon() const { return !shown_.isNull(); }

    // The image drawn now (null when none), for tests.
    const QImage& image() const { return shown_; }
    // An image with its colour taken down to the saturation (0 is grey), alpha kept.
    static QImage desaturated(const QImage& image, double saturation);

    void paint(QPainter* painter) override;

signals:
    void inputsChanged();
    void hasIconChanged();

private:
    void useCache(AppIconCache& cache);
    void refresh();

    QPointer<AppIconCache> cache_;
    int pid_ = 0;
    QString bundleID_;
    double size_ = 24;
    double saturation_ = 1;
    QImage shown_;
};

} // namespace mufflin
