#pragma once

#include "storage/qzcrypto.h"
#include "storage/qzstorageerror.h"

#include "foundation/qzthreadsafe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Layout of a library folder, relative to its root (the names are those of
// storage/storagecontract.h):
//   info.json, .info.json        the info file and its copy, never sealed
//   "⚠️ README.txt"              the warning text, never sealed
//   transactions/<client>/<n>    one transaction file per index
//   assets/<client>/<n>          one stored document file per index
// <n> is the index written in base-1000 digits, the digit count first, with
// the storage's extension on the last component (1234 -> 2/1/234.dat).
//
// Invariants the rest of the system relies on:
//  1. A numbered file is written once, as a whole, and never rewritten; a
//     reader sees either no file or the complete bytes (atomic replace).
//  2. With a key every numbered file is an AES-256-GCM box; without one it is
//     the content itself. Nothing inside a file says which, so a storage of a
//     library known to be sealed refuses numbered files until it has a key.
//  3. Chain hashes are taken over the stored bytes (the sealed form), asset
//     checksums over the plain content.
namespace tavrel::storage {

struct SyncEncryptionInfo;

class QzStorage
{
public:
    QzStorage();
    virtual ~QzStorage();
    QzStorage(const QzStorage &) = delete;
    QzStorage &operator=(const QzStorage &) = delete;

    // The root folder, absent when there is none (yet or any more).
    virtual std::optional<QString> url() const = 0;

    QString fileExtension() const;
    void setFileExtension(const QString &extension);

    std::shared_ptr<const QzSymmetricKey> encryptionKey() const;
    void setEncryptionKey(std::shared_ptr<const QzSymmetricKey> key);

    // Set when the info file carries an encryption block: from then on numbered
    // files are refused until a key is set, instead of being stored in the clear.
    bool isSealed() const { return m_sealed.load(); }
    void setSealed(bool sealed) { m_sealed.store(sealed); }

    // Absolute path of the components below the root; throws
    // storageNotAvailable (checked first) or pathEmpty.
    QString fileUrl(const QStringList &path) const;

    virtual void writeRaw(const QStringList &path, const QByteArray &data) = 0;
    // Writes only while no file is at path; an existing one stays and
    // fileExists is thrown. Back-ends over a folder make this one step; the
    // default asks first, for those that cannot.
    virtual void createRaw(const QStringList &path, const QByteArray &data);
    virtual std::optional<QByteArray> readRaw(const QStringList &path, bool relaxed = false, bool mapped = false) = 0;
    // Names of the client folders under "transactions".
    virtual QStringList qzStorageClientIdList() = 0;

    // Seals with the key when there is one; returns the bytes as stored.
    QByteArray write(const QStringList &path, const QByteArray &data);
    // As write(), through createRaw(): for files that must never be replaced.
    QByteArray create(const QStringList &path, const QByteArray &data);
    // A numbered file's bytes staged in folder (outside the root, on its file
    // system) in their stored form, sealed when keyed: the staged file is
    // what moveInRaw() puts at a numbered path. Returns the staged file's path;
    // throws keyRequired while a sealed library has no key, ioFailed.
    QString stage(const QString &folder, const QByteArray &data) const;
    // Puts a staged file at path only while no file is there, as create()
    // does (fileExists thrown otherwise; the staged file stays then). Back-
    // ends over a folder rename it in; the default writes its bytes.
    virtual void moveInRaw(const QStringList &path, const QString &stagedFile);
    // Opens with the key when there is one.
    std::optional<QByteArray> read(const QStringList &path, bool relaxed = false, bool mapped = false);

    // The numbered path [folder, clientId, digits..., last+extension]. Throws
    // invalidPath for a client id outside the uid alphabet (ids arrive from
    // other installations inside asset URLs and name a folder) or a negative index.
    QStringList numberedPath(const QString &folder, const QString &clientId, qint64 index) const;
    // The highest index of the client's numbered files in folder that lie in
    // the folder tree now (gaps and stray names passed over); absent when
    // there is none or no root.
    std::optional<qint64> lastNumberedIndex(const QString &folder, const QString &clientId) const;

    // Derives the key from the password and proves it against the block's
    // check value. Throws QzCryptoError for a failed derivation or a box that
    // does not open (the usual outcome of a wrong password).
    std::optional<QzSymmetricKey> qzRestoreKey(const QString &password, const SyncEncryptionInfo &info) const;
    bool tryUnlock(const QString &password, const SyncEncryptionInfo &encryption);

    std::optional<QString> infoFileChecksum();
    // (content, checksum of the stored bytes); absent when there is no file.
    std::optional<std::pair<QByteArray, QString>> readTransactionFile(const QString &clientId, qint64 index);

    void writeReadme();
    static QByteArray readmeText();
    static QString readmeFileName();

    // Seals and opens numbered-file bytes the way write() and read() do, for
    // callers that move stored bytes themselves (the sync engine's file
    // store). Both throw keyRequired while a sealed library has no key.
    QByteArray sealForStorage(const QByteArray &content) const;
    QByteArray openStored(const QByteArray &stored) const;
    // The same for bytes the caller hands over: they open where they lie,
    // so a large asset needs no second buffer of its size.
    QByteArray openStored(QByteArray &&stored) const;

private:
    void checkKeyForNumberedFile(const QStringList &path) const;
    // The bytes write() and create() hand the back-end: sealed when keyed.
    QByteArray storedForm(const QStringList &path, const QByteArray &data) const;
    QByteArray keyedForm(const QByteArray &data) const;

    foundation::QzThreadSafe<QString> m_fileExtension;
    foundation::QzThreadSafe<std::shared_ptr<const QzSymmetricKey>> m_key;
    std::atomic<bool> m_sealed{false};
};

// True for a 26-character text over the uid alphabet "0123456789abcdefghjkmnpqrtuvwxyz".
bool qzIsValidClientId(const QString &clientId);

// [folder, clientId, digits..., last+extension] of a numbered file, the layout
// every installation finds transaction and asset files by; empty for a
// negative index. The client id is taken as it is (QzStorage::numberedPath
// checks it).
QStringList qzNumberedFilePath(const QString &folder, const QString &clientId, qint64 index,
                               const QString &fileExtension);

} // namespace tavrel::storage
