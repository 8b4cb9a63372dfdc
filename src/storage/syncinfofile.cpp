/*
 * Reads and writes the info file of a library and brings the storage into the state it calls for.
 * Bytes become a JSON object and then typed fields, and a required field that is missing or
 * mistyped rejects the whole file. Opening through the storage sets sealing and the file
 * extension; creating with a password first derives the key and hands it to the storage, then
 * writes the file and its copy. A registry on this device remembers the ids of sealed libraries,
 * and the opening path checks it when a file has no encryption block.
 */
#include "storage/syncinfofile.h"
#include "storage/storagecontract.h"

#include "foundation/log.h"
#include "storage/jsonfields_p.h"
#include "storage/qzcrypto.h"
#include "storage/qzfileio.h"
#include "storage/qzstorage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <mutex>

namespace tavrel::storage {

// createEncryptionInfo seals this word into each new library. Boxes already written keep the old
// word if it is ever changed here.
const QByteArray &qzCheckWord()
{
    static const QByteArray word = QByteArrayLiteral("tavrel-ok");
    return word;
}

QJsonObject SyncEncryptionInfo::toJson() const
{
    QJsonObject o;
    if (algorithm) o.insert(QStringLiteral("algorithm"), *algorithm);
    if (kdf) o.insert(QStringLiteral("kdf"), *kdf);
    if (kdfHash) o.insert(QStringLiteral("kdfHash"), *kdfHash);
    if (kdfIterations) o.insert(QStringLiteral("kdfIterations"), *kdfIterations);
    if (salt) o.insert(QStringLiteral("salt"), *salt);
    if (verify) o.insert(QStringLiteral("verify"), *verify);
    return o;
}

std::optional<SyncEncryptionInfo> SyncEncryptionInfo::fromJson(const QJsonObject &o)
{
    SyncEncryptionInfo e;
    if (!qzReadOptionalJsonText(o, "algorithm", e.algorithm) || !qzReadOptionalJsonText(o, "kdf", e.kdf)
        || !qzReadOptionalJsonText(o, "kdfHash", e.kdfHash) || !qzReadOptionalJsonText(o, "salt", e.salt)
        || !qzReadOptionalJsonText(o, "verify", e.verify))
        return std::nullopt;
    // Only a missing key counts as absent. A null is not undefined, so it goes to the integer
    // reader like any other value, and a refusal there rejects the block.
    const QJsonValue it = o.value(QStringLiteral("kdfIterations"));
    if (!it.isUndefined()) {
        qint64 n = 0;
        if (!qzReadJsonInteger(it, n))
            return std::nullopt;
        e.kdfIterations = n;
    }
    return e;
}

QJsonObject SyncInfoFile::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("apiVersion"), apiVersion);
    if (createClientId) o.insert(QStringLiteral("createClientId"), *createClientId);
    o.insert(QStringLiteral("createDate"), createDate);
    if (createDeviceId) o.insert(QStringLiteral("createDeviceId"), *createDeviceId);
    if (encryption) o.insert(QStringLiteral("encryption"), encryption->toJson());
    o.insert(QStringLiteral("workspaceId"), workspaceId);
    o.insert(QStringLiteral("workspaceType"), workspaceType);
    return o;
}

std::optional<SyncInfoFile> SyncInfoFile::fromJson(const QJsonObject &o)
{
    SyncInfoFile f;
    if (!qzReadJsonInteger(o.value(QStringLiteral("apiVersion")), f.apiVersion)
        || !qzReadJsonInteger(o.value(QStringLiteral("createDate")), f.createDate))
        return std::nullopt;
    const QJsonValue ws = o.value(QStringLiteral("workspaceId"));
    const QJsonValue wt = o.value(QStringLiteral("workspaceType"));
    if (!ws.isString() || !wt.isString())
        return std::nullopt;
    f.workspaceId = ws.toString();
    f.workspaceType = wt.toString();
    if (!qzReadOptionalJsonText(o, "createClientId", f.createClientId) || !qzReadOptionalJsonText(o, "createDeviceId", f.createDeviceId))
        return std::nullopt;
    const QJsonValue enc = o.value(QStringLiteral("encryption"));
    // A block that is present but unreadable rejects the file. Returning the rest without it would
    // make a sealed library look like a plain one.
    if (!enc.isUndefined()) {
        if (!enc.isObject())
            return std::nullopt;
        f.encryption = SyncEncryptionInfo::fromJson(enc.toObject());
        if (!f.encryption)
            return std::nullopt;
    }
    return f;
}

QByteArray SyncInfoFile::encode() const
{
    // QJsonObject keeps its keys sorted and QJsonDocument never escapes "/".
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

std::optional<SyncInfoFile> SyncInfoFile::decode(const QByteArray &bytes, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    // Valid JSON with an array at the top gives no parse error, so that case needs its own
    // message.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    auto info = fromJson(doc.object());
    if (!info && error)
        *error = QStringLiteral("missing or mistyped key");
    return info;
}

// This overload changes no storage and does not ask the registry, so a vanished encryption block
// goes unnoticed here. Opening a library for use goes through the other overload.
std::optional<SyncInfoFile> readInfoFile(const std::optional<QString> &url)
{
    if (!url)
        return std::nullopt;
    const QString path = QFileInfo(*url).fileName() == QLatin1String("info.json")
                             ? *url
                             : QDir(*url).filePath(QString(contract::infoFile));
    QString error;
    try {
        auto info = SyncInfoFile::decode(qzReadWholeFile(path), &error);
        if (info)
            return info;
    } catch (const QzStorageException &e) {
        error = e.description();
    }
    QZ_LOG_INFO(QStringLiteral("Error reading file: ") + *url + QLatin1Char(' ') + error);
    return std::nullopt;
}

SyncInfoFile readInfoFile(QzStorage &storage)
{
    const auto bytes = storage.readRaw({QString(contract::infoFile)}, false, false);
    if (!bytes)
        throw QzStorageException(QzStorageError::noData, QString(contract::infoFile));
    QString error;
    auto info = SyncInfoFile::decode(*bytes, &error);
    if (!info)
        throw QzStorageException(QzStorageError::decodeFailed, error);
    if (info->encryption) {
        storage.setSealed(true);
        // Done on every sealed open and not just at creation, so a device that merely joined the
        // library learns about it too.
        QzSealedLibraryRegistry::rememberSealed(info->workspaceId);
    } else if (QzSealedLibraryRegistry::isKnownSealed(info->workspaceId)) {
        QZ_LOG_USER_WARNING(QStringLiteral("#lib The encryption block of library ") + info->workspaceId
                            + QStringLiteral(" is missing; refusing to open it unsealed"));
        // Thrown before the extension is touched, so a refused library leaves the storage's
        // settings as they were.
        throw QzStorageException(QzStorageError::encryptionRemoved, info->workspaceId);
    }
    // Version 2 clears the extension; version 3 and later leave whatever the storage already has.
    if (info->apiVersion <= 2)
        storage.setFileExtension(QString());
    return *info;
}

SyncEncryptionInfo createEncryptionInfo(const QString &password, QzStorage &storage)
{
    // Fresh for each call, so the same password leads to a different key in each library.
    const QByteArray salt = qzSecureRandomBytes(16);
    // The salt, hash and iteration count used here must agree with the values recorded below. A
    // later open has only those to derive the key from, and a changed count in one place alone
    // would yield another key.
    auto key = std::make_shared<const QzSymmetricKey>(qzDeriveKey(password, salt, 100000));
    storage.setEncryptionKey(key);
    storage.setSealed(true);
    // The box gives later opens a way to test a password, since only the matching key opens it.
    const QByteArray box = qzSealBox(qzCheckWord(), *key);
    SyncEncryptionInfo e;
    e.algorithm = QStringLiteral("aes-256-gcm");
    e.kdf = QStringLiteral("pbkdf2");
    e.kdfHash = QStringLiteral("sha256");
    e.kdfIterations = 100000;
    // 16 bytes of salt become 22 characters once the padding is dropped.
    e.salt = qzBase64Unpadded(salt);
    e.verify = qzBase64Unpadded(box);
    return e;
}

QString writeInfoFile(const SyncInfoFile &info, QzStorage &storage)
{
    // Encoded once, so both files and the returned checksum rest on the same bytes.
    const QByteArray bytes = info.encode();
    const QString checksum = qzChecksumText(bytes);
    storage.writeRaw({QString(contract::infoFile)}, bytes);
    storage.writeRaw({QString(contract::infoFileCopy)}, bytes);
    // Comes after both writes: if one of them throws, no id is remembered for a library that was
    // not fully written.
    if (info.encryption)
        QzSealedLibraryRegistry::rememberSealed(info.workspaceId);
    return checksum;
}

QString createInfoFile(const QString &workspaceId, const QString &clientId, const std::optional<QString> &password,
                       QzStorage &storage, const std::optional<QString> &deviceId)
{
    SyncInfoFile info;
    info.apiVersion = 5;
    info.createClientId = clientId;
    // Whole seconds since 1970, not milliseconds.
    info.createDate = QDateTime::currentSecsSinceEpoch();
    info.createDeviceId = deviceId;
    // Must come before the write, because the file carries the salt and the sealed check word. It
    // also leaves the storage holding the key and marked as sealed.
    if (password)
        info.encryption = createEncryptionInfo(*password, storage);
    info.workspaceId = workspaceId;
    info.workspaceType = QString(contract::workspaceType);
    return writeInfoFile(info, storage);
}

namespace {

// rememberSealed holds this from loading the list to writing it back, so two threads cannot each
// save a list that lacks the other's id. The mutex is not recursive, so loadRegistry must not take
// it itself.
std::mutex &registryLock()
{
    static std::mutex m;
    return m;
}

// A file that is missing or is no JSON array reads as an empty list. Entries that are not text are
// dropped and disappear from the file at the next write.
QStringList loadRegistry()
{
    QFile f(QzSealedLibraryRegistry::registryPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array())
        if (v.isString())
            ids << v.toString();
    return ids;
}

} // namespace

QString QzSealedLibraryRegistry::registryPath()
{
    // Qt builds this location from the application's name, so renaming the application would leave
    // the remembered ids behind in the old folder.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("sealed-libraries.json"));
}

bool QzSealedLibraryRegistry::isKnownSealed(const QString &workspaceId)
{
    std::lock_guard guard(registryLock());
    // Read from disk on each call; there is no cached copy to keep in step.
    return loadRegistry().contains(workspaceId);
}

void QzSealedLibraryRegistry::rememberSealed(const QString &workspaceId)
{
    std::lock_guard guard(registryLock());
    QStringList ids = loadRegistry();
    // Sealed libraries pass here on every open, so a known id returns without rewriting the file.
    if (ids.contains(workspaceId))
        return;
    ids << workspaceId;
    try {
        qzAtomicWriteFile(registryPath(), QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
    } catch (const QzStorageException &e) {
        // Logged and not passed on, so a registry that cannot be written does not stop the library
        // from being opened or created.
        QZ_LOG_WARNING(QStringLiteral("#lib Could not remember sealed library: ") + e.description());
    }
}

} // namespace tavrel::storage
