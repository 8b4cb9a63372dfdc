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

// A file staged outside the folder it is meant for: what may still be
// taken back never appears there, and what is kept arrives by one rename,
// whole. The bytes go to a new synced private file of a unique name in
// folder (created when missing); returns its path. Throws
// QzStorageException(ioFailed), leaving no file behind.
QString qzWriteStagedFile(const QString &folder, const QByteArray &data);

// Moves a staged file to path (on the same file system) only while no file
// is there, and syncs path's folder. Throws QzStorageException(fileExists)
// when a file is in the way, ioFailed otherwise; the staged file stays then.
void qzMoveStagedFile(const QString &staged, const QString &path);

// Both paths exist and lie on one file system, so that a rename moves
// between them.
bool qzOnSameFileSystem(const QString &first, const QString &second);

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
