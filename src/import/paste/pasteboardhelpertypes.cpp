#include "import/paste/pasteboardhelper.h"

#include "foundation/pasteboardtypes.h"
#include "foundation/qztypes.h"

#include <QSet>

namespace tavrel::import {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// Identifiers of the platform types whose data here is a standard MIME type.
struct TypeMime
{
    const char *typeId;
    const char *mime;
};
constexpr TypeMime kStandard[] = {
    {"public.file-url", "text/uri-list"},
    {"public.url", "text/uri-list"},
    {"NSFilenamesPboardType", "text/uri-list"},
    {"Apple URL pasteboard type", "text/uri-list"},
    // The file manager's copied files, when it offers no URL list beside.
    {"org.gnome.copied-files", "x-special/gnome-copied-files"},
    {"public.utf8-plain-text", "text/plain"},
    {"com.adobe.pdf", "application/pdf"},
    {"public.png", "image/png"},
    {"public.tiff", "image/tiff"},
    {"public.jpeg", "image/jpeg"},
};

} // namespace

QString PasteboardHelper::mimeTypeFor(const QString &typeId)
{
    for (const TypeMime &row : kStandard)
        if (typeId == QLatin1String(row.typeId))
            return QString::fromLatin1(row.mime);
    // The mail types have MIME names of their own; every other identifier
    // (the own formats, other applications' records, promise markers) has
    // none, and travels under the private "x-" form of its identifier.
    if (typeId == tavrel::foundation::qzMailEmailIdentifier || typeId == tavrel::foundation::qzMailEmlxIdentifier)
        if (const auto mime = tavrel::foundation::qzMIMEForUTI(typeId))
            return *mime;
    return QStringLiteral("application/x-") + typeId;
}

const QStringList &PasteboardHelper::filePromiseTypes()
{
    static const QStringList types{
        QStringLiteral("com.apple.pasteboard.promised-file-url"),
        QStringLiteral("Apple files promise pasteboard type"),
        QStringLiteral("NSPromiseContentsPboardType"),
        QStringLiteral("com.apple.pasteboard.promised-file-content-type"),
    };
    return types;
}

const QStringList &PasteboardHelper::supportedPasteboardTypes()
{
    using namespace tavrel::foundation;
    static const QStringList types{
        qzPasteboardTypeV3,
        qzGrandTotalPasteboardType,
        qzMoneyMoneyPasteboardType,
        QStringLiteral("com.adobe.pdf"),
        QStringLiteral("public.png"),
        QStringLiteral("public.tiff"),
        QStringLiteral("public.url"),
        QStringLiteral("public.file-url"),
        QStringLiteral("public.jpeg"),
        QStringLiteral("NSFilenamesPboardType"),
        QStringLiteral("Apple URL pasteboard type"),
        QStringLiteral("Apple files promise pasteboard type"),
        QStringLiteral("NSPromiseContentsPboardType"),
        QStringLiteral("com.adobe.pdf"),
        qzMailEmailIdentifier,
        qzMailEmlxIdentifier,
        QStringLiteral("public.url"),
        QStringLiteral("com.apple.pasteboard.promised-file-url"),
        QStringLiteral("com.apple.pasteboard.promised-file-content-type"),
    };
    return types;
}

bool PasteboardHelper::containsSupportedType(const QMimeData &data)
{
    static const QSet<QString> mimes = [] {
        QSet<QString> set;
        for (const QString &type : supportedPasteboardTypes())
            set.insert(mimeTypeFor(type));
        // This desktop's file managers may offer their copied files only so.
        set.insert(mimeTypeFor(QStringLiteral("org.gnome.copied-files")));
        return set;
    }();
    const QStringList formats = data.formats();
    for (const QString &format : formats)
        if (mimes.contains(format))
            return true;
    return false;
}

} // namespace tavrel::import
