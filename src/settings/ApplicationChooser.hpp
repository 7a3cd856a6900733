#pragma once
// ApplicationChooser: the window in which the user picks installed applications, as the
// program knows them (platform::Workspace: the installed applications, and running ones
// with a bundle of their own), sorted by name. It only lists: nothing it shows is ever
// opened or run. It opens without blocking and hands the chosen bundle locations (file
// URLs) to a continuation; a cancelled window hands none.
//
// The window goes through an installable chooser: a small dialog by default, a fake in
// tests. Main thread.

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace mufflin::applicationchooser {

struct Request {
    QString message;
    QString prompt = QStringLiteral("Choose");
    bool allowsMultiple = false;
};

struct Entry {
    QString name;
    QString bundleIdentifier;
    QString bundlePath;
    bool operator==(const Entry&) const = default;
};

// What the window lists: one entry per bundle location, sorted by name in the user's
// locale; entries without a bundle identifier are left out.
QList<Entry> entries();

using Chooser = std::function<void(const Request&, std::function<void(QList<QUrl>)>)>;
void choose(const Request& request, std::function<void(QList<QUrl>)> then);

class ScopedChooser {
public:
    explicit ScopedChooser(Chooser chooser);
    ~ScopedChooser();
    ScopedChooser(const ScopedChooser&) = delete;
    ScopedChooser& operator=(const ScopedChooser&) = delete;

private:
    Chooser previous_;
};

} // namespace mufflin::applicationchooser
