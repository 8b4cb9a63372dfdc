#pragma once

// Internal: archival (PDF/A-2b) output. MuPDF writes no archival files of its
// own; this pass turns a written document into one, or says why it cannot.

#include "pdf/mupdfcontext_p.h"
#include "pdf/pdferror.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrel::pdf::detail {

// The sRGB profile of the output intent, built into the library.
QByteArray srgbProfile();

// The document's text attributes and dates as the archive's metadata packet
// states them; the document information dictionary is rewritten to match.
struct ArchivalInfo
{
    QString title, author, subject, keywords, creator, producer;
    QDateTime created, modified;
};

// The metadata packet (XMP) for the info, claiming PDF/A-2b.
QByteArray archivalXmp(const ArchivalInfo &info);
// "D:YYYYMMDDHHmmSS" with its offset; invalid when the text is none.
QDateTime parsePdfDate(const QString &text);
QString formatPdfDate(const QDateTime &when);

// Rewrites `written` (complete PDF bytes, unused objects already dropped) as
// PDF/A-2b: metadata packet, sRGB output intent, document id, embedded
// standard fonts, no scripts or actions that archives forbid, no
// encryption. Fails with notArchivable for content that cannot be kept in an
// archive without losing it (embedded files, fonts that cannot be embedded,
// multimedia, PostScript).
std::optional<QByteArray> writeArchival(fz_context *ctx, const QByteArray &written, PdfError *error);

} // namespace tavrel::pdf::detail
