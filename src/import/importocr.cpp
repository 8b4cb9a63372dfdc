/*
 * Recognises the text on the leading pages of a PDF or a picture and returns the document's bytes
 * with the found words as a text layer. A picture is first put into an empty document as its
 * single page, so both kinds run through the same page loop. Each recognised page goes through
 * toTextLayer and is then rebuilt in the manager. An unusable input and a cancellation both give
 * an empty result, so processImageContent calls checkCancelled to tell them apart.
 */
#include "import/importoperation_p.h"

#include "foundation/log.h"
#include "pdf/smartimage.h"
#include "pdf/smartimageoptimizer.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpagemeta.h"
#include "pdf/textlayer.h"
#include "recognition/qzvisionocr.h"
#include "recognition/smartfounddocument.h"

namespace tavrel::import {

namespace {

constexpr int maxRecognisedPages = 3;

// The recognised words as the page's invisible text layer: boxes stay in
// pixels of the recognised image, which the layer maps onto the page box.
tavrel::pdf::TextLayer toTextLayer(const tavrel::recognition::SmartFoundPage &page)
{
    tavrel::pdf::TextLayer layer;
    if (page.size) {
        layer.width = page.size->w;
        layer.height = page.size->h;
    }
    layer.dpi = page.dpi;
    if (page.items) {
        // Items that are absent stay absent; a page with an item list that is empty gets an empty
        // list instead.
        layer.items = std::vector<tavrel::pdf::TextLayerItem>{};
        layer.items->reserve(page.items->size());
        for (const auto &item : *page.items) {
            tavrel::pdf::TextLayerItem out;
            out.text = item.text;
            out.cf = item.cf;
            if (item.box)
                out.box = tavrel::pdf::TextLayerBox{item.box->x, item.box->y, item.box->w, item.box->h};
            layer.items->push_back(std::move(out));
        }
    }
    return layer;
}

} // namespace

std::optional<QByteArray> performOCR(const QByteArray &data, const QString &type, const std::function<bool()> &isCancelled)
{
    tavrel::pdf::SmartPDFDocumentManagerGeneric manager;
    if (importtypes::conforms(type, importtypes::pdf)) {
        if (!manager.load(data))
            return std::nullopt;
    } else if (importtypes::conforms(type, importtypes::image)) {
        const tavrel::pdf::SmartImage image = tavrel::pdf::SmartImage::fromData(data);
        if (!image.hasRepresentation())
            return std::nullopt;
        manager.insert(image, -1, tavrel::pdf::SmartPDFPageMeta());
    } else {
        return std::nullopt;
    }
    const std::vector<tavrel::pdf::SmartPDFPageMeta> metas = manager.pagesMeta();
    if (metas.empty())
        return std::nullopt;
    int handled = 0;
    for (const tavrel::pdf::SmartPDFPageMeta &snapshot : metas) {
        if (isCancelled && isCancelled())
            return std::nullopt;
        if (handled >= maxRecognisedPages)
            break;
        // The loop runs over a snapshot, so the page is fetched again by its id before it is
        // changed; one that is gone is skipped and not counted.
        auto meta = manager.meta(snapshot.id);
        if (!meta)
            continue;
        // Counted before the image is made, so a page without one still uses up a turn: of five
        // pages with no image for the second, pages 1 and 3 are recognised and 4 and 5 stay as
        // they are.
        ++handled;
        const auto image = tavrel::pdf::SmartImageOptimizer::smartOCRImage(*meta);
        if (!image)
            continue;
        std::optional<tavrel::recognition::SmartFoundPage> found;
        tavrel::recognition::qzVisionOCR::perform(
            image->bitmapWithResolution(),
            [&](const std::optional<tavrel::recognition::SmartFoundPage> &page, const std::optional<tavrel::recognition::OcrError> &) {
                // The value is read right after perform, so this relies on the callback having run
                // by then.
                found = page;
            });
        // Without a result the page's earlier layer is cleared, not kept.
        meta->foundPage = found ? std::optional<tavrel::pdf::TextLayer>(toTextLayer(*found)) : std::nullopt;
        meta->textRotation = meta->rotation + meta->originalPageRotation;
        manager.rebuildPage(*meta, true);
    }
    QZ_LOG_DEBUG(QStringLiteral("#import recognised %1 of %2 pages").arg(handled).arg(metas.size()));
    return manager.documentData();
}

} // namespace tavrel::import
