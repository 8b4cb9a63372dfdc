/*
 * Renders a PDF's pages one at a time to images and paints each onto its own sheet, with one
 * painter spanning the whole job.
 */
#include "pdf/pdfprinting.h"

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tavrel::pdf {

bool drawPdfPages(QPagedPaintDevice &device, const QByteArray &pdf, int maxDpi)
{
    const std::shared_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(pdf);
    QPainter painter;
    if (!document || !painter.begin(&device))
        return false;
    const int dpi = std::min(maxDpi, device.logicalDpiX());
    for (int i = 0; i < document->pageCount(); ++i) {
        if (i > 0)
            device.newPage();
        const QImage image = document->smartPage(i)->renderImage(dpi);
        const QRect room = painter.viewport();
        const QSize size = image.size().scaled(room.size(), Qt::KeepAspectRatio);
        // The window maps image pixels onto the fitted viewport, so the image drawn at 0, 0 fills
        // it. Both are reset after drawing because the next page reads its room from the viewport.
        painter.setViewport(room.x(), room.y(), size.width(), size.height());
        painter.setWindow(image.rect());
        painter.drawImage(0, 0, image);
        painter.setViewport(room);
        painter.setWindow(room);
    }
    return painter.end();
}

} // namespace tavrel::pdf
