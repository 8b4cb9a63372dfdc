#pragma once

#include <QByteArray>
#include <QString>

namespace tavrel::import {

// The most a file or a download may hold to be imported: its bytes are
// held in memory, several times over while they are converted and stored.
inline constexpr qint64 kMaxImportBytes = 100LL * 1024 * 1024;

// A limit as the batch's entries name it ("100 MB").
QString megabytesText(qint64 bytes);

// The bytes of a local file to import: a regular file within the limit.
// Throws ImportError (notARegularFile, fileTooLarge, fileReadFailed).
QByteArray readImportFile(const QString &path);

} // namespace tavrel::import
