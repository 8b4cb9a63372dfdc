/*
 * Maps MIME names, type identifiers and filename extensions onto each other with one constant
 * table, and tests what kind of content a URL holds. The lookups scan the table from the top and
 * stop at the first match, so row order decides between rows that share a name. The MIME database
 * resolves aliases and works out a file's type; the conformance test turns each wanted identifier
 * into a MIME name and asks whether the file's type inherits from it.
 */
#include "foundation/qztypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace tavrel::foundation {

namespace {

struct TypeRow
{
    const char *uti;
    const char *mime;
    const char *extension;
};

// The first row for a MIME type is its preferred identifier.
constexpr TypeRow kTypes[] = {
    {"com.adobe.pdf", "application/pdf", "pdf"},
    {"public.jpeg", "image/jpeg", "jpeg"},
    {"public.png", "image/png", "png"},
    {"public.tiff", "image/tiff", "tiff"},
    {"public.heic", "image/heic", "heic"},
    {"com.compuserve.gif", "image/gif", "gif"},
    {"com.microsoft.bmp", "image/bmp", "bmp"},
    {"org.webmproject.webp", "image/webp", "webp"},
    {"public.plain-text", "text/plain", "txt"},
    {"public.utf8-plain-text", "text/plain", "txt"},
    {"public.html", "text/html", "html"},
    {"public.xml", "application/xml", "xml"},
    {"public.json", "application/json", "json"},
    {"public.comma-separated-values-text", "text/csv", "csv"},
    {"public.rtf", "text/rtf", "rtf"},
    {"com.apple.mail.email", "message/rfc822", "eml"},
    {"public.email-message", "message/rfc822", "eml"},
    {"com.apple.mail.emlx", "message/x-emlx", "emlx"},
    {"public.zip-archive", "application/zip", "zip"},
    {"org.openxmlformats.spreadsheetml.sheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     "xlsx"},
    {"com.microsoft.excel.xls", "application/vnd.ms-excel", "xls"},
    {"de.brannock.tavrel.library", "application/x-tavrel-library", "tavrelhub"},
    {"public.data", "application/octet-stream", nullptr},
};

const QMimeDatabase &database()
{
    static const QMimeDatabase db;
    return db;
}

// Replaces an alias by the database's main name so that it can match a table row; a name the
// database does not know comes back as it was.
QString canonicalMime(const QString &mime)
{
    const QMimeType type = database().mimeTypeForName(mime);
    return type.isValid() ? type.name() : mime;
}

} // namespace

std::optional<QString> qzUTIForMIME(const QString &mime)
{
    if (mime.isEmpty())
        return std::nullopt;
    const QString name = canonicalMime(mime.trimmed().toLower());
    // The raw text is compared too, because the database's main name for a type may differ from
    // the one in the table. That second comparison is exact, without trimming or lower-casing.
    for (const TypeRow &row : kTypes)
        if (name == QLatin1String(row.mime) || mime == QLatin1String(row.mime))
            return QString::fromLatin1(row.uti);
    return std::nullopt;
}

std::optional<QString> qzMIMEForUTI(const QString &uti)
{
    for (const TypeRow &row : kTypes)
        if (uti == QLatin1String(row.uti))
            return QString::fromLatin1(row.mime);
    return std::nullopt;
}

std::optional<QString> qzFilenameExtensionForUTI(const QString &uti)
{
    for (const TypeRow &row : kTypes) {
        if (uti == QLatin1String(row.uti)) {
            // Caught here because fromLatin1 would turn a null pointer into a null string inside a
            // filled optional.
            if (!row.extension)
                return std::nullopt;
            return QString::fromLatin1(row.extension);
        }
    }
    return std::nullopt;
}

QMimeType qzContentType(const QUrl &url)
{
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        // Folders and missing files fail this test and get the generic type below, as remote URLs
        // do.
        if (info.isFile() && info.isReadable())
            return database().mimeTypeForFile(info);
    }
    return database().mimeTypeForName(QStringLiteral("application/octet-stream"));
}

bool qzConformsTo(const QUrl &url, const std::vector<std::optional<QString>> &types)
{
    const QMimeType type = qzContentType(url);
    for (const auto &wanted : types) {
        if (!wanted || wanted->isEmpty())
            continue;
        // Identifiers without a row pass through unchanged, and so do plain MIME names:
        // "public.png" becomes "image/png", while "image/png" stays.
        const QString mime = qzMIMEForUTI(*wanted).value_or(*wanted);
        // Every file is data, whatever the MIME tree says about text types.
        if (mime == QLatin1String("application/octet-stream"))
            return true;
        if (type.inherits(mime))
            return true;
    }
    return false;
}

} // namespace tavrel::foundation
