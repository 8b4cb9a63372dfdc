#pragma once

#include <QString>

class QNetworkAccessManager;

namespace tavrel::app {

// What the application fetches over the network (the update feed) is kept
// up to this size in the cache location, as HTTP's cache headers allow, so
// that a repeated request inside its freshness is not sent again; the most
// recently used of it also in memory, up to the second size.
inline constexpr qint64 kURLCacheDiskBytes = 20 * 1024 * 1024;
inline constexpr qint64 kURLCacheMemoryBytes = 4 * 1024 * 1024;

// The disk cache folder of the application's network requests.
QString urlCacheFolder();
// Gives manager a cache in memory before a disk cache in folder (it owns
// the cache). Qt's managers cannot share one cache, so each gets its own
// over the same folder.
void useURLCache(QNetworkAccessManager &manager, const QString &folder);

} // namespace tavrel::app
