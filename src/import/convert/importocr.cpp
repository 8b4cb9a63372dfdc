#include "import/convert/importocr.h"
#include "import/operation/importtypes.h"

#include "foundation/log.h"
#include "pdf/smartimage.h"
#include "pdf/smartimageoptimizer.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpage.h"
#include "pdf/smartpdfpagemeta.h"
#include "pdf/pagetext.h"
#include "pdf/textlayer.h"
#include "recognition/foundextraction.h"
#include "recognition/qzvisionocr.h"
#include "recognition/smartfounddocument.h"

#include <QImage>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// The words in reading order as text: a new line where a word starts below
// the middle of the one before.
QString textOf(const tavrel::recognition::SmartFoundPage &page)
{
    QString text;
    std::optional<double> lastMiddle;
    for (const auto &item : page.items.value_or(std::vector<tavrel::recognition::SmartFoundItem>{})) {
        if (!item.text || item.text->isEmpty())
            continue;
        const double top = item.box && item.box->y ? *item.box->y : 0;
        const double middle = top + (item.box && item.box->h ? *item.box->h / 2 : 0);
        if (!text.isEmpty())
            text += lastMiddle && top > *lastMiddle ? QLatin1Char('\n') : QLatin1Char(' ');
        text += *item.text;
        lastMiddle = middle;
    }
    return text;
}

bool carriesOwnText(const QString &text)
{
    int letters = 0;
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            if (++letters > 8)
                return true;
    return false;
}

std::optional<RecognisedPDF> performOCR(const QByteArray &data, const QString &type, const std::function<bool()> &isCancelled,
                                        int wordPages)
{
    // Taken at the first page to recognise and held through the last one:
    // a page's drawing counts against the readings at once as much as the
    // reading. The drawing for recognition takes what it decoded out of
    // MuPDF's store with it, so the writing of the document after the
    // readings holds no slot.
    std::optional<tavrel::recognition::qzVisionOCR::Turn> turn;
    RecognisedPDF result;
    result.found.source = QStringLiteral("pdf");
    result.found.pages = std::vector<tavrel::recognition::SmartFoundPage>{};
    QStringList texts;
    tavrel::pdf::SmartPDFDocumentManagerGeneric manager;
    // A picture is read as it came, with its own resolution: a camera
    // picture (none, or a screen's) is read as one block of text.
    std::optional<QImage> picture;
    const bool fromPDF = importtypes::conforms(type, importtypes::pdf);
    if (fromPDF) {
        if (!manager.load(data))
            return std::nullopt;
    } else if (importtypes::conforms(type, importtypes::image)) {
        const tavrel::pdf::SmartImage image = tavrel::pdf::SmartImage::fromData(data);
        if (!image.hasRepresentation())
            return std::nullopt;
        picture = image.bitmap();
        manager.insert(image, -1, tavrel::pdf::SmartPDFPageMeta());
    } else {
        return std::nullopt;
    }
    const std::vector<tavrel::pdf::SmartPDFPageMeta> metas = manager.pagesMeta();
    if (metas.empty())
        return std::nullopt;
    int handled = 0;
    int index = -1;
    // The word forms of the pages kept with their own text are read only
    // once some page was recognised: a PDF whose pages all carry text comes
    // back unread.
    struct Slot
    {
        std::shared_ptr<tavrel::pdf::SmartPDFPage> kept;
        std::optional<tavrel::recognition::SmartFoundPage> recognised;
    };
    std::vector<Slot> read;
    for (const tavrel::pdf::SmartPDFPageMeta &snapshot : metas) {
        ++index;
        if (isCancelled && isCancelled())
            return std::nullopt;
        auto meta = manager.meta(snapshot.id);
        if (!meta)
            continue;
        // A page judged on its own: a text page stays as it is, so a text
        // invoice followed by scanned pages keeps its text and gets the
        // scans read.
        if (meta->originalPage && !meta->originalImage) {
            const tavrel::pdf::PageText own = meta->originalPage->text();
            if (carriesOwnText(own.text)) {
                result.keptOwnText = true;
                texts << own.text;
                if (index < wordPages)
                    read.push_back({meta->originalPage, std::nullopt});
                continue;
            }
        }
        if (handled >= maxRecognisedPages)
            continue;
        ++handled;
        if (!turn) {
            turn.emplace();
            // A slot may have been waited for while the import was cancelled.
            if (isCancelled && isCancelled())
                return std::nullopt;
        }
        std::optional<QImage> bitmap = picture;
        picture.reset();
        // An upright PDF page is rendered once at scanner resolution, the
        // form the recognition is tuned on.
        if (!bitmap && meta->originalPage && meta->rotation == 0 && !meta->originalImage) {
            QImage rendered = meta->originalPage->renderGreyImage(300);
            if (!rendered.isNull())
                bitmap = std::move(rendered);
        }
        if (!bitmap) {
            const auto image = tavrel::pdf::SmartImageOptimizer::smartOCRImage(*meta);
            if (!image)
                continue;
            bitmap = image->bitmapWithResolution();
        }
        std::optional<tavrel::recognition::SmartFoundPage> found;
        tavrel::recognition::qzVisionOCR::perform(
            *std::exchange(bitmap, std::nullopt),
            [&](const std::optional<tavrel::recognition::SmartFoundPage> &page, const std::optional<tavrel::recognition::OcrError> &) {
                found = page;
            });
        meta->foundPage = found ? std::optional<tavrel::pdf::TextLayer>(toTextLayer(*found)) : std::nullopt;
        if (found) {
            texts << textOf(*found);
            read.push_back({nullptr, found});
        }
        meta->textRotation = meta->rotation + meta->originalPageRotation;
        manager.rebuildPage(*meta, true);
        ++result.recognisedPages;
    }
    turn.reset();
    QZ_LOG_DEBUG(QStringLiteral("#import recognised %1 of %2 pages").arg(result.recognisedPages).arg(metas.size()));
    // Nothing was read: the caller keeps the PDF as it came.
    if (fromPDF && result.recognisedPages == 0)
        return result;
    for (const Slot &slot : read)
        result.found.pages->push_back(slot.kept ? tavrel::recognition::FoundExtraction::extractFoundWords(*slot.kept)
                                                : *slot.recognised);
    const auto pdf = manager.documentData();
    if (!pdf || pdf->isEmpty())
        return std::nullopt;
    result.pdf = *pdf;
    result.found.text = texts.join(QStringLiteral("\n\f"));
    return result;
}

} // namespace tavrel::import
