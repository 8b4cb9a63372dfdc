/*
 * Gets the source of an import into the Work record and sends it to the conversion that fits its
 * type. The prepare steps run first and only note what is known: bytes handed over, a local path
 * with its tags and comment, or that the address is remote. Later importRemoteURL or
 * importLocalFile loads the bytes and leaves the document's file in w.data, while w.originalData
 * keeps the source as it came. The types are compared as MIME names, and the address rules here
 * are applied to input from outside.
 */
#include "import/importoperation_p.h"

#include "library/kvtavrellibrary.h"

#include "foundation/log.h"
#include "foundation/qzfiles.h"
#include "foundation/qztypes.h"
#include "model/assetsource.h"
#include "model/documentschema.h"
#include "model/kvprivatemanagedobjectcontext.h"
#include "storage/qzassetloadingstate.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMimeDatabase>

#include <sys/xattr.h>

#include <chrono>
#include <thread>

namespace tavrel::import {

using tavrel::model::DocumentSchema;

namespace importtypes {

QString normalized(const QString &typeOrIdentifier)
{
    // A slash marks a MIME name, which is kept. Anything else is looked up as a type identifier,
    // and one the lookup doesn't know comes back unchanged, to be refused later by the type
    // checks.
    if (typeOrIdentifier.contains(QLatin1Char('/')))
        return typeOrIdentifier;
    if (const auto mime = tavrel::foundation::qzMIMEForUTI(typeOrIdentifier))
        return *mime;
    return typeOrIdentifier;
}

bool conforms(const QString &type, const char *base)
{
    const QString wanted = QString::fromLatin1(base);
    // A base ending in a slash stands for a whole family: "image/png" conforms to "image/" by its
    // prefix alone. Other bases need the same name or a type that inherits from them in the MIME
    // database.
    if (wanted.endsWith(QLatin1Char('/')))
        return type.startsWith(wanted);
    if (type == wanted)
        return true;
    static const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(type);
    return mime.isValid() && (mime.name() == wanted || mime.inherits(wanted));
}

namespace {
bool isImportType(const QString &type)
{
    for (const char *base : {pdf, html, xml, image, mail})
        if (conforms(type, base))
            return true;
    return false;
}
} // namespace

// Decides by the name alone, without opening the file. One name pattern can belong to several MIME
// types, so a single importable one among them is enough; a name without a suffix is refused at
// once.
bool isSupportedImportFileName(const QString &fileName)
{
    if (QFileInfo(fileName).suffix().isEmpty())
        return false;
    static const QMimeDatabase db;
    for (const QMimeType &type : db.mimeTypesForFileName(fileName))
        if (isImportType(type.name()))
            return true;
    return false;
}

// Finds out whether an address names a file to download. A path ending in ".pdf" gives the PDF
// type and a picture gives its own exact type; for the rest, such as "/article.html", the empty
// result makes importRemoteURL lay the address out as a web page.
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

bool isAllowedImportAddress(const QUrl &url, const std::optional<int> &ownServerPort)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    QString host = url.host().toLower();
    // "localhost." names the same computer as "localhost".
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return false;
    QHostAddress address;
    // setAddress succeeds only for a literal IP address, and it must stand before the tests that
    // read its result. The two "any" addresses count as this computer too, since a connection to
    // them can end up here.
    const bool isLoopback = host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
                            (address.setAddress(host) && (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6)));
    if (!isLoopback)
        return true;
    return ownServerPort && url.port(scheme == QLatin1String("https") ? 443 : 80) == *ownServerPort;
}

bool isAllowedPageRequest(const QUrl &url, const std::optional<int> &ownServerPort)
{
    const QString scheme = url.scheme().toLower();
    // These schemes name no host, so the address check below would refuse them, and with them
    // pictures embedded in the page itself.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about") || scheme == QLatin1String("blob"))
        return true;
    return isAllowedImportAddress(url, ownServerPort);
}

namespace {

std::optional<QString> readXattr(const QString &path, const char *name)
{
    const QByteArray native = QFile::encodeName(path);
    // The first call only asks for the size, the second reads. If the value shrinks in between,
    // truncate drops the unused rest; if it grows, the second call fails and the attribute counts
    // as absent.
    const ssize_t size = ::getxattr(native.constData(), name, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    QByteArray value(size, Qt::Uninitialized);
    const ssize_t read = ::getxattr(native.constData(), name, value.data(), std::size_t(value.size()));
    if (read <= 0)
        return std::nullopt;
    value.truncate(int(read));
    return QString::fromUtf8(value);
}

// Tags of the freedesktop convention: a comma-separated list.
QStringList fileTagNames(const QString &path)
{
    QStringList tags;
    // The tags of the containing folder are added to the file's own. A value of "a, ,b" gives "a"
    // and "b"; a tag set on both file and folder is listed twice.
    for (const QString &p : {path, QFileInfo(path).absolutePath()})
        if (const auto value = readXattr(p, "user.xdg.tags"))
            for (const QString &tag : value->split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!tag.trimmed().isEmpty())
                    tags << tag.trimmed();
    return tags;
}

} // namespace

void KVImportOperation::prepareExistingObject(Work &w)
{
    // Without an identifier this is a new import, and createDocumentRecord makes the record later.
    if (!objectUID)
        return;
    if (!w.privateMOC)
        throw ImportError(ImportErrorCode::noPrivateMOC);
    DocumentSchema *doc = DocumentSchema::qzGetRecord(w.privateMOC.get(), *objectUID);
    if (!doc)
        throw ImportError(ImportErrorCode::objectNotFound);
    w.context.needsValuesFromFeatures = false;
    w.selectAfterImport = false;
    // Keeps discardIncompleteDocument from deleting a document that existed before this import.
    w.replacesExisting = true;
    w.doc = doc;
}

void KVImportOperation::prepareDataFromImportData(Work &w)
{
    if (!importData || importData->isEmpty() || !importUTI)
        return;
    // Both start out as the same bytes. A conversion replaces w.data only, so the source stays
    // available as w.originalData.
    w.originalData = *importData;
    w.data = *importData;
    w.originalUTI = importtypes::normalized(*importUTI);
    w.uti = w.originalUTI;
}

void KVImportOperation::prepareDataFromURL(Work &w)
{
    if (!url)
        return;
    if (!url->isLocalFile()) {
        // Nothing is fetched yet; the flag makes mainImport take the remote road.
        w.context.isRemoteURL = true;
        return;
    }
    const QString path = url->toLocalFile();
    // A refused name leaves w.assetOriginal unset, so importLocalFile has no file to read.
    if (!importtypes::isSupportedImportFileName(path)) {
        QZ_LOG_WARNING(QStringLiteral("File type not supported of ") + QFileInfo(path).fileName());
        return;
    }
    w.assetOriginal = tavrel::foundation::qzGetNormalizedPath(path).value_or(path);
    // A document whose file is being replaced keeps its own tags and notes.
    if (!objectUID) {
        w.context.tagNames = fileTagNames(*w.assetOriginal);
        w.context.notes = readXattr(*w.assetOriginal, "user.xdg.comment");
    }
}

void KVImportOperation::loadLocalFileData(Work &w, const QString &path)
{
    // A file of a cloud drive may still be a placeholder: ask for it and wait
    // (bounded) until it is here.
    if (const auto state = tavrel::storage::QzAssetLoading::cloudDownloadState()) {
        QString error;
        auto answer = state->query(path, &error);
        // Without an answer about the state, the file is simply opened as it is, and a failure
        // shows there.
        if (answer && answer->status != tavrel::storage::QzCloudDownloadState::Status::current &&
            answer->status != tavrel::storage::QzCloudDownloadState::Status::notInCloud) {
            QZ_LOG_INFO(QStringLiteral("#import iCloud file needs download: ") + QFileInfo(path).fileName());
            if (!answer->isDownloading && !state->startDownload(path, &error))
                throw ImportError(ImportErrorCode::fileReadFailed, error);
            const auto start = std::chrono::steady_clock::now();
            for (;;) {
                if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(60)) {
                    QZ_LOG_WARNING(QStringLiteral("#import iCloud download timeout for: ") + QFileInfo(path).fileName());
                    throw ImportError(ImportErrorCode::iCloudDownloadTimeout);
                }
                if (isCancelled())
                    throw ImportError(ImportErrorCode::operationCancelled);
                // A query that fails here is not an error yet: the loop asks again, about every
                // half second, until the file is current, the import is cancelled or 60 seconds
                // are over.
                answer = state->query(path, &error);
                if (answer && answer->status == tavrel::storage::QzCloudDownloadState::Status::current)
                    break;
                cancellationToken().waitUntil(tavrel::foundation::qzContinuousNow() + std::chrono::milliseconds(500));
            }
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QZ_LOG_WARNING(QStringLiteral("Failed to load local file data: ") + file.errorString());
        throw ImportError(ImportErrorCode::fileReadFailed, file.errorString());
    }
    const QByteArray bytes = file.readAll();
    // An empty file sets nothing, which importLocalFile reports as a file without content.
    if (bytes.isEmpty())
        return;
    w.originalData = bytes;
    w.data = bytes;
    w.originalUTI = tavrel::foundation::qzContentType(QUrl::fromLocalFile(path)).name();
    w.uti = w.originalUTI;
}

void KVImportOperation::loadDataFromURL(Work &w, const QUrl &source, const QString &type)
{
    tavrel::model::AssetSourcePolicy policy;
    policy.timeoutMs = 30000;
    // 100 * 1024 * 1024 is 104857600 bytes; the LL suffix makes the product 64 bits wide.
    policy.maxBytes = 100LL * 1024 * 1024;
    const std::optional<int> ownPort = fromOutsideInput ? w.library->webServerPort() : std::optional<int>();
    // The rule captures copies, not the operation. For input that is not from outside it accepts
    // every address.
    policy.allowAddress = [ownPort, outside = fromOutsideInput](const QUrl &address) {
        return !outside || isAllowedImportAddress(address, ownPort);
    };
    const auto bytes = tavrel::model::qzFetchRemoteFile(source, policy);
    if (!bytes) {
        // A failed fetch only leaves w.data as it was; mainImport turns missing data into an
        // error. The log gets the host, without path or query.
        QZ_LOG_WARNING(QStringLiteral("Failed to load data from URL: ") + source.host());
        return;
    }
    if (bytes->isEmpty())
        return;
    w.originalData = *bytes;
    w.data = *bytes;
    w.originalUTI = type;
    w.uti = type;
}

void KVImportOperation::importRemoteURL(Work &w)
{
    if (!url)
        return;
    // Must come before anything below contacts the address.
    if (fromOutsideInput && !isAllowedImportAddress(*url, w.library->webServerPort())) {
        QZ_LOG_WARNING(QStringLiteral("#import Refused to import from address of host ") + url->host());
        throw ImportError(ImportErrorCode::urlNotAllowed);
    }
    QHostAddress address;
    const bool ownServer = url->host() == QLatin1String("localhost") ||
                           (address.setAddress(url->host()) && address.isLoopback());
    if (ownServer) {
        // What this computer serves is taken as PDF whatever its path looks like, so the suffix is
        // not asked.
        loadDataFromURL(w, *url, QString::fromLatin1(importtypes::pdf));
        return;
    }
    if (const auto type = importtypes::typeForExtension(url->path())) {
        loadDataFromURL(w, *url, *type);
        return;
    }
    w.originalUTI = QString::fromLatin1(importtypes::html);
    w.uti = w.originalUTI;
    // The empty HTML together with the address makes the renderer load the page itself.
    convertWebContentToPDF(w, QByteArray(), *url);
}

void KVImportOperation::importLocalFile(Work &w)
{
    if (w.assetOriginal) {
        loadLocalFileData(w, *w.assetOriginal);
        if (!w.data)
            throw ImportError(ImportErrorCode::fileHasNoContent);
    }
    if (!w.uti)
        throw ImportError(ImportErrorCode::unsupportedFileType);
    const QString type = *w.uti;
    // The first match wins. Through inheritance a type can conform to more than one of these
    // bases, so the order decides which conversion it gets.
    if (importtypes::conforms(type, importtypes::pdf))
        processPDFContent(w);
    else if (importtypes::conforms(type, importtypes::html))
        processHTMLContent(w);
    else if (importtypes::conforms(type, importtypes::xml))
        processXMLContent(w);
    else if (importtypes::conforms(type, importtypes::image))
        processImageContent(w);
    else if (importtypes::conforms(type, importtypes::mail))
        processEmailContent(w);
    else
        throw ImportError(ImportErrorCode::unsupportedFileType);
}

} // namespace tavrel::import
