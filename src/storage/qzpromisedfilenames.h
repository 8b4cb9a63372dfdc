#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tavrel::storage {

inline const QString qzDefaultExportStem = QStringLiteral("tavrel-export");

// A template result made safe as a relative path below an export folder:
// empty, "." and ".." components and leading "/" are dropped (a template may
// sort files into subfolders, never out of the destination), and characters
// that file names on the platforms a library syncs to cannot hold become "-".
QString qzSanitizeRelativeFilePath(const QString &path);

// The stem of a document's promised file name from its rendered export
// template (nothing when the template gave nothing): sanitized, a trailing
// ".pdf" in any case removed, "tavrel-export" when nothing usable is left.
QString qzPromisedFileNameTorso(const std::optional<QString> &renderedTemplate);

// True when the relative path stays inside the folder once joined to it.
bool qzIsInsideFolder(const QString &folder, const QString &relativePath);

// File names for one batch of documents leaving the library. Names are
// unique within the batch ignoring letter case (two names that differ only
// in case are one file on common file systems) and, with a destination, do
// not collide with files already there.
class QzPromisedFileNames
{
public:
    struct Entry
    {
        QString uid;  // the document's uid, empty when it has none
        QString stem; // its promisedFileNameTorso
    };

    static QStringList uniquePromisedFileNames(const std::vector<Entry> &documents, bool withoutFolder,
                                               const std::optional<QString> &destinationFolder = std::nullopt);
    // The name the last batch gave the document, else stem + ".pdf".
    static QString promisedFileName(const QString &uid, const QString &stem);
};

} // namespace tavrel::storage
