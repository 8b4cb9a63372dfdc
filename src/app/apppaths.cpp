/*
 * Works out the default folder locations as strings only; no folder is created here.
 */
#include "app/apppaths.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace tavrel::app {

AppPaths AppPaths::standard()
{
    AppPaths paths;
    paths.supportFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tavrel");
    // The user id separates accounts sharing one temporary directory: uid 1000 gets "tavrel-1000".
    paths.privateTempFolder = QDir::tempPath() + QStringLiteral("/tavrel-%1").arg(::getuid());
    return paths;
}

} // namespace tavrel::app
