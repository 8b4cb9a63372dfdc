#pragma once

#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace tavrel::foundation {

// Conversions between MIME types and the type identifiers that stored files
// and pasteboard items name ("public.pdf", "com.apple.mail.email" …). A small
// table covers the kinds the system exchanges; the MIME database answers the
// rest. Each gives nothing when it has no answer.
std::optional<QString> qzUTIForMIME(const QString &mime);
std::optional<QString> qzMIMEForUTI(const QString &uti);
std::optional<QString> qzFilenameExtensionForUTI(const QString &uti);

// Type identifiers other parts name directly.
inline constexpr const char *qzTypeMailEmlx = "com.apple.mail.emlx";
inline constexpr const char *qzTypeMailEmail = "com.apple.mail.email";
inline constexpr const char *qzTypeTavrelLibrary = "de.brannock.tavrel.library"; // "*.tavrelhub" packages

// The content type of a file by name and content; the generic data type
// ("application/octet-stream") when it cannot be read.
QMimeType qzContentType(const QUrl &url);
// True when the file's content type is, or inherits from, one of the given
// types (MIME names or type identifiers); absent entries are skipped.
bool qzConformsTo(const QUrl &url, const std::vector<std::optional<QString>> &types);

} // namespace tavrel::foundation
