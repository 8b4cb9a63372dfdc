/*
 * Collects the pages of all sources, in list order, in one new in-memory PDF and writes that to
 * the path as the last step. A source that fails, or a stop, therefore ends the join before
 * anything has reached the disk. Each source's reader runs only when its turn comes, just before
 * its pages are added.
 */
#include "export/pdfjoin.h"

#include "export/exportrun.h"

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QFile>

namespace tavrel::exports {

bool joinPdfs(const QList<PdfSource> &sources, const QString &path, QString *error, const std::function<bool()> &shouldStop,
              const std::function<void()> &sourceDone, bool duplex)
{
    QString ignored;
    if (!error)
        error = &ignored;
    tavrel::pdf::PdfError pdfError;
    const auto joined = tavrel::pdf::SmartPDFDocument::create(&pdfError);
    if (!joined) {
        *error = pdfError.message;
        return false;
    }
    for (const PdfSource &source : sources) {
        // The stop is asked before each source, not between pages: a source once begun is
        // finished, and after the last one the file is written without asking again.
        if (shouldStop && shouldStop()) {
            *error = QStringLiteral("Cancelled");
            return false;
        }
        const std::optional<QByteArray> bytes = source.bytes ? source.bytes() : std::nullopt;
        const auto document = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes, &pdfError) : nullptr;
        if (!document) {
            *error = QStringLiteral("%1: %2").arg(source.name, bytes ? pdfError.message : QStringLiteral("the file could not be read"));
            return false;
        }
        // Moving a page takes it out of its document; count first.
        const int pages = document->pageCount();
        for (const auto &page : document->smartPages())
            if (!joined->insertPage(page, joined->pageCount(), &pdfError)) {
                *error = QStringLiteral("%1: %2").arg(source.name, pdfError.message);
                return false;
            }
        // Three pages get a fourth, blank one, so the next source begins on page 5, a front side.
        if (duplex && pages % 2) {
            // Loaded anew each time, because inserting the page takes it out of the document it
            // came from.
            const auto blank = tavrel::pdf::SmartPDFDocument::fromData(placeholderPdf(), &pdfError);
            const auto page = blank ? blank->smartPage(0) : nullptr;
            if (!page || !joined->insertPage(page, joined->pageCount(), &pdfError)) {
                *error = QStringLiteral("%1: %2").arg(source.name, pdfError.message);
                return false;
            }
        }
        if (sourceDone)
            sourceDone();
    }
    if (!joined->writeToFile(path, &pdfError)) {
        QFile::remove(path);
        *error = pdfError.message.isEmpty() ? QStringLiteral("%1 could not be written").arg(path) : pdfError.message;
        return false;
    }
    return true;
}

} // namespace tavrel::exports
