/*
 * Holds what a library's file storage does whatever lies beneath it: building paths, checking for
 * the key, sealing and opening content. Writing goes from the key check through sealing to
 * writeRaw() or createRaw(); reading goes from the key check through readRaw() to opening. The raw
 * calls pass bytes as they are stored, so a caller that uses them directly bypasses both the check
 * and the cipher. A sealed library gets its key through tryUnlock() or setEncryptionKey(), and
 * until then its numbered files are refused with keyRequired.
 */
#include "storage/qzstorage.h"
#include "storage/storagecontract.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "foundation/qzfiles.h"
#include "storage/qzfileio.h"
#include "storage/syncinfofile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <limits>

namespace tavrel::storage {

namespace {

// The folder alone does not count: a path needs a component below "transactions" or "assets".
bool isNumberedFile(const QStringList &path)
{
    return path.size() > 1 && (path.front() == QLatin1String("transactions") || path.front() == QLatin1String("assets"));
}

} // namespace

// Exactly 26 characters of a 32-character alphabet, lower case and without i, l, o and s. As
// neither "/" nor "." is in it, a valid id is one path component and cannot lead out of its
// folder.
bool qzIsValidClientId(const QString &clientId)
{
    static const QString alphabet = QStringLiteral("0123456789abcdefghjkmnpqrtuvwxyz");
    if (clientId.size() != 26)
        return false;
    for (QChar c : clientId)
        if (!alphabet.contains(c))
            return false;
    return true;
}

QzStorage::QzStorage() : m_fileExtension(QString(contract::numberedFileExtension)) {}

QzStorage::~QzStorage() = default;

QString QzStorage::fileExtension() const
{
    return m_fileExtension.copy();
}

void QzStorage::setFileExtension(const QString &extension)
{
    m_fileExtension.set(extension);
}

// The caller shares ownership, so a key in use outlives its replacement by setEncryptionKey().
std::shared_ptr<const QzSymmetricKey> QzStorage::encryptionKey() const
{
    return m_key.copy();
}

// A null pointer takes the key away; a sealed library then refuses its numbered files again.
void QzStorage::setEncryptionKey(std::shared_ptr<const QzSymmetricKey> key)
{
    m_key.set(std::move(key));
}

QString QzStorage::fileUrl(const QStringList &path) const
{
    const auto root = url();
    if (!root)
        throw QzStorageException(QzStorageError::storageNotAvailable);
    if (path.isEmpty())
        throw QzStorageException(QzStorageError::pathEmpty);
    QString result = *root;
    // Slashes at the end of the root are cut so that the join adds just one: "/lib//" with
    // "assets" and "x" gives "/lib/assets/x".
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    for (const QString &component : path)
        result += QLatin1Char('/') + component;
    return result;
}

// Throws invalidPath for a bad client id, a negative index or one that yields no path, so callers
// get a usable path or an exception. The id is checked first because it becomes a folder name.
QStringList QzStorage::numberedPath(const QString &folder, const QString &clientId, qint64 index) const
{
    if (!qzIsValidClientId(clientId))
        throw QzStorageException(QzStorageError::invalidPath, QStringLiteral("client id ") + clientId);
    QStringList path = index < 0 ? QStringList() : qzNumberedFilePath(folder, clientId, index, fileExtension());
    if (path.isEmpty())
        throw QzStorageException(QzStorageError::invalidPath, QStringLiteral("index ") + QString::number(index));
    return path;
}

// The index is split into base-1000 parts behind a folder that tells their number: 1234567 becomes
// "3/1/234/567" plus the extension. An empty list means the index has no path. lastNumberedIndex()
// reads this layout back, so the two must change together.
QStringList qzNumberedFilePath(const QString &folder, const QString &clientId, qint64 index,
                               const QString &fileExtension)
{
    QStringList digits = tavrel::foundation::qzDistributedFilePath(index, 1000);
    if (digits.isEmpty())
        return {};
    digits.last() += fileExtension;
    return QStringList{folder, clientId} + digits;
}

// Keeps plain bytes out of a sealed library's numbered files, and sealed bytes from being returned
// as content, while the key is missing.
void QzStorage::checkKeyForNumberedFile(const QStringList &path) const
{
    if (isSealed() && !encryptionKey() && isNumberedFile(path))
        throw QzStorageException(QzStorageError::keyRequired, path.join(QLatin1Char('/')));
}

QByteArray QzStorage::storedForm(const QStringList &path, const QByteArray &data) const
{
    checkKeyForNumberedFile(path);
    return keyedForm(data);
}

// Seals whatever it is given when there is a key, and returns the data unchanged when there is
// none. It does not ask whether the library is sealed; storedForm() and stage() check that first.
QByteArray QzStorage::keyedForm(const QByteArray &data) const
{
    const auto key = encryptionKey();
    if (!key)
        return data;
    // Sealing into a fresh buffer costs more than the cipher: the system must
    // hand out and clear every page of it first. One buffer per writing thread
    // is kept instead; a caller that keeps the result shares it until the
    // next seal, which then takes a buffer of its own.
    thread_local QByteArray stored;
    // Each box takes a new random nonce, since one nonce must not serve two contents under the
    // same key. Sealing the same data twice therefore gives different bytes.
    qzSealBoxInto(data, *key, qzSecureRandomBytes(qzBoxNonceSize), stored);
    // Invariant 2: a keyed numbered file is exactly one box of its content.
    Q_ASSERT(stored.size() == data.size() + qzBoxOverhead);
    return stored;
}

// Returns the bytes as stored, not the plain data, so the caller can take the file's checksum
// without reading it back.
QByteArray QzStorage::write(const QStringList &path, const QByteArray &data)
{
    QByteArray stored = storedForm(path, data);
    writeRaw(path, stored);
    return stored;
}

// Like write(), but createRaw() throws fileExists when the path is taken.
QByteArray QzStorage::create(const QStringList &path, const QByteArray &data)
{
    QByteArray stored = storedForm(path, data);
    createRaw(path, stored);
    return stored;
}

QString QzStorage::stage(const QString &folder, const QByteArray &data) const
{
    // Staged files only ever become numbered ones.
    if (isSealed() && !encryptionKey())
        throw QzStorageException(QzStorageError::keyRequired, folder);
    return qzWriteStagedFile(folder, keyedForm(data));
}

// The staged file is already in its stored form, so it goes in raw; write() would seal it a second
// time. It is removed only after createRaw() succeeded, and an exception leaves it in place.
void QzStorage::moveInRaw(const QStringList &path, const QString &stagedFile)
{
    createRaw(path, qzReadWholeFile(stagedFile));
    QFile::remove(stagedFile);
}

void QzStorage::createRaw(const QStringList &path, const QByteArray &data)
{
    // The test is on the optional, not on its size, so an empty file that was read also counts as
    // existing.
    if (readRaw(path, true))
        throw QzStorageException(QzStorageError::fileExists, path.join(QLatin1Char('/')));
    writeRaw(path, data);
}

// Finds the highest index for which the client has a file by walking its folder, not by trusting a
// counter. Gives nothing when there is no storage, the client id is invalid or no file name fits.
std::optional<qint64> QzStorage::lastNumberedIndex(const QString &folder, const QString &clientId) const
{
    if (!url() || !qzIsValidClientId(clientId))
        return std::nullopt;
    const QString base = fileUrl({folder, clientId});
    const QString extension = fileExtension();
    std::optional<qint64> last;
    QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QStringList relative = QDir(base).relativeFilePath(it.next()).split(QLatin1Char('/'));
        QStringList digits = relative;
        if (digits.size() < 2 || !digits.last().endsWith(extension))
            continue;
        digits.last().chop(extension.size());
        bool ok = false;
        // The first folder must match the number of parts that follow. For "3/1/234/567" it is 3,
        // and the index grows from 0 to 1, 1234 and 1234567.
        const int count = digits.front().toInt(&ok);
        ok = ok && count == digits.size() - 1;
        qint64 index = 0;
        for (qsizetype i = 1; ok && i < digits.size(); ++i) {
            const int digit = digits[i].toInt(&ok);
            ok = ok && digit >= 0 && digit < 1000 && index <= (std::numeric_limits<qint64>::max() - digit) / 1000;
            index = index * 1000 + digit;
        }
        // Only the very name the index is written under counts ("007" or a
        // temporary file beside it does not).
        if (ok && qzNumberedFilePath(folder, clientId, index, extension) == QStringList{folder, clientId} + relative
            && (!last || index > *last))
            last = index;
    }
    return last;
}

// Unlike storedForm() it knows no path, so a sealed library without its key is refused whatever
// the content is for. The result is a buffer of its own, not the one keyedForm() keeps per thread.
QByteArray QzStorage::sealForStorage(const QByteArray &content) const
{
    const auto key = encryptionKey();
    if (!key && isSealed())
        throw QzStorageException(QzStorageError::keyRequired);
    return key ? qzSealBox(content, *key) : content;
}

// Leaves the caller's bytes as they are and opens into a new buffer; the overload below consumes
// them instead.
QByteArray QzStorage::openStored(const QByteArray &stored) const
{
    const auto key = encryptionKey();
    if (!key && isSealed())
        throw QzStorageException(QzStorageError::keyRequired);
    return key ? qzOpenBox(stored, *key) : stored;
}

QByteArray QzStorage::openStored(QByteArray &&stored) const
{
    const auto key = encryptionKey();
    if (!key && isSealed())
        throw QzStorageException(QzStorageError::keyRequired);
    // Taken over only after the key check, so keyRequired leaves the caller's bytes alone. If
    // opening throws later, they are gone.
    QByteArray content = std::move(stored);
    if (key)
        qzOpenBoxInPlace(content, *key);
    return content;
}

// The key is checked before the disk is touched, so a missing key is reported even for a numbered
// file that does not exist. With a key set, every path read here is taken for a box; files stored
// plain have to go through readRaw().
std::optional<QByteArray> QzStorage::read(const QStringList &path, bool relaxed, bool mapped)
{
    checkKeyForNumberedFile(path);
    auto stored = readRaw(path, relaxed, mapped);
    if (!stored)
        return std::nullopt;
    // The bytes read are ours alone: a large asset opens where it lies
    // rather than into a second buffer of its size.
    if (const auto key = encryptionKey())
        qzOpenBoxInPlace(*stored, *key);
    return stored;
}

// Derives a key from the password and the recorded salt, then proves it by opening the recorded
// verify box, which must hold the check word. Missing or undecodable salt or verify data gives
// nothing, as a wrong word does; what the cipher throws passes through to tryUnlock().
std::optional<QzSymmetricKey> QzStorage::qzRestoreKey(const QString &password, const SyncEncryptionInfo &info) const
{
    const auto salt = info.salt ? qzDecodeBase64Loose(*info.salt) : std::nullopt;
    if (!salt) {
        QZ_LOG_WARNING(QStringLiteral("Encryption info creation salt failed"));
        return std::nullopt;
    }
    // The count is part of the derivation: another default would give another key, and libraries
    // that record none could not be unlocked.
    const qint64 iterations = info.kdfIterations.value_or(100000);
    const QzSymmetricKey key = qzDeriveKey(password, *salt, iterations);
    const auto verify = info.verify ? qzDecodeBase64Loose(*info.verify) : std::nullopt;
    if (!verify) {
        QZ_LOG_WARNING(QStringLiteral("Encryption info creation verify missing"));
        return std::nullopt;
    }
    if (qzOpenBox(*verify, key) == qzCheckWord())
        return key;
    QZ_LOG_WARNING(QStringLiteral("Encryption info creation verify failed"));
    return std::nullopt;
}

// Sets the key only once it is proven, so a failed attempt leaves the present key in place.
// Exceptions end here as false.
bool QzStorage::tryUnlock(const QString &password, const SyncEncryptionInfo &encryption)
{
    std::optional<QzSymmetricKey> key;
    try {
        key = qzRestoreKey(password, encryption);
    } catch (const std::exception &e) {
        QZ_LOG_WARNING(QStringLiteral("Unlock error: ") + QString::fromUtf8(e.what()));
        return false;
    }
    if (!key) {
        QZ_LOG_INFO(QStringLiteral("Unlock failed: wrong password"));
        return false;
    }
    setEncryptionKey(std::make_shared<const QzSymmetricKey>(*key));
    QZ_LOG_INFO(QStringLiteral("Unlock successful"));
    return true;
}

// Taken of the raw bytes, so it needs no key. A file that is absent and one that cannot be read
// both give nothing.
std::optional<QString> QzStorage::infoFileChecksum()
{
    try {
        const auto bytes = readRaw({QString(contract::infoFile)}, false, false);
        if (!bytes)
            return std::nullopt;
        return qzChecksumText(*bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Returns the opened content with the checksum of the stored file. A file not there gives nothing,
// while a bad client id, a bad index or a missing key throws.
std::optional<std::pair<QByteArray, QString>> QzStorage::readTransactionFile(const QString &clientId, qint64 index)
{
    const QStringList path = numberedPath(QString(contract::transactionsFolder), clientId, index);
    checkKeyForNumberedFile(path);
    const auto stored = readRaw(path, true, false);
    if (!stored)
        return std::nullopt;
    // Taken before opening: in a keyed library it covers the sealed bytes, not the content
    // returned beside it.
    const QString checksum = qzChecksumText(*stored);
    return std::make_pair(openStored(*stored), checksum);
}

QString QzStorage::readmeFileName()
{
    return contract::readmeFile.toString();
}

QByteArray QzStorage::readmeText()
{
    // As wide as the 52 characters of the warning line it frames.
    const QString stars(52, QLatin1Char('*'));
    // The file travels with the library: it keeps all its lines even when
    // this computer names no product site, the help's section named then.
    const std::optional<QString> site = tavrel::foundation::qzHelpSite();
    const auto link = [&site](const QString &anchor) {
        return site ? tavrel::foundation::qzHelpLinkAt(*site, anchor)
                    : QStringLiteral("Tavrel Help, section \u201C%1\u201D").arg(anchor);
    };
    const QStringList lines{
        stars,
        QStringLiteral("*** DO NOT MODIFY FILES IN THIS FOLDER MANUALLY! ***"),
        stars,
        QString(),
        QStringLiteral("All data in this package is managed by the Tavrel application. "),
        site ? *site + QLatin1Char(' ') : QString(),
        QString(),
        QStringLiteral("Do not make any manual changes, as this will cause data corruption and may result in data loss!"),
        QString(),
        QStringLiteral("Technical details about the library format can be found here: "),
        link(QStringLiteral("library-format")),
        QString(),
        QStringLiteral("Details on audit compliance (GoBD for Germany) can be found here:"),
        link(QStringLiteral("gobd")),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

void QzStorage::writeReadme()
{
    // Written raw because write() would seal it once a key is set, and people must be able to read
    // it without the application.
    writeRaw({readmeFileName()}, readmeText());
}

} // namespace tavrel::storage
