#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tavrel::documents {

// The checks between a document's stored values and the desktop. The URLs
// and MIME types come from imports and from other installations, so none
// of them may choose what runs.

// What "Open original source" may do with a document's urlString.
enum class SourceAction { openInBrowser, revealFile, refuse };
SourceAction sourceActionFor(const QUrl &url);

// The file extension an original file is written with: its MIME type's when
// that is a document type from a fixed list, else "bin" (then it is only
// revealed, never opened).
QString originalFileExtension(const QString &mimeType);
bool opensInDefaultApplication(const QString &extension);

// One path component made from a title or template: no separators, no
// control characters, no leading dots, at most maxLength characters (the
// extension kept, and not doubled when the title already ends in it), and
// fallback when nothing is left.
QString safeFileName(const QString &title, const QString &extension, const QString &fallback = QStringLiteral("Document"),
                     int maxLength = 120);

// A fresh path for that name inside folder: never a file that is already
// there (a number is added), and nothing when the result would not resolve
// inside folder.
std::optional<QString> freshPathInFolder(const QString &folder, const QString &fileName);

} // namespace tavrel::documents
