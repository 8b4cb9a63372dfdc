/*
 * Turns documents into one PDF in which each page sits inside a drawn frame with four short texts
 * around it. The texts come from the settings' templates, filled in per document by
 * formattedStamps(). writeFormattedPdf() then works in three passes: it parses every source
 * document, draws all frames and texts into a PDF in memory, and places the source pages beneath
 * them. The passes share the page counts taken in the first one, so drawing and placing must step
 * through the pages in the same way.
 */
#include "export/formattedpdf.h"

#include "settings/templatetokens.h"

#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/pageplacement.h"
#include "pdf/smartpdfpage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <vector>

namespace tavrel::exports {

// The order is top left, top right, bottom left, bottom right, and the writer relies on these
// indexes. All four stay empty when the document has no context or the context has no settings; a
// template that is empty or yields no value leaves just its own text empty.
std::array<QString, 4> formattedStamps(const tavrel::model::DocumentSchema &doc)
{
    std::array<QString, 4> stamps;
    tavrel::model::ManagedObjectContext *moc = doc.managedObjectContext();
    const tavrel::model::SettingsSchema *settings = moc ? tavrel::model::qzSettingsSingleton(moc) : nullptr;
    if (!settings)
        return stamps;
    const QString stored[4] = {settings->sTemplatePDFTopLeft(), settings->sTemplatePDFTopRight(), settings->sTemplatePDFBottomLeft(),
                               settings->sTemplatePDFBottomRight()};
    const tavrel::settings::DocumentTokenSubject subject(doc);
    for (int i = 0; i < 4; ++i)
        if (!stored[i].isEmpty())
            stamps[size_t(i)] = tavrel::settings::qzStringForObject(subject, stored[i]).value_or(QString());
    return stamps;
}

namespace {

struct ReadDocument
{
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf;
    int pages = 0;
    // Page numbers in the output advance by this count, not by pages.
    int outputPages = 0; // with the empty back of an odd document in duplex
};

} // namespace

// Returns false with a message in error on failure or cancellation. Both callbacks may be empty.
// documentDone runs once per document in the placing pass, so no progress is reported while the
// documents are read and the frames drawn.
bool writeFormattedPdf(const QList<FormattedDocument> &docs, const QSizeF &paper, bool duplex, const QString &path, QString *error,
                       const std::function<bool()> &shouldStop, const std::function<void()> &documentDone)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const auto stopped = [&] {
        if (!shouldStop || !shouldStop())
            return false;
        *error = QStringLiteral("Cancelled");
        return true;
    };
    const double width = paper.width();
    const double height = paper.height();
    // The frame: 2 cm left, 1 cm right, 1.5 cm top and bottom, in points
    // from the top left as the painter counts.
    const QRectF frame(56.7, 42.525, width - 85.05, height - 85.05);
    // The texts sit outside the frame: on a page 842 points high the frame runs from 42.525 to
    // 799.475, the upper band from 22.525 to 42.525 and the lower one from 803.475 to 823.475.
    const QRectF topBand(frame.x(), frame.y() - 20, frame.width(), 20);
    const QRectF bottomBand(frame.x(), frame.bottom() + 4, frame.width(), 20);

    // Every document is read first: the frames and stamps are drawn on
    // pages of their own, and the documents' pages are placed beneath them
    // afterwards as they are, so their text stays text.
    std::vector<ReadDocument> read;
    for (const FormattedDocument &doc : docs) {
        if (stopped())
            return false;
        const std::optional<QByteArray> bytes = doc.bytes ? doc.bytes() : std::nullopt;
        tavrel::pdf::PdfError pdfError;
        auto pdf = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes, &pdfError) : nullptr;
        // One unreadable document ends the whole export before anything is written to path.
        if (!pdf) {
            *error = QStringLiteral("%1: %2").arg(doc.name, bytes ? pdfError.message : QStringLiteral("the file could not be read"));
            return false;
        }
        const int pages = pdf->pageCount();
        // In duplex 3 pages take up 4 and 4 stay 4, so the next document starts on a front side.
        read.push_back({std::move(pdf), pages, pages + (duplex && pages % 2 ? 1 : 0)});
    }

    QByteArray framed;
    {
        QBuffer buffer(&framed);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the frame's numbers apply
        // unchanged; the zero margins below put the origin at the page's corner.
        writer.setResolution(72);
        writer.setTitle(QStringLiteral("Tavrel"));
        writer.setCreator(QStringLiteral("Tavrel"));
        writer.setPageLayout(QPageLayout(QPageSize(paper, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            *error = QStringLiteral("%1 could not be written").arg(path);
            return false;
        }
        QFont font(QStringLiteral("Helvetica"), 10);
        // begin() has already opened the first page. Calling newPage() for it too would shift
        // every frame against the page placed later.
        bool firstPage = true;
        bool ok = true;
        for (qsizetype d = 0; d < docs.size() && ok; ++d) {
            for (int p = 0; p < read[size_t(d)].outputPages && ok; ++p) {
                if (!firstPage && !writer.newPage()) {
                    *error = QStringLiteral("A new page could not be started");
                    ok = false;
                    break;
                }
                firstPage = false;
                if (p >= read[size_t(d)].pages)
                    continue; // the empty back of an odd document
                painter.save();
                QPen pen(QColor::fromRgbF(0.298, 0.298, 0.298, 1.0), 1.0);
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(frame);
                painter.restore();
                painter.setFont(font);
                painter.setPen(Qt::black);
                // One line each; a longer text is cut at the band's edge.
                const std::array<QString, 4> &stamps = docs[d].stamps;
                painter.save();
                // united() gives the rectangle around both bands, so the clip holds the texts to
                // the frame's width. The restore() below lifts it again, since the next frame's
                // line reaches half a point beyond those sides.
                painter.setClipRect(topBand.united(bottomBand));
                painter.drawText(topBand, Qt::AlignLeft | Qt::AlignVCenter, stamps[0]);
                painter.drawText(topBand, Qt::AlignRight | Qt::AlignVCenter, stamps[1]);
                painter.drawText(bottomBand, Qt::AlignLeft | Qt::AlignVCenter, stamps[2]);
                painter.drawText(bottomBand, Qt::AlignRight | Qt::AlignVCenter, stamps[3]);
                painter.restore();
            }
        }
        // With no page at all the writer still leaves one empty page: the
        // file has to be a PDF.
        if (!painter.end() || !ok) {
            // Keeps the more exact message of a failed newPage().
            if (error->isEmpty())
                *error = QStringLiteral("%1 could not be written").arg(path);
            return false;
        }
    }

    tavrel::pdf::PdfError pdfError;
    const auto output = tavrel::pdf::SmartPDFDocument::fromData(framed, &pdfError);
    if (!output) {
        *error = QStringLiteral("%1 could not be written: %2").arg(path, pdfError.message);
        return false;
    }
    // Index of the current document's first output page. In duplex, documents of 3 and 2 pages go
    // to 0 to 2 and 4 to 5, and page 3 stays blank.
    int outputPage = 0;
    for (qsizetype d = 0; d < docs.size(); ++d) {
        if (stopped())
            return false;
        const ReadDocument &doc = read[size_t(d)];
        for (int p = 0; p < doc.pages; ++p) {
            // A page that cannot be had stays empty inside its frame.
            if (const auto page = doc.pdf->smartPage(p))
                tavrel::pdf::placePageBeneath(*output, outputPage + p, *page, frame, &pdfError);
        }
        outputPage += doc.outputPages;
        // Drops the parsed source once its pages are placed, so the sources aren't all held until
        // the file is written.
        read[size_t(d)].pdf.reset();
        if (documentDone)
            documentDone();
    }
    if (!output->writeToFile(path, &pdfError)) {
        // A failed write must not leave a partial file at path.
        QFile::remove(path);
        *error = QStringLiteral("%1 could not be written: %2").arg(path, pdfError.message);
        return false;
    }
    return true;
}

} // namespace tavrel::exports
