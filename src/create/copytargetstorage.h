#pragma once

#include "storage/qzstoragesystem.h"

#include <QSet>

namespace tavrel::create {

// Storage over the empty folder a copy is being written into. Nothing reads
// the folder before the copy is finished and a copy that fails is cleared,
// so the files are written straight to their names (never over an existing
// one) without a sync each; syncAll() makes all of them durable at once
// before the copy counts as written. Syncing each of tens of thousands of
// files on its own is what made a copy many times slower than `cp -a`.
class CopyTargetStorage : public tavrel::storage::QzStorageSystem
{
public:
    explicit CopyTargetStorage(QString url);

    void writeRaw(const QStringList &path, const QByteArray &data) override;
    void createRaw(const QStringList &path, const QByteArray &data) override;

    // Throws QzStorageException(ioFailed) when the file system cannot sync.
    void syncAll();

private:
    QSet<QString> m_folders;
};

} // namespace tavrel::create
