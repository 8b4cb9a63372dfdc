#pragma once

#include "storage/qzstorage.h"

namespace tavrel::storage {

// Storage on a plain folder, on the caller's thread and without coordination:
// for folders that are being built (new libraries, copies, migrations) and
// that no open library presents.
class QzStorageSystem : public QzStorage
{
public:
    explicit QzStorageSystem(QString url);

    std::optional<QString> url() const override { return m_url; }
    void writeRaw(const QStringList &path, const QByteArray &data) override;
    void createRaw(const QStringList &path, const QByteArray &data) override;
    void moveInRaw(const QStringList &path, const QString &stagedFile) override;
    std::optional<QByteArray> readRaw(const QStringList &path, bool relaxed = false, bool mapped = false) override;
    // Never throws: a folder without "transactions" has no clients yet.
    QStringList qzStorageClientIdList() override;

private:
    QString m_url;
};

// Subfolder names of root/transactions, hidden ones included; throws
// QzStorageException(ioFailed) when the folder cannot be listed.
QStringList qzListClientFolders(const QString &root);

} // namespace tavrel::storage
