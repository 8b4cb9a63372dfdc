#pragma once

#include "sync/syncfilestore.h"

namespace tavrel::storage {
class QzStorage;
}

namespace tavrel::sync {

// The library storage as the engine's file store: sealing, coordination and
// path checks stay the storage's; failures become SyncStoreError.
class StorageFileStore final : public SyncFileStore
{
public:
    explicit StorageFileStore(tavrel::storage::QzStorage &storage) : m_storage(storage) {}

    QString fileExtension() const override;
    QString filePath(const QStringList &path) const override;
    QStringList clientIds() override;
    std::optional<QByteArray> readStored(const QStringList &path) override;
    void writeStored(const QStringList &path, const QByteArray &stored) override;
    std::int64_t countTransactionFiles(const QString &clientId) override;
    bool startDownloading(const QStringList &path) override;
    QByteArray seal(const QByteArray &plain) override;
    QByteArray open(const QByteArray &stored) override;

private:
    tavrel::storage::QzStorage &m_storage;
};

} // namespace tavrel::sync
