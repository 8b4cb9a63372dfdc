#pragma once

#include <QString>

namespace tavrel::app {

// Where the application keeps what is its own and not a library's. The
// private support folder holds "tmp" (per-library temporary folders) and
// "data" (this computer's record stores and sync status files).
struct AppPaths
{
    QString supportFolder;
    QString tmpFolder() const { return supportFolder + QStringLiteral("/tmp"); }
    QString dataFolder() const { return supportFolder + QStringLiteral("/data"); }
    QString crashFolder() const { return supportFolder + QStringLiteral("/crashes"); }
    QString supportFormFolder() const { return supportFolder + QStringLiteral("/support"); }
    // The kit's private temporary folder, outside the support folder.
    QString privateTempFolder;

    // Below $XDG_DATA_HOME/Tavrel and the system's temporary folder.
    static AppPaths standard();
};

} // namespace tavrel::app
