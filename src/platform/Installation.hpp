#pragma once
// Installation: Mufflin as `cmake --install` or its Debian package lays it out under a
// prefix: the program in <prefix>/bin, its desktop entry in <prefix>/share/applications and
// its icons in the hicolor theme under <prefix>/share/icons. A program is installed when
// its own executable is that program and the desktop entry lies beside it; a program run
// from its build folder is not, and then looks for an installed one under the prefix it was
// built for and under the package's (/usr), fixed paths, never the search path.
//
// Opening at login starts the installed program where there is one, and the tray gets the
// themed icons of that installation. Plain values; any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace mufflin::platform {

struct Installation {
    QString prefix;

    QString program() const;
    QString desktopEntry() const;
    // The folder of icon themes (it holds hicolor/).
    QString iconThemeFolder() const;
    // Whether the program and its desktop entry are there.
    bool isComplete() const;

    // The installation whose program `executable` is (symbolic links resolved), if any.
    static std::optional<Installation> of(const QString& executable);
    // The one to use for `executable`: its own, else the first of `prefixes` that holds one.
    static std::optional<Installation> preferredFor(const QString& executable, const QStringList& prefixes);
    // For the running program, with the prefixes this build knows.
    static std::optional<Installation> forThisProgram();
    // The prefix the build was configured with, then the package's.
    static QStringList knownPrefixes();
};

} // namespace mufflin::platform
