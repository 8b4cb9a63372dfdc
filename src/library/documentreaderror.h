#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tavrel::library {

// The failures of opening a library, in their fixed order.
enum class DocumentReadError {
    shouldNotOpen,
    invalidFormat,
    newerVersionRequired,
    internalDatabase,
    internalDatabaseNoRepair,
    workspaceNotCreated,
};

// String-table keys of the texts a failure shows.
QString documentReadErrorTitleKey(DocumentReadError error);
QString documentReadErrorReasonKey(DocumentReadError error);
// Empty when the case offers no recovery.
QString documentReadErrorRecoveryKey(DocumentReadError error);
// The code under which the error is logged and reported (its position).
int documentReadErrorCode(DocumentReadError error);

// Any failure of opening, as the presentation needs it: a domain and code,
// a description and an optional recovery suggestion.
class LibraryError : public std::exception
{
public:
    LibraryError(QString domain, int code, QString description, QString recovery = {});
    explicit LibraryError(DocumentReadError error);

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &description() const { return m_description; }
    const QString &recoverySuggestion() const { return m_recovery; }
    bool isReadError(DocumentReadError error) const;
    const char *what() const noexcept override { return m_what.constData(); }

    static constexpr const char *readErrorDomain = "tavrel.library.DocumentReadError";

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QString m_recovery;
    QByteArray m_what;
};

} // namespace tavrel::library
