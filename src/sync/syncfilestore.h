#pragma once
#include "storage/storagecontract.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tavrel::sync {

// Raised when a stored file cannot be written, or read bytes cannot be opened.
struct SyncStoreError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The library folder as the engine sees it. The library storage (sealed
// boxes, coordinated access) satisfies it through an adapter; a plain folder
// implementation serves where no library object exists.
class SyncFileStore
{
public:
    virtual ~SyncFileStore() = default;

    virtual QString fileExtension() const { return QString(tavrel::storage::contract::numberedFileExtension); }
    // Absolute path of a path below the root (for download requests and logs).
    virtual QString filePath(const QStringList &path) const = 0;
    // Names of the client folders under "transactions".
    virtual QStringList clientIds() = 0;
    // Stored bytes; nullopt when there is no such file. Throws SyncStoreError
    // when the file exists but cannot be read.
    virtual std::optional<QByteArray> readStored(const QStringList &path) = 0;
    // Replaces the file as a whole (never leaves a partial file). Throws.
    virtual void writeStored(const QStringList &path, const QByteArray &stored) = 0;
    // Regular files below transactions/<client>, system files left out.
    virtual std::int64_t countTransactionFiles(const QString &clientId) = 0;
    // Asks a cloud drive to fetch a placeholder; false when that is impossible.
    virtual bool startDownloading(const QStringList &) { return false; }

    // Sealing of numbered files; the identity without a key.
    virtual QByteArray seal(const QByteArray &plain) { return plain; }
    // Throws SyncStoreError when the box does not open.
    virtual QByteArray open(const QByteArray &stored) { return stored; }

    // SHA-256 (base64url) of info.json as stored; anchors every chain.
    std::optional<QString> infoFileChecksum();
    // (plain bytes, hash of the stored bytes), nullopt when absent.
    std::optional<std::pair<QByteArray, QString>> readTransactionFile(const QString &clientId, std::int64_t index);
    // Seals, stores, returns the stored bytes.
    QByteArray writeSealed(const QStringList &path, const QByteArray &plain);
};

// A library folder on a plain file system.
class FolderFileStore : public SyncFileStore
{
public:
    explicit FolderFileStore(QString root) : m_root(std::move(root)) {}
    QString root() const { return m_root; }

    QString filePath(const QStringList &path) const override;
    QStringList clientIds() override;
    std::optional<QByteArray> readStored(const QStringList &path) override;
    void writeStored(const QStringList &path, const QByteArray &stored) override;
    std::int64_t countTransactionFiles(const QString &clientId) override;

private:
    QString m_root;
};

} // namespace tavrel::sync
