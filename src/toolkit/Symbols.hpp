#pragma once
// Symbols: the pictures the views name by symbol name ("speaker.wave.2.fill", "pin",
// "7.square.fill"). One table maps every name the views use to a bundled icon file of the
// open icon set in resources/symbols (with its weight: bold lines or filled), or to a
// glyph drawn here: the speaker with zero to three waves, filled, outlined or slashed,
// whose waves can light up with a level; the five-bar waveform and its slashed form; and
// the numbered badge "<n>.square.fill" for 1 to 50. A name is only ever looked up, never
// made into a path; any other name draws the fallback glyph.
//
// SymbolItem draws one in a view (QML's Symbol), sharp at the window's pixel density;
// SymbolImageProvider serves "image://symbol/<id>" to anything that takes an image URL,
// tinted to one colour at the requested size; imageId() makes the id. Rendering is main-thread or the QML
// image loader's thread; it touches no shared state except the read-only table.

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mufflin {

class Symbols {
public:
    Symbols() = delete;

    struct Entry {
        enum class Kind { file, speaker, waveform, badge, fallback };
        Kind kind = Kind::fallback;
        QString file;  // kind file: the resource path
        int waves = 0; // speaker: 0...3
        bool filled = true;
        bool slashed = false;
        int number = 0;         // badge: 1...50
        bool checkmark = false; // file: a check mark badge in the top trailing corner
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static Entry resolve(const QString& name);
    static bool isKnown(const QString& name) { return resolve(name).kind != Entry::Kind::fallback; }
    // Every name of the table and of the drawn glyphs (badges as "1.square.fill" to "50.square.fill").
    static QStringList names();

    // The symbol in the colour at the size (pixels). A level from 0 to 1 lights the
    // speaker's waves (or the waveform's bars) up to it, the others dimmed; a negative
    // level lights them all.
    static QImage render(const QString& name, const QColor& color, const QSize& size, double level = -1);

    // The provider's id: the percent-encoded name, the colour and the level.
    static QString imageId(const QString& name, const QColor& color, double level = -1);
    struct Request {
        QString name;
        QColor color;
        double level = -1;
    };
    static std::optional<Request> parseImageId(const QString& id);

    // Waves of a speaker that a level lights: a third of the way lights the first.
    static int litWaves(double level, int waves);
};

class SymbolItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY changed)

public:
    explicit SymbolItem(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double level() const { return level_; }
    void setLevel(double level);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QString name_;
    QColor color_ = Qt::black;
    double level_ = -1;
};

class SymbolImageProvider : public QQuickImageProvider {
public:
    static constexpr char name[] = "symbol";

    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace mufflin
