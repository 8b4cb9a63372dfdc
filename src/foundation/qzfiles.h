#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel::foundation {

// Folder components of numbered file index: the number of base-N digits,
// then the digits, most significant first (1234, 1000 → "2", "1", "234").
// Other installations find transaction and asset files by this rule. A
// negative index or fewer than 2 entries per folder logs an error and gives
// an empty list.
QStringList qzDistributedFilePath(std::int64_t index, std::int64_t maxEntriesPerFolder);

// Existence tests; each is false for a URL that is not a file URL.
bool qzIsExistingFile(const QUrl &url);
bool qzIsReadableFile(const QUrl &url);
bool qzIsExistingFolder(const QUrl &url);
// A folder presented as one item (a library package, "*.tavrelhub", or an
// application bundle); there are no package flags on this platform.
bool qzIsPackage(const QUrl &url);

// Make sure a folder exists at url (or at its parent folder). Throw
// QzThrowException for a URL that is not a file URL or when the folder cannot
// be made; anything already at the path is left alone.
void qzEnsureFolder(const QUrl &url);
void qzEnsureFolderForFile(const QUrl &url);

// A file URL gives its path, a text is returned unchanged, anything else nothing.
std::optional<QString> qzFilePathFromAny(const QVariant &value);
// A stored file reference (file URL, bookmark data, or a path text) as a file
// URL; nothing for web URLs and for data that is not a bookmark.
std::optional<QUrl> qzFileURLFromReference(const QVariant &value);
// Bookmark data of a file URL. This platform has no sandbox scopes: the data
// is the URL's absolute text, which qzFileURLFromReference reads back.
std::optional<QByteArray> qzFileSecureBookmark(const std::optional<QUrl> &url);
// Absolute, standardised path with symbolic links resolved; nothing (after a
// warning) when that is empty or relative; nothing silently for blank input.
std::optional<QString> qzGetNormalizedPath(const std::optional<QString> &path);
std::optional<QString> qzGetLastPathComponent(const std::optional<QString> &path);
// The path as messages show it: the home folder as "˜", a cloud-drive path
// from its drive root.
QString qzDisplayPath(const QString &path);

// The user's documents folder where the file panels start, or the home
// folder when the desktop names none that exists; never the folder the
// program happened to be started in.
QString qzDocumentsFolder();

// Visible regular files below folder (names starting "." and "Icon" left
// out; packages not entered), in walk order.
std::vector<QUrl> qzListAllVisibleFiles(const QUrl &folder);
// Regular files below folder; with ignoringSystemFiles, "Thumbs.db",
// "desktop.ini" and "*.tmp" are not counted. Hidden names are never counted.
std::int64_t qzCountFilesRecursively(const QUrl &folder, bool ignoringSystemFiles);

// Sets or clears the owner-write permission (this platform's stand-in for
// the immutable flag). False for non-file URLs or when it cannot be changed.
bool qzSetReadOnly(const QUrl &url, bool readOnly);

// A new, empty folder below the system's temporary folder, named by a new id
// (with an optional prefix), private to the owner. Throws QzThrowException
// when it cannot be made.
QString qzMakeTemporaryFolder(const QString &prefix = QString());

} // namespace tavrel::foundation
