/*
 * Gives each storage error a fixed name and builds the text its exception carries, composed once
 * during construction and kept as UTF-8 bytes, so what() only hands out a pointer.
 */
#include "storage/qzstorageerror.h"

namespace tavrel::storage {

QString qzStorageErrorName(QzStorageError error)
{
    // Without a default label a compiler can warn about a case added without a name; a value
    // outside the enum reaches "unknown".
    switch (error) {
    case QzStorageError::storageNotAvailable: return QStringLiteral("storageNotAvailable");
    case QzStorageError::fileExists: return QStringLiteral("fileExists");
    case QzStorageError::noData: return QStringLiteral("noData");
    case QzStorageError::writeFailed: return QStringLiteral("writeFailed");
    case QzStorageError::pathEmpty: return QStringLiteral("pathEmpty");
    case QzStorageError::missingLibrary: return QStringLiteral("missingLibrary");
    case QzStorageError::onMainThread: return QStringLiteral("onMainThread");
    case QzStorageError::ioFailed: return QStringLiteral("ioFailed");
    case QzStorageError::keyRequired: return QStringLiteral("keyRequired");
    case QzStorageError::invalidPath: return QStringLiteral("invalidPath");
    case QzStorageError::encryptionRemoved: return QStringLiteral("encryptionRemoved");
    case QzStorageError::libraryDeleted: return QStringLiteral("libraryDeleted");
    case QzStorageError::decodeFailed: return QStringLiteral("decodeFailed");
    }
    return QStringLiteral("unknown");
}

// m_what calls description(), which reads m_error and m_detail, so it must stay declared after
// both: members are initialised in declaration order.
QzStorageException::QzStorageException(QzStorageError error, QString detail)
    : m_error(error), m_detail(std::move(detail)), m_what(description().toUtf8())
{
}

QString QzStorageException::description() const
{
    // ioFailed with detail "disk full" gives "ioFailed: disk full"; with no detail, just
    // "ioFailed".
    const QString name = qzStorageErrorName(m_error);
    return m_detail.isEmpty() ? name : name + QStringLiteral(": ") + m_detail;
}

} // namespace tavrel::storage
