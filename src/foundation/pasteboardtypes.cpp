#include "foundation/pasteboardtypes.h"

#include <QMimeDatabase>

namespace tavrel::foundation {

namespace {

// The e-mail message type as the MIME database names it; its alias list
// covers the spellings other databases use.
QMimeType emailMessageType(const QMimeDatabase &db)
{
    QMimeType t = db.mimeTypeForName(QStringLiteral("message/rfc822"));
    if (t.isValid())
        return t;
    // A machine without the shared MIME database still needs a usable type.
    return db.mimeTypeForName(QStringLiteral("application/octet-stream"));
}

QMimeType firstKnown(std::initializer_list<QString> names)
{
    const QMimeDatabase db;
    for (const QString &name : names) {
        const QMimeType t = db.mimeTypeForName(name);
        if (t.isValid())
            return t;
    }
    return emailMessageType(db);
}

} // namespace

QMimeType qzMailEmlxType()
{
    static const QMimeType type = firstKnown({qzMailEmlxIdentifier});
    return type;
}

QMimeType qzMailEmailType()
{
    static const QMimeType type = firstKnown({qzMailEmailIdentifier, QStringLiteral("message/rfc822")});
    return type;
}

} // namespace tavrel::foundation
