#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace tavrel::app {

// What a hand-over of paths turns into: libraries to open, the rest to
// import, and whether the library window should come to the front.
struct HandedFiles
{
    QList<QUrl> libraries;
    QList<QUrl> files;
    bool display = true;
};

inline const QString kMovePrefix = QStringLiteral("TavrelMove-");

enum class HandedKind { library, grandTotal, importPackage, importJson, file };

// By content and name; a path where nothing exists is a file.
HandedKind handedKind(const QUrl &url);
// A regular file whose name begins with the move prefix: imported, then
// moved away. Folders never are.
bool isMoveFile(const QUrl &url);
HandedFiles routeHandedFiles(const QStringList &paths);

// An import package: a folder (".tavrelimport") with "Info.plist" (an
// optional "note") and a "Files" folder whose entries are imported. Only
// entries that really lie inside Files are taken: links out of it, and
// addresses the description lists, are refused.
struct ImportPackage
{
    bool readable = false;
    std::optional<QString> note;
    QList<QUrl> files;
    QStringList refused; // what was left out, for the log
    QString error;
};
ImportPackage readImportPackage(const QString &packagePath);

// Property lists handed in from outside (XML or binary) nest at most this
// deep. Nothing real comes close; libplist reads binary lists and frees
// every list recursively, so a deeper one would overflow the stack.
inline constexpr int kMaxHandedPlistDepth = 512;

// The value of a handed property list (dictionaries as maps, arrays as
// lists; dates, data and identifiers as empty values), or nothing with the
// reason in *error.
std::optional<QVariant> readPropertyList(QByteArrayView bytes, QString *error);
std::optional<QVariant> readPropertyListFile(const QString &path, qint64 maxBytes, QString *error);

} // namespace tavrel::app
