/*
 * Finds the stored file of an old record, works out its MIME type and writes its bytes as the next
 * numbered asset of the new library. copyStorage drives the other two functions: the path check
 * comes before any read, and the type is needed only for the URL once the asset is written.
 * Problems with a single file end in a warning and an empty result, so the migration can go on
 * without it.
 */
#include "create/migration/previousfiles.h"
#include "storage/storagecontract.h"

#include "create/migration/previousstore.h"

#include "foundation/log.h"
#include "foundation/qztypes.h"
#include "storage/assetinfo.h"
#include "storage/qzstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace tavrel::create {

std::optional<QString> previousStoredFilePath(const QString &documentsFolder, const QString &uid)
{
    if (uid.isEmpty() || uid == QLatin1String(".") || uid == QLatin1String("..") || uid.contains(QLatin1Char('/'))
        || uid.contains(QLatin1Char('\\')) || uid.contains(QChar(0)))
        return std::nullopt;
    const QString path = QDir(documentsFolder).filePath(uid);
    // A link inside the package may still lead out of it.
    const QString folder = QFileInfo(documentsFolder).canonicalFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // A file that does not exist has no canonical path and passes here; copyStorage then reports
    // it as missing. A link to another folder resolves to a different parent and is refused.
    if (!resolved.isEmpty() && (folder.isEmpty() || QFileInfo(resolved).absolutePath() != folder))
        return std::nullopt;
    return path;
}

QString previousStoredFileMimeType(const std::optional<QString> &uti, const std::optional<QString> &extension,
                                   const QByteArray &bytes)
{
    // An identifier that maps only to the default type says nothing useful, so the extension and
    // then the content get their turn.
    if (uti && !uti->isEmpty())
        if (const auto mime = tavrel::foundation::qzMIMEForUTI(*uti);
            mime && *mime != tavrel::storage::qzDefaultMimeType)
            return *mime;
    const QMimeDatabase database;
    if (extension && !extension->isEmpty()) {
        // MatchExtension looks at the name alone, so the made-up file name need not exist on disk.
        const QMimeType byName =
            database.mimeTypeForFile(QStringLiteral("file.") + *extension, QMimeDatabase::MatchExtension);
        if (byName.isValid() && !byName.isDefault())
            return byName.name();
    }
    const QMimeType byContent = database.mimeTypeForData(bytes);
    if (byContent.isValid() && !byContent.isDefault())
        return byContent.name();
    return tavrel::storage::qzDefaultMimeType;
}

std::optional<QString> copyStorage(const PreviousRecord *storageRecord, const QString &documentsFolder,
                                   tavrel::storage::QzStorage &storage, const QString &clientId, qint64 &counter)
{
    if (!storageRecord)
        return std::nullopt;
    const std::optional<QString> uid = storageRecord->text(QStringLiteral("uid"));
    if (!uid)
        return std::nullopt;
    const std::optional<QString> path = previousStoredFilePath(documentsFolder, *uid);
    if (!path) {
        QZ_LOG_WARNING(QStringLiteral("Refusing stored file outside the package: ") + *uid);
        return std::nullopt;
    }
    const QFileInfo info(*path);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        QZ_LOG_WARNING(QStringLiteral("asset does not exist ") + *path);
        return std::nullopt;
    }
    QZ_LOG_INFO(QStringLiteral("Copying asset file from ") + *path);
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        QZ_LOG_WARNING(QStringLiteral("Error copying asset file: ") + file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so without this check a truncated file
    // could be stored as if complete.
    if (file.error() != QFile::NoError) {
        QZ_LOG_WARNING(QStringLiteral("Error copying asset file: ") + file.errorString());
        return std::nullopt;
    }
    // Files of 0 to 4 bytes are skipped; 5 bytes is the smallest size copied.
    if (bytes.size() < 5) {
        QZ_LOG_WARNING(QStringLiteral("Asset file is empty or too small, skipping copy: ") + *path);
        return std::nullopt;
    }
    const std::optional<QString> extension = storageRecord->text(QStringLiteral("extension"));
    try {
        storage.create(storage.numberedPath(QString(tavrel::storage::contract::assetsFolder), clientId, counter), bytes);
    } catch (const std::exception &error) {
        QZ_LOG_WARNING(QStringLiteral("Error copying asset file: ") + QString::fromUtf8(error.what()));
        // The counter has not moved yet, so the next file tries the same number and no gap
        // appears.
        return std::nullopt;
    }
    const QString type = previousStoredFileMimeType(storageRecord->text(QStringLiteral("uti")), extension, bytes);
    const QString name = QStringLiteral("file.") + (extension && !extension->isEmpty() ? *extension : QStringLiteral("bin"));
    // Must use the counter before it is raised, to match the file just written: at 7, file and URL
    // both carry 7, and the next asset gets 8.
    const QString url = tavrel::storage::makeAssetUrl(clientId, counter, tavrel::storage::AssetContent(bytes, name, type));
    ++counter;
    return url;
}

} // namespace tavrel::create
