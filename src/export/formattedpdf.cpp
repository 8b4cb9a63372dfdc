#include "export/formattedpdf.h"

#include "settings/templatetokens.h"

#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace tavrel::exports {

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

bool writeFormattedPdf(const QList<FormattedDocument> &docs, const QSizeF &paper, bool duplex, const QString &path, QString *error,
                       const std::function<bool()> &shouldStop, const std::function<void()> &documentDone)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const double width = paper.width();
    const double height = paper.height();
    // The frame: 2 cm left, 1 cm right, 1.5 cm top and bottom, in points
    // from the top left as the painter counts.
    const QRectF frame(56.7, 42.525, width - 85.05, height - 85.05);
    const QRectF topBand(frame.x(), frame.y() - 20, frame.width(), 20);
    const QRectF bottomBand(frame.x(), frame.bottom() + 4, frame.width(), 20);
    bool ok = true;
    {
        QPdfWriter writer(path);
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
        bool firstPage = true;
        const auto newPage = [&] {
            if (!firstPage && !writer.newPage())
                return false;
            firstPage = false;
            return true;
        };
        for (const FormattedDocument &doc : docs) {
            if (shouldStop && shouldStop()) {
                *error = QStringLiteral("Cancelled");
                ok = false;
                break;
            }
            const std::optional<QByteArray> bytes = doc.bytes ? doc.bytes() : std::nullopt;
            tavrel::pdf::PdfError pdfError;
            const auto pdf = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes, &pdfError) : nullptr;
            if (!pdf) {
                *error = QStringLiteral("%1: %2").arg(doc.name, bytes ? pdfError.message : QStringLiteral("the file could not be read"));
                ok = false;
                break;
            }
            const int pages = pdf->pageCount();
            for (int p = 0; p < pages + (duplex && pages % 2 ? 1 : 0); ++p) {
                if (!newPage()) {
                    *error = QStringLiteral("A new page could not be started");
                    ok = false;
                    break;
                }
                if (p >= pages)
                    continue; // the empty back of an odd document
                if (const auto page = pdf->smartPage(p)) {
                    const QImage image = page->renderImage(200);
                    if (!image.isNull()) {
                        // Turned by its own rotation already; shrunk to fit, never enlarged.
                        const QSizeF size(image.width() * 72.0 / 200, image.height() * 72.0 / 200);
                        const double scale = std::min({1.0, frame.width() / size.width(), frame.height() / size.height()});
                        const QSizeF drawn = size * scale;
                        const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                                            drawn.width(), drawn.height());
                        painter.drawImage(target, image);
                    }
                }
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
                painter.save();
                painter.setClipRect(topBand.united(bottomBand).adjusted(0, 0, 0, 0));
                painter.drawText(topBand, Qt::AlignLeft | Qt::AlignVCenter, doc.stamps[0]);
                painter.drawText(topBand, Qt::AlignRight | Qt::AlignVCenter, doc.stamps[1]);
                painter.drawText(bottomBand, Qt::AlignLeft | Qt::AlignVCenter, doc.stamps[2]);
                painter.drawText(bottomBand, Qt::AlignRight | Qt::AlignVCenter, doc.stamps[3]);
                painter.restore();
            }
            if (!ok)
                break;
            if (documentDone)
                documentDone();
        }
        if (firstPage && ok) {
            // No page at all: the file still has to be a PDF.
            newPage();
        }
        ok = painter.end() && ok;
    }
    if (!ok || QFileInfo(path).size() == 0) {
        QFile::remove(path);
        if (error->isEmpty())
            *error = QStringLiteral("%1 could not be written").arg(path);
        return false;
    }
    return true;
}

} // namespace tavrel::exports
