#include "app/urlcache.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

namespace tavrel::app {

QString urlCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/urls");
}

void useURLCache(QNetworkAccessManager &manager, const QString &folder)
{
    auto *cache = new QNetworkDiskCache(&manager);
    cache->setCacheDirectory(folder);
    cache->setMaximumCacheSize(kURLCacheDiskBytes);
    manager.setCache(cache);
}

} // namespace tavrel::app
