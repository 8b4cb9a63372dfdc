#pragma once

#include <QByteArray>
#include <QString>

// Durable file primitives shared by the storage back-ends. A reader of a
// library folder must only ever see a whole old or a whole new file, and a
// file that was reported written must survive a crash or power loss.
namespace tavrel::storage {

// Writes to a temporary file beside the target, fsyncs it, renames it over the
// target and fsyncs the folder. Creates missing parent folders. Throws
// QzStorageException(ioFailed) and leaves the target untouched on failure.
void qzAtomicWriteFile(const QString &path, const QByteArray &data);

// As qzAtomicWriteFile, but only while no file is at path: an existing one
// is left as it is and QzStorageException(fileExists) is thrown.
void qzAtomicCreateFile(const QString &path, const QByteArray &data);

// Whole file; throws QzStorageException(ioFailed) with the system's message.
QByteArray qzReadWholeFile(const QString &path);

// An existing item that is not a folder (symlinks followed).
bool qzIsExistingFile(const QString &path);

// Creates the folder and its missing parents; throws QzStorageException(ioFailed).
void qzEnsureFolder(const QString &path);

// Temporary files of qzAtomicWriteFile carry this marker; watchers and
// listings pass over them.
bool qzIsAtomicWriteTemporary(const QString &fileName);

} // namespace tavrel::storage
