/*
 * Turns each failure of opening a library into string-table keys, a number and a throwable error.
 * LibraryError built from a DocumentReadError looks up its texts through the key functions here,
 * and isReadError() later recognises it by domain and code.
 */
#include "library/documentreaderror.h"

#include "foundation/qzstrings.h"

namespace tavrel::library {

// The case is ignored: all failures share one title.
QString documentReadErrorTitleKey(DocumentReadError)
{
    return QStringLiteral("library.error.title");
}

QString documentReadErrorReasonKey(DocumentReadError error)
{
    // Without a default label, compilers can warn when a new case is not handled here.
    switch (error) {
    case DocumentReadError::shouldNotOpen:
        return QStringLiteral("library.error.shouldNotOpen");
    case DocumentReadError::invalidFormat:
        return QStringLiteral("library.error.invalidFormat");
    case DocumentReadError::newerVersionRequired:
        return QStringLiteral("library.error.newerVersionRequired");
    case DocumentReadError::internalDatabase:
        return QStringLiteral("library.error.internalDatabase");
    case DocumentReadError::internalDatabaseNoRepair:
        return QStringLiteral("library.error.internalDatabaseNoRepair");
    case DocumentReadError::workspaceNotCreated:
        return QStringLiteral("library.error.workspaceNotCreated");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QString documentReadErrorRecoveryKey(DocumentReadError error)
{
    switch (error) {
    case DocumentReadError::newerVersionRequired:
        return QStringLiteral("library.error.newerVersionRequired.recovery");
    // Both database failures offer the same recovery text, though their reasons differ.
    case DocumentReadError::internalDatabase:
    case DocumentReadError::internalDatabaseNoRepair:
        return QStringLiteral("library.error.internalDatabase.recovery");
    case DocumentReadError::shouldNotOpen:
    case DocumentReadError::invalidFormat:
    case DocumentReadError::workspaceNotCreated:
        break;
    }
    return QString();
}

// The number is the position in the enum, so internalDatabase is 3. Inserting or reordering cases
// changes the codes that are reported.
int documentReadErrorCode(DocumentReadError error)
{
    return int(error);
}

// m_what is made from the member, since the parameter has been moved from by then. It holds the
// UTF-8 bytes, so what() returns a pointer that lasts as long as the error.
LibraryError::LibraryError(QString domain, int code, QString description, QString recovery)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)), m_recovery(std::move(recovery)),
      m_what(m_description.toUtf8())
{
}

// The texts are looked up here, once, and stay as they are afterwards. An empty recovery key gives
// an empty suggestion and is not looked up.
LibraryError::LibraryError(DocumentReadError error)
    : LibraryError(QString::fromLatin1(readErrorDomain), documentReadErrorCode(error),
                   tavrel::foundation::qzLocalized(documentReadErrorReasonKey(error)),
                   documentReadErrorRecoveryKey(error).isEmpty()
                       ? QString()
                       : tavrel::foundation::qzLocalized(documentReadErrorRecoveryKey(error)))
{
}

// The code alone is not enough, because an error of another domain may carry the same number.
bool LibraryError::isReadError(DocumentReadError error) const
{
    return m_domain == QLatin1String(readErrorDomain) && m_code == documentReadErrorCode(error);
}

} // namespace tavrel::library
