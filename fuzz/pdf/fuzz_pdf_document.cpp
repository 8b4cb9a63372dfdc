// Arbitrary bytes as a PDF from outside: open, render, read the text and the
// images, add a text layer and write it, and read the written bytes again.
// Any crash, hang or sanitizer report is a fault of the PDF layer.
#include "pdf/embeddedimage.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto doc = tavrel::pdf::SmartPDFDocument::fromData(bytes);
    if (!doc)
        return 0;
    const int pages = std::min(doc->pageCount(), 3);
    for (int i = 0; i < pages; ++i) {
        auto page = doc->smartPage(i);
        // A low resolution keeps each run short; sizes are capped anyway.
        page->renderImage(12);
        const tavrel::pdf::PageText text = page->text();
        tavrel::pdf::extractImages(*page, [](const tavrel::pdf::EmbeddedImage &, const QString &) {});
        tavrel::pdf::TextLayer layer;
        layer.width = 100;
        layer.height = 100;
        layer.items.emplace();
        for (const auto &w : text.words) {
            tavrel::pdf::TextLayerItem item;
            item.text = w.text;
            item.box = tavrel::pdf::TextLayerBox{w.bounds.x(), w.bounds.y(), w.bounds.width(), w.bounds.height()};
            layer.items->push_back(item);
            if (layer.items->size() > 50)
                break;
        }
        page->setFoundPage(layer);
        page->setTextRotation(90);
        page->setWatermarkText(QStringLiteral("Copy"));
    }
    if (doc->pageCount() > 1)
        doc->exchangePages(0, doc->pageCount() - 1);
    if (const auto written = doc->dataRepresentation()) {
        if (auto again = tavrel::pdf::SmartPDFDocument::fromData(*written))
            if (auto first = again->smartPage(0))
                first->text();
    }
    return 0;
}
