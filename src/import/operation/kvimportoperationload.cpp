/*
 * Finds what an import is to read, brings its bytes into memory and sends them to the converter
 * for their type. The stages share one ImportSource and run in order: locateSource() decides
 * between given bytes, a web address and a local path, readSource() fills in bytes and type, and
 * convert() chooses by that type. A web address that names neither a PDF nor a picture normally
 * passes through reading without bytes, which tells convert() to lay it out as a page. Refusals
 * and failed reads leave as ImportError.
 */
#include "import/operation/kvimportoperation.h"
#include "import/operation/importfile.h"
#include "import/operation/importtypes.h"
#include "import/operation/importload.h"
#include "import/operation/importaddresses.h"
#include "import/importcontract.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/qzfiles.h"
#include "foundation/qztypes.h"
#include "model/context/assetsource.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "storage/qzassetloadingstate.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QMimeDatabase>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace tavrel::import {

using tavrel::model::DocumentSchema;

namespace importtypes {

// A slash marks a MIME name, which passes unchanged; "com.adobe.pdf" has none and is looked up. An
// identifier without a mapping comes back as it was given, and convert() then refuses it as
// unsupported.
QString normalized(const QString &typeOrIdentifier)
{
    if (typeOrIdentifier.contains(QLatin1Char('/')))
        return typeOrIdentifier;
    if (const auto mime = tavrel::foundation::qzMIMEForUTI(typeOrIdentifier))
        return *mime;
    return typeOrIdentifier;
}

bool conforms(const QString &type, const char *base)
{
    const QString wanted = QString::fromLatin1(base);
    // A base ending in a slash is a plain prefix test, so "image/png" matches "image/" without the
    // database having to know the type.
    if (wanted.endsWith(QLatin1Char('/')))
        return type.startsWith(wanted);
    if (type == wanted)
        return true;
    static const QMimeDatabase db;
    // The lookup resolves aliases to their main name, which is why the name is compared once more
    // after the direct comparison above failed; inherits() then accepts types derived from the
    // base.
    const QMimeType mime = db.mimeTypeForName(type);
    return mime.isValid() && (mime.name() == wanted || mime.inherits(wanted));
}

namespace {
// These are the five bases convert() has a branch for. A base added here alone would let files in
// by name that conversion then refuses.
bool isImportType(const QString &type)
{
    for (const char *base : {pdf, html, xml, image, mail})
        if (conforms(type, base))
            return true;
    return false;
}
} // namespace

bool isSupportedImportFileName(const QString &fileName)
{
    // The database also has patterns for whole names without a suffix; such files are turned away
    // before it is asked.
    if (QFileInfo(fileName).suffix().isEmpty())
        return false;
    static const QMimeDatabase db;
    // Several types can claim the same suffix, and one that can be imported is enough. The file
    // itself is not opened, so this says nothing of its contents.
    for (const QMimeType &type : db.mimeTypesForFileName(fileName))
        if (isImportType(type.name()))
            return true;
    return false;
}

// Only PDFs and pictures get an answer: "/a/report.pdf" gives application/pdf and "/a/photo.jpg"
// gives image/jpeg, while "/a/index.html" gives nothing. readSource() takes nothing to mean a page
// to lay out, so a type added here would be downloaded instead.
std::optional<QString> typeForExtension(const QString &path)
{
    if (QFileInfo(path).suffix().isEmpty())
        return std::nullopt;
    static const QMimeDatabase db;
    for (const QMimeType &type : db.mimeTypesForFileName(QFileInfo(path).fileName())) {
        if (conforms(type.name(), importtypes::pdf))
            return QString::fromLatin1(importtypes::pdf);
        if (conforms(type.name(), importtypes::image))
            return type.name();
    }
    return std::nullopt;
}

} // namespace importtypes

namespace {

std::optional<QString> readXattr(const QString &path, const char *name)
{
    const QByteArray native = QFile::encodeName(path);
    // Called with no buffer, getxattr only reports the value's length. An attribute that is
    // absent, unreadable or empty ends here as nothing.
    const ssize_t size = ::getxattr(native.constData(), name, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(native.constData(), name, value.data(), std::size_t(value.size()));
    if (read <= 0)
        return std::nullopt;
    // The value may have changed between the two calls: a shorter one is cut to what was read, a
    // longer one no longer fits and made the second call fail.
    value.truncate(int(read));
    return QString::fromUtf8(value);
}

// Tags of the freedesktop convention: a comma-separated list.
QStringList fileTagNames(const QString &path)
{
    QStringList tags;
    // The file's own tags come first, then those of the folder it lies in; a tag set on both is
    // listed twice. A value of "bills, 2024 ,," gives "bills" and "2024".
    for (const QString &p : {path, QFileInfo(path).absolutePath()})
        if (const auto value = readXattr(p, contract::tagsAttribute))
            for (const QString &tag : value->split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!tag.trimmed().isEmpty())
                    tags << tag.trimmed();
    return tags;
}

// Only a regular file within the size limit is read: a FIFO would block in
// open and a device such as /dev/zero would be read (and hashed) for ever.
void checkImportableFile(const struct stat &info)
{
    if (!S_ISREG(info.st_mode))
        throw ImportError(ImportErrorCode::notARegularFile);
    // A file of exactly the limit, 104857600 bytes, still passes.
    if (info.st_size > kMaxImportBytes)
        throw ImportError(ImportErrorCode::fileTooLarge, megabytesText(kMaxImportBytes));
}

} // namespace

// Whole megabytes, rounded down: 104857600 gives "100 MB", and anything under 1048576 gives "0
// MB".
QString megabytesText(qint64 bytes) { return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024)); }

QByteArray readImportFile(const QString &path)
{
    // Opened without waiting for a writer, and judged by what was opened:
    // the path may have been swapped since it was looked at.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Turned into text before anything is logged, since later calls may overwrite errno.
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        QZ_LOG_WARNING(QStringLiteral("Failed to load local file data: ") + error);
        throw ImportError(ImportErrorCode::fileReadFailed, error);
    }
    QFile file;
    // From a successful open on, the QFile owns the descriptor and closes it on every way out, the
    // throws below included. When the open fails it has not taken it over, so it is closed by
    // hand.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QZ_LOG_WARNING(QStringLiteral("Failed to load local file data: ") + file.errorString());
        throw ImportError(ImportErrorCode::fileReadFailed, file.errorString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw ImportError(ImportErrorCode::fileReadFailed, QString::fromLocal8Bit(std::strerror(errno)));
    // Has to come before the buffer is made: it bounds st_size, and with it the allocation, to the
    // limit plus one byte.
    checkImportableFile(info);
    // Sized by what the file holds, with one byte more to see it grew: a
    // buffer of the limit's size was mapped and unmapped for every file, and
    // its room went on with the bytes into every copy of them. A file that
    // grew since it was looked at is not read past the limit.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    // Bytes read so far; what lies beyond them in the buffer is uninitialised.
    qsizetype have = 0;
    for (;;) {
        // A file of 1000 bytes gets a buffer of 1001: the first read normally fills 1000, the
        // second finds the end with one byte to spare, and nothing is resized. Had the file grown,
        // the full buffer would go to 65536 bytes and then double. The cap of limit plus one lets
        // a full buffer at that size prove the file too large.
        if (have == bytes.size()) {
            if (have > kMaxImportBytes)
                break;
            bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(qint64(have) * 2, 64 * 1024), kMaxImportBytes + 1)));
        }
        const qint64 read = file.read(bytes.data() + have, bytes.size() - have);
        if (read < 0)
            throw ImportError(ImportErrorCode::fileReadFailed, file.errorString());
        if (read == 0)
            break;
        have += qsizetype(read);
    }
    // Catches a file that passed the size check and grew while it was read; it is refused, not
    // imported cut short.
    if (have > kMaxImportBytes)
        throw ImportError(ImportErrorCode::fileTooLarge, megabytesText(kMaxImportBytes));
    bytes.truncate(have);
    return bytes;
}

// Without an objectUID the record comes back empty, with no document, and the import makes a new
// one. A UID that finds no document fails the import instead of quietly creating another. The
// document belongs to the given context.
ImportRecord KVImportOperation::prepareExistingObject(tavrel::model::KVPrivateManagedObjectContext &moc) const
{
    ImportRecord record;
    if (!objectUID)
        return record;
    DocumentSchema *doc = DocumentSchema::qzGetRecord(&moc, *objectUID);
    if (!doc)
        throw ImportError(ImportErrorCode::objectNotFound);
    record.doc = doc;
    record.replacesExisting = true;
    return record;
}

ImportSource KVImportOperation::locateSource() const
{
    ImportSource source;
    // Given bytes count only when they are not empty and come with a type. If a supported local
    // file is named as well, readSource() replaces both with the file's own.
    if (importData && !importData->isEmpty() && importUTI) {
        source.bytes = *importData;
        source.type = importtypes::normalized(*importUTI);
    }
    if (!url)
        return source;
    // Nothing is fetched or checked here; the address is judged in readSource().
    if (!url->isLocalFile()) {
        source.isRemote = true;
        return source;
    }
    const QString path = url->toLocalFile();
    // The path stays unset, so readSource() ends with unsupportedFileType unless typed bytes were
    // given too.
    if (!importtypes::isSupportedImportFileName(path)) {
        QZ_LOG_WARNING(QStringLiteral("File type not supported of ") + QFileInfo(path).fileName());
        return source;
    }
    // A file still in the cloud may not be here yet; it is checked again
    // when it is read.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        checkImportableFile(info);
    source.path = tavrel::foundation::qzGetNormalizedPath(path).value_or(path);
    // Tags and comment are for a new document only; when a file is replaced, the desktop's are not
    // even read.
    if (!objectUID) {
        source.tagNames = fileTagNames(*source.path);
        source.notes = readXattr(*source.path, contract::commentAttribute);
    }
    return source;
}

// Only a definite answer that the file is elsewhere gives false; without a cloud state, or when
// the query has no answer, the file counts as here. It never starts a download.
bool KVImportOperation::localFileIsHere(const QString &path)
{
    const auto state = tavrel::storage::QzAssetLoading::cloudDownloadState();
    if (!state)
        return true;
    QString error;
    const auto answer = state->query(path, &error);
    return !answer || answer->status == tavrel::storage::QzCloudDownloadState::Status::current ||
           answer->status == tavrel::storage::QzCloudDownloadState::Status::notInCloud;
}

QByteArray KVImportOperation::loadLocalFileData(const QString &path) const
{
    // A file of a cloud drive may still be a placeholder: ask for it and wait
    // (bounded) until it is here.
    if (const auto state = tavrel::storage::QzAssetLoading::cloudDownloadState()) {
        QString error;
        auto answer = state->query(path, &error);
        if (answer && answer->status != tavrel::storage::QzCloudDownloadState::Status::current &&
            answer->status != tavrel::storage::QzCloudDownloadState::Status::notInCloud) {
            QZ_LOG_INFO(QStringLiteral("#import iCloud file needs download: ") + QFileInfo(path).fileName());
            // A download already under way is waited for and not started a second time.
            if (!answer->isDownloading && !state->startDownload(path, &error))
                throw ImportError(ImportErrorCode::fileReadFailed, error);
            const auto start = std::chrono::steady_clock::now();
            for (;;) {
                // Measured on the steady clock, so a change of the system time neither shortens
                // nor stretches the minute.
                if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(60)) {
                    QZ_LOG_WARNING(QStringLiteral("#import iCloud download timeout for: ") + QFileInfo(path).fileName());
                    throw ImportError(ImportErrorCode::iCloudDownloadTimeout);
                }
                if (isCancelled())
                    throw ImportError(ImportErrorCode::operationCancelled);
                // A query without an answer counts as not there yet and is repeated until the
                // minute is over.
                answer = state->query(path, &error);
                if (answer && answer->status == tavrel::storage::QzCloudDownloadState::Status::current)
                    break;
                // Half a second between queries makes about 120 of them at most.
                cancellationToken().waitUntil(tavrel::foundation::qzContinuousNow() + std::chrono::milliseconds(500));
            }
        }
    }
    // Size and kind are checked here on the file as it now is, which matters for one that has only
    // just been downloaded.
    return readImportFile(path);
}

QByteArray KVImportOperation::loadDataFromURL(const QUrl &source) const
{
    tavrel::model::AssetSourcePolicy policy;
    // Outside input gets a policy made for this address and the local server's port; otherwise
    // only the time and the size are set here.
    if (fromOutsideInput) {
        policy = importFetchPolicy(librarySession().webServerPort(), source);
    } else {
        policy.timeoutMs = 30000;
        policy.maxBytes = kMaxImportBytes;
    }
    tavrel::model::RemoteFetchFailure failure = tavrel::model::RemoteFetchFailure::none;
    const auto bytes = tavrel::model::qzFetchRemoteFile(source, policy, &failure);
    if (!bytes) {
        // Only the host is logged, so the address's path and query stay out of the log.
        QZ_LOG_WARNING(QStringLiteral("Failed to load data from URL: ") + source.host());
        using tavrel::model::RemoteFetchFailure;
        // Each case throws, which keeps the dereference below from being reached without bytes. A
        // new failure value needs a case of its own here.
        switch (failure) {
        case RemoteFetchFailure::refusedAddress: throw ImportError(ImportErrorCode::urlNotAllowed);
        case RemoteFetchFailure::refusedRedirect: throw ImportError(ImportErrorCode::redirectRefused);
        case RemoteFetchFailure::tooLarge: throw ImportError(ImportErrorCode::downloadTooLarge, megabytesText(kMaxImportBytes));
        case RemoteFetchFailure::timedOut: throw ImportError(ImportErrorCode::downloadTimedOut);
        case RemoteFetchFailure::failed:
        case RemoteFetchFailure::none: throw ImportError(ImportErrorCode::downloadFailed);
        }
    }
    return *bytes;
}

void KVImportOperation::readSource(ImportSource &source) const
{
    if (source.isRemote) {
        if (!url)
            return;
        const std::optional<int> port = librarySession().webServerPort();
        if (fromOutsideInput && !isAllowedImportHost(*url, port, true)) {
            // A name that resolves to nothing is no refusal: the download fails.
            QHostAddress literal;
            // Runs only after a refusal, to tell a mistyped name from a forbidden one. A literal
            // IP address makes setAddress() succeed and skips the lookup, which blocks this thread
            // while it runs.
            if (isAllowedImportAddress(*url, port, true) && !literal.setAddress(importAddressHost(*url)) &&
                QHostInfo::fromName(importAddressHost(*url)).error() != QHostInfo::NoError)
                throw ImportError(ImportErrorCode::downloadFailed);
            QZ_LOG_WARNING(QStringLiteral("#import Refused to import from address of host ") + url->host());
            throw ImportError(ImportErrorCode::urlNotAllowed);
        }
        QHostAddress address;
        const bool ownServer = url->host() == QLatin1String("localhost") ||
                               (address.setAddress(url->host()) && address.isLoopback());
        std::optional<QString> type;
        if (ownServer)
            type = QString::fromLatin1(importtypes::pdf);
        else
            type = importtypes::typeForExtension(url->path());
        // Any other address is a page, laid out when the record is made.
        if (!type)
            return;
        QByteArray bytes = loadDataFromURL(*url);
        // An empty download sets neither bytes nor type here.
        if (bytes.isEmpty())
            return;
        source.bytes = std::move(bytes);
        source.type = type;
        return;
    }
    if (source.path) {
        // Bytes already held from an earlier read are moved out and the field is emptied, so the
        // file is neither read twice nor held twice.
        QByteArray bytes = source.fileBytes ? *std::exchange(source.fileBytes, std::nullopt) : loadLocalFileData(*source.path);
        if (bytes.isEmpty())
            throw ImportError(ImportErrorCode::fileHasNoContent);
        source.bytes = std::move(bytes);
        source.type = tavrel::foundation::qzContentType(QUrl::fromLocalFile(*source.path)).name();
    }
    // Reached without a type when there was no usable path and no typed bytes.
    if (!source.type)
        throw ImportError(ImportErrorCode::unsupportedFileType);
}

ImportContent KVImportOperation::convert(const ImportSource &source, ImportRecord &record) const
{
    if (source.isRemote) {
        // A PDF or a picture was downloaded before the record was made; any
        // other address is a page to lay out.
        if (source.bytes)
            return ImportContent{*source.bytes, source.type.value_or(QString()), std::nullopt, std::nullopt};
        if (!url)
            return {};
        // Empty HTML with an address makes the renderer load the page itself; the HTML branch
        // below does the reverse, passing bytes and no address. The helper sets only the data, so
        // each caller fills in the type, here that of the source.
        ImportContent page = convertWebContentToPDF(QByteArray(), *url, record);
        page.type = QString::fromLatin1(importtypes::html);
        return page;
    }
    const QString type = source.type.value_or(QString());
    // The order of these tests counts: conforms() follows inheritance, so a type may match more
    // than one base, and the first match decides.
    if (importtypes::conforms(type, importtypes::pdf))
        return processPDFContent(source, record);
    if (importtypes::conforms(type, importtypes::html)) {
        if (!source.bytes)
            throw ImportError(ImportErrorCode::htmlConversionFailed);
        ImportContent page = convertWebContentToPDF(*source.bytes, QUrl(), record);
        page.type = type;
        return page;
    }
    if (importtypes::conforms(type, importtypes::xml))
        return processXMLContent(source, record);
    if (importtypes::conforms(type, importtypes::image))
        return processImageContent(source, record);
    if (importtypes::conforms(type, importtypes::mail))
        return processEmailContent(source, record);
    // An empty type conforms to none of the bases and ends here as well.
    throw ImportError(ImportErrorCode::unsupportedFileType);
}

} // namespace tavrel::import
