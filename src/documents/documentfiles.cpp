/*
 * Decides what may be done with a document's stored URL and MIME type, and builds the name and
 * path its file gets. URLs and types are matched against short lists, and whatever is not on them
 * is refused or becomes "bin". For a file, originalFileExtension supplies the extension,
 * safeFileName a single path component, and freshPathInFolder a free path for such a component.
 */
#include "documents/documentfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace tavrel::documents {

SourceAction sourceActionFor(const QUrl &url)
{
    if (!url.isValid())
        return SourceAction::refuse;
    const QString scheme = url.scheme().toLower();
    // A web address without a host is refused like any unlisted scheme.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return SourceAction::openInBrowser;
    if (scheme == QLatin1String("file") && url.isLocalFile())
        return SourceAction::revealFile;
    return SourceAction::refuse;
}

namespace {

// Types a viewer opens without running anything the file carries.
const QHash<QString, QString> &documentTypes()
{
    static const QHash<QString, QString> types{
        {QStringLiteral("application/pdf"), QStringLiteral("pdf")},
        {QStringLiteral("image/jpeg"), QStringLiteral("jpg")},
        {QStringLiteral("image/png"), QStringLiteral("png")},
        {QStringLiteral("image/tiff"), QStringLiteral("tiff")},
        {QStringLiteral("image/gif"), QStringLiteral("gif")},
        {QStringLiteral("image/heic"), QStringLiteral("heic")},
        {QStringLiteral("image/webp"), QStringLiteral("webp")},
        {QStringLiteral("text/plain"), QStringLiteral("txt")},
        {QStringLiteral("text/csv"), QStringLiteral("csv")},
        {QStringLiteral("application/xml"), QStringLiteral("xml")},
        {QStringLiteral("text/xml"), QStringLiteral("xml")},
        {QStringLiteral("message/rfc822"), QStringLiteral("eml")},
    };
    return types;
}

} // namespace

QString originalFileExtension(const QString &mimeType)
{
    // Parameters are cut off before the lookup: "Text/Plain; charset=utf-8" becomes "text/plain"
    // and gives "txt".
    const QString type = mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return documentTypes().value(type, QStringLiteral("bin"));
}

bool opensInDefaultApplication(const QString &extension)
{
    // Compares with the list's extensions exactly, so it expects lower case without a dot: "pdf"
    // is found, "PDF" and "bin" are not.
    for (const QString &known : documentTypes())
        if (known == extension)
            return true;
    return false;
}

QString safeFileName(const QString &title, const QString &extension, const QString &fallback, int maxLength)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        // Other_Format covers invisible direction marks, which can make a name read as if it had
        // another ending. Tabs and line breaks are control characters and become underscores here,
        // before simplified() could turn them into blanks.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QLatin1Char('/')
            || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            name += QLatin1Char('_');
        else
            name += c;
    }
    name = name.simplified();
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    // A title made from an imported file's name often ends in its extension
    // already: "scan.pdf" is opened as "scan.pdf", not "scan.pdf.pdf".
    if (!suffix.isEmpty() && name.endsWith(suffix, Qt::CaseInsensitive))
        name = name.chopped(suffix.size()).trimmed();
    // Runs after the extension was taken off: the title ".pdf" with extension "pdf" is empty by
    // now and ends as "Document.pdf" with the default fallback.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // With 120 and ".pdf" 116 characters remain for the name. The fallback is neither cleaned nor
    // shortened, so callers pass one that is already a plain name.
    const int room = std::max(1, maxLength - int(suffix.size()));
    if (name.size() > room)
        name = name.left(room).trimmed();
    if (name.isEmpty() || name == QLatin1String(".."))
        name = fallback;
    return name + suffix;
}

std::optional<QString> freshPathInFolder(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".")
        || fileName == QLatin1String(".."))
        return std::nullopt;
    // Empty when the folder does not exist; otherwise links in it are resolved, which the
    // comparison below needs.
    const QString base = QDir(folder).canonicalPath();
    if (base.isEmpty())
        return std::nullopt;
    const QFileInfo info(fileName);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 0; n < 1000; ++n) {
        // For "a.b.pdf" the tries are "a.b.pdf", "a.b 2.pdf", "a.b 3.pdf", up to 1000.
        const QString candidate = base + QLatin1Char('/')
                                  + (n == 0 ? fileName : stem + QStringLiteral(" %1").arg(n + 1) + suffix);
        const QFileInfo there(candidate);
        // exists() follows links and is false for one whose target is gone, so links are asked for
        // separately; such a name counts as taken.
        if (there.exists() || there.isSymLink())
            continue;
        if (QFileInfo(there.absolutePath()).canonicalFilePath() != base)
            return std::nullopt;
        return candidate;
    }
    return std::nullopt;
}

} // namespace tavrel::documents
