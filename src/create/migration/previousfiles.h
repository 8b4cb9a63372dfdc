#pragma once

#include <QString>

#include <optional>

namespace tavrel::storage {
class QzStorage;
}

// The stored files of a previous-generation library: one file per stored-file
// record in the package's folder "Documents", named by the record's uid.
namespace tavrel::create {

struct PreviousRecord;

// The file a stored-file uid names inside the documents folder, or nothing
// when the uid could reach outside it: a uid comes from the old package and
// is not trusted as a path (separators, ".", "..", a link that leads out).
std::optional<QString> previousStoredFilePath(const QString &documentsFolder, const QString &uid);

// The MIME type of a stored file from its record's type identifier, else from
// its extension, else from its bytes.
QString previousStoredFileMimeType(const std::optional<QString> &uti, const std::optional<QString> &extension,
                                   const QByteArray &bytes);

// Copies the stored file of a stored-file record into the next asset file
// of `clientId` (sealed when the storage has a key) and answers its asset
// URL; `counter` is the index of the next asset file and is raised only for
// a file written. Nothing (and a warning) for a file that is missing, too
// small, refused or cannot be written: the document then has no file.
std::optional<QString> copyStorage(const PreviousRecord *storageRecord, const QString &documentsFolder,
                                   tavrel::storage::QzStorage &storage, const QString &clientId, qint64 &counter);

} // namespace tavrel::create
