#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tavrel::storage {

enum class QzStorageError {
    storageNotAvailable, // no root folder
    fileExists,
    noData,              // a file that must exist gave no bytes
    writeFailed,
    pathEmpty,
    missingLibrary,      // the library document or its presenter is gone
    onMainThread,        // coordinated writes block, so the UI thread may not make them
    ioFailed,            // the file system refused; detail holds its message
    keyRequired,         // a sealed library is not unlocked yet
    invalidPath,         // a component that would leave the library or is no client id
    encryptionRemoved,   // a library this device knows as sealed lost its encryption block
    libraryDeleted,      // the library folder went away while open
    decodeFailed,        // a keyed record did not decode
};

QString qzStorageErrorName(QzStorageError error);

class QzStorageException : public std::exception
{
public:
    explicit QzStorageException(QzStorageError error, QString detail = {});
    QzStorageError error() const { return m_error; }
    const QString &detail() const { return m_detail; }
    // "<case>" or "<case>: <detail>".
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QzStorageError m_error;
    QString m_detail;
    QByteArray m_what;
};

} // namespace tavrel::storage
