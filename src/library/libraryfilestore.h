#pragma once

#include "sync/storagefilestore.h"

#include <memory>

namespace tavrel::library {

// The engine's file store over the library's coordinated storage, which it
// keeps alive as long as the engine holds the store. The engine stores its
// files from its own write queue, never the main thread, which the
// coordinated storage refuses.
class LibraryFileStore final : public sync::SyncFileStore
{
public:
    explicit LibraryFileStore(std::shared_ptr<tavrel::storage::QzStorage> storage);

    QString fileExtension() const override { return m_inner.fileExtension(); }
    QString filePath(const QStringList &path) const override { return m_inner.filePath(path); }
    QStringList clientIds() override { return m_inner.clientIds(); }
    std::optional<QByteArray> readStored(const QStringList &path) override { return m_inner.readStored(path); }
    void writeStored(const QStringList &path, const QByteArray &stored) override { m_inner.writeStored(path, stored); }
    std::int64_t countTransactionFiles(const QString &clientId) override
    {
        return m_inner.countTransactionFiles(clientId);
    }
    bool startDownloading(const QStringList &path) override { return m_inner.startDownloading(path); }
    QByteArray seal(const QByteArray &plain) override { return m_inner.seal(plain); }
    QByteArray open(const QByteArray &stored) override { return m_inner.open(stored); }

private:
    std::shared_ptr<tavrel::storage::QzStorage> m_storage;
    sync::StorageFileStore m_inner;
};

} // namespace tavrel::library
