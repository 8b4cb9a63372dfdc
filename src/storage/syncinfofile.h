#pragma once
#include "storage/storagecontract.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tavrel::storage {

class QzStorage;

// The encryption block of the info file. Every field is optional in the file;
// a library made here always has all six.
struct SyncEncryptionInfo
{
    std::optional<QString> algorithm;
    std::optional<QString> kdf;
    std::optional<QString> kdfHash;
    std::optional<qint64> kdfIterations;
    std::optional<QString> salt;   // standard base64 without "="
    std::optional<QString> verify; // the sealed check word, same form

    QJsonObject toJson() const;
    static std::optional<SyncEncryptionInfo> fromJson(const QJsonObject &object);
    bool operator==(const SyncEncryptionInfo &) const = default;
};

// "info.json": written once when a library is made and never sealed, because
// it must be readable before any key exists. Its stored bytes anchor every
// installation's hash chain.
struct SyncInfoFile
{
    qint64 apiVersion = 5;
    std::optional<QString> createClientId;
    qint64 createDate = 0;
    std::optional<QString> createDeviceId;
    std::optional<SyncEncryptionInfo> encryption;
    QString workspaceId;
    QString workspaceType = QString(contract::workspaceType);

    QJsonObject toJson() const;
    static std::optional<SyncInfoFile> fromJson(const QJsonObject &object);
    // Pretty-printed, keys sorted, "/" unescaped.
    QByteArray encode() const;
    static std::optional<SyncInfoFile> decode(const QByteArray &bytes, QString *error = nullptr);
    bool operator==(const SyncInfoFile &) const = default;
};

// The fixed 9-byte value sealed into the verify field.
const QByteArray &qzCheckWord();

// Reads the info file directly (a library folder, or the file itself when the
// path ends in "info.json"). Never throws; failures are logged and give nothing.
std::optional<SyncInfoFile> readInfoFile(const std::optional<QString> &url);

// Reads through the storage. An old library (apiVersion <= 2) switches the
// storage to extension-less numbered files; an encryption block marks the
// storage sealed. Throws the storage's errors, noData, decodeFailed, and
// encryptionRemoved when a library this device knows as sealed comes without
// its block (the file is not authenticated, so a vanished block must not turn
// sealing off).
SyncInfoFile readInfoFile(QzStorage &storage);

// Makes a new block; as a side effect the storage gets the derived key.
SyncEncryptionInfo createEncryptionInfo(const QString &password, QzStorage &storage);

// Writes "info.json" and ".info.json"; returns the info checksum.
QString writeInfoFile(const SyncInfoFile &info, QzStorage &storage);

// Builds and writes the info file of a new library. A password (even the
// empty text) makes it sealed; deviceId is the creating device's id.
QString createInfoFile(const QString &workspaceId, const QString &clientId, const std::optional<QString> &password,
                       QzStorage &storage, const std::optional<QString> &deviceId = std::nullopt);

// Which libraries this device has seen sealed, by workspace id. Kept in the
// per-user data folder so that it outlives the process.
class QzSealedLibraryRegistry
{
public:
    static bool isKnownSealed(const QString &workspaceId);
    static void rememberSealed(const QString &workspaceId);
    // Only for tests: the file the registry lives in.
    static QString registryPath();
};

} // namespace tavrel::storage
