/*
 * Translates between MIME types, uniform type identifiers and file extensions by scanning one
 * constant table from the top. Where several rows fit, the first one answers, so row order
 * matters. Only the lookup by MIME type normalises its input and consults Qt's MIME database; the
 * lookups by identifier compare the text exactly, including case.
 */
#include "model/typeidentifiers.h"

#include <QMimeDatabase>

#include <array>

namespace model {

namespace {

// MIME names must be in lower case here, because lookups compare them with lowercased input.
struct TypeRow
{
    const char *identifier;
    const char *mime;
    const char *extension;
};

// The identifiers other programs expect for the kinds of files a library
// holds. Kinds not listed stay unknown, and callers fall back to
// "public.data" / "data" as the exchange forms ask.
constexpr std::array<TypeRow, 16> rows{{
    {"com.adobe.pdf", "application/pdf", "pdf"},
    {"public.jpeg", "image/jpeg", "jpeg"},
    {"public.png", "image/png", "png"},
    {"public.tiff", "image/tiff", "tiff"},
    {"com.compuserve.gif", "image/gif", "gif"},
    {"public.heic", "image/heic", "heic"},
    {"org.webmproject.webp", "image/webp", "webp"},
    {"public.html", "text/html", "html"},
    {"public.xml", "application/xml", "xml"},
    {"public.xml", "text/xml", "xml"},
    {"public.plain-text", "text/plain", "txt"},
    {"public.comma-separated-values-text", "text/csv", "csv"},
    {"public.json", "application/json", "json"},
    {"com.apple.mail.email", "message/rfc822", "eml"},
    {"public.zip-archive", "application/zip", "zip"},
    {"org.openxmlformats.spreadsheetml.sheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
}};

} // namespace

std::optional<QString> qzTypeIdentifierForMime(const QString &mime)
{
    // " Image/PNG " becomes "image/png" and so finds "public.png".
    const QString wanted = mime.trimmed().toLower();
    for (const auto &row : rows) {
        if (wanted == QLatin1String(row.mime))
            return QString::fromLatin1(row.identifier);
    }
    // Aliases ("application/x-pdf") reach their canonical MIME type first.
    const QMimeType type = QMimeDatabase().mimeTypeForName(wanted);
    // An unknown name gives an invalid type, and an unchanged name has already failed the first
    // scan, so neither is searched again.
    if (type.isValid() && type.name() != wanted) {
        for (const auto &row : rows) {
            if (type.name() == QLatin1String(row.mime))
                return QString::fromLatin1(row.identifier);
        }
    }
    return std::nullopt;
}

std::optional<QString> qzMimeForTypeIdentifier(const QString &identifier)
{
    // "public.xml" has two rows; the earlier one wins, giving "application/xml", although
    // "text/xml" also maps to that identifier.
    for (const auto &row : rows) {
        if (identifier == QLatin1String(row.identifier))
            return QString::fromLatin1(row.mime);
    }
    return std::nullopt;
}

std::optional<QString> qzFileExtensionForTypeIdentifier(const QString &identifier)
{
    // The extension comes without a leading dot, such as "jpeg" for "public.jpeg".
    for (const auto &row : rows) {
        if (identifier == QLatin1String(row.identifier))
            return QString::fromLatin1(row.extension);
    }
    return std::nullopt;
}

} // namespace model
