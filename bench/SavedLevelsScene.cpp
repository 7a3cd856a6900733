// Writes a scene for timing a start with many saved levels in the real program: N apps of one
// process each, every one with a saved level of 50 % (so each gets a tap), half of them
// regular apps, every third playing noise, on one output; the welcome already seen.
//
//   saved_levels_scene 800 > scene.json
//   MUFFLIN_AUDIO=simulated MUFFLIN_SCENE=scene.json MUFFLIN_DEFAULTS_FILE=fresh.json build/src/mufflin
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s NUMBER_OF_APPS > scene.json\n", argv[0]);
        return 2;
    }
    QJsonArray processes{QJsonObject{{"pid", 900},
                                     {"name", "Mufflin"},
                                     {"bundleID", "app.mufflin.Mufflin"},
                                     {"activation", "background"},
                                     {"self", true}}};
    QJsonObject levels;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("org.example.app%1").arg(i);
        QJsonObject process{
            {"pid", 1000 + i},
            {"name", QStringLiteral("App %1").arg(i)},
            {"bundleID", id},
            {"executablePath", QStringLiteral("/Applications/App %1.app/Contents/MacOS/App").arg(i)},
            {"activation", i % 2 == 0 ? "regular" : "background"},
            {"playing", i % 3 == 0}};
        if (i % 3 == 0) process.insert("signal", "noise");
        processes.append(process);
        levels.insert(id, QJsonObject{{"volume", 0.5}});
    }
    const QJsonObject speakers{{"uid", "speakers"},
                               {"name", "Speakers"},
                               {"transport", "bltn"},
                               {"outputStreams", 1},
                               {"volume", 0.5}};
    const QJsonObject scene{
        {"processes", processes},
        {"devices", QJsonArray{speakers}},
        {"defaults", QJsonObject{{"appVolumes", QJsonObject{{"$json", levels}}}, {"hasSeenWelcome", true}}}};
    const QByteArray json = QJsonDocument(scene).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
    return 0;
}
