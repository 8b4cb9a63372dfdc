#pragma once

#include <QByteArray>
#include <QCache>
#include <QString>

#include <mutex>
#include <optional>

namespace tavrel::storage {

// Plain bytes of the assets stored since the library was opened, by asset URL
// text, so that a document shows right after import without reading and
// opening its sealed file. Entries may go at any time; callers fall back to
// the stored file.
class QzAssetCache
{
public:
    QzAssetCache();
    std::optional<QByteArray> data(const QString &assetUrl) const;
    void insert(const QString &assetUrl, const QByteArray &bytes);
    void clear();

private:
    mutable std::mutex m_lock;
    mutable QCache<QString, QByteArray> m_cache;
};

} // namespace tavrel::storage
