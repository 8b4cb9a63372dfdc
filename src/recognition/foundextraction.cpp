/*
 * Turns the text of PDF pages into found content, as one item per line or one per word, each with
 * a box measured from the top left. The document methods start from documentShell and add one page
 * after another, using extractFoundPage for lines, wordsOf for words, or fromTextLayer for a page
 * that already carries stored items. Text without a usable box is left out of the items but stays
 * in the document's whole text. documentExtractor wraps the word form as a callback that works on
 * raw PDF bytes.
 */
#include "recognition/foundextraction.h"

#include "recognition/javascriptfeaturesapi.h"

#include "foundation/log.h"

#include "pdf/pagetext.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace tavrel::recognition {

namespace {

// Compiled once on first use and shared by later calls.
const QRegularExpression &wordPattern()
{
    static const QRegularExpression re(QStringLiteral("\\S+"));
    return re;
}

struct WordRange
{
    // Both count UTF-16 units, as QString does, so they can go straight into mid() and
    // boundsForRange().
    qsizetype start;
    qsizetype length;
};

// The matches of wordPattern() in the text. The pattern's \S is all but
// the six ASCII white spaces (no Unicode properties), so on text without
// surrogates the runs are found by a plain walk instead of a match object
// and a copy each; text with surrogates (which may be no valid UTF-16 for
// the expression) goes through the expression.
std::vector<WordRange> wordRanges(const QString &text)
{
    std::vector<WordRange> ranges;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    const auto isSurrogate = [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; };
    if (std::any_of(units, units + size, isSurrogate)) {
        auto it = wordPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            ranges.push_back({m.capturedStart(), m.capturedLength()});
        }
        return ranges;
    }
    // Tab to carriage return covers five characters, and the space is the sixth. The text "ab  c"
    // gives the ranges (0, 2) and (4, 1).
    const auto isSpace = [](char16_t u) { return u == u' ' || (u >= u'\t' && u <= u'\r'); };
    qsizetype i = 0;
    while (i < size) {
        while (i < size && isSpace(units[i]))
            ++i;
        if (i == size)
            break;
        const qsizetype start = i;
        while (i < size && !isSpace(units[i]))
            ++i;
        ranges.push_back({start, i - start});
    }
    return ranges;
}

// Rejects boxes without area and those with an infinite or NaN value, which the subtraction in
// convert() would carry into the result.
bool usable(const QRectF &r)
{
    return !r.isNull() && r.width() != 0 && r.height() != 0 && std::isfinite(r.x()) && std::isfinite(r.y()) &&
           std::isfinite(r.width()) && std::isfinite(r.height());
}

// Page space (origin lower left, y up) to found-content space (origin top
// left, y down). The media box origin is deliberately not subtracted.
SmartFoundBox convert(const QRectF &r, double pageHeight)
{
    SmartFoundBox b;
    b.x = r.x();
    // The top edge measured from above: on a page 842 high, a box at y 700 with height 12 gets 842
    // - 700 - 12 = 130.
    b.y = pageHeight - r.y() - r.height();
    b.w = r.width();
    b.h = r.height();
    return b;
}

SmartFoundPage emptyPage(const QRectF &media)
{
    SmartFoundPage p;
    p.size = SmartFoundSize(media.size());
    // An empty list rather than an absent one: the callers push into items without testing it, and
    // a page without text still reports that it was read.
    p.items = std::vector<SmartFoundItem>{};
    return p;
}

SmartFoundDocument documentShell(const tavrel::pdf::SmartPDFDocument &doc)
{
    SmartFoundDocument out;
    out.author = doc.author();
    out.creator = doc.creator();
    out.source = QStringLiteral("pdf");
    // Has to be set here, because the document methods dereference pages when they append.
    out.pages = std::vector<SmartFoundPage>{};
    return out;
}

} // namespace

SmartFoundPage FoundExtraction::extractFoundPage(const tavrel::pdf::SmartPDFPage &page)
{
    const QRectF media = page.boundsForBox(tavrel::pdf::PdfDisplayBox::media);
    SmartFoundPage out = emptyPage(media);
    // Without a page area there is no height to flip the boxes against, so the page goes out with
    // its size and no items.
    if (media.isEmpty())
        return out;
    const tavrel::pdf::PageText text = page.text();
    const bool debug = tavrel::foundation::qzIsDebug();
    if (text.lines.empty() && text.text.isEmpty()) {
        if (debug)
            QZ_LOG_WARNING(QStringLiteral("#pdf extractFoundPage: selection(for: pageBox) returned nil - this may indicate PDF compatibility issues on ") +
                           QSysInfo::prettyProductName());
        return out;
    }
    out.items->reserve(text.lines.size());
    for (const tavrel::pdf::TextLine &line : text.lines) {
        const QString trimmed = line.text.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!usable(line.bounds)) {
            if (debug)
                QZ_LOG_WARNING(QStringLiteral("#pdf extractFoundPage: Invalid bounds for text '%1' - skipping").arg(trimmed));
            continue;
        }
        out.items->push_back(SmartFoundItem(trimmed, convert(line.bounds, media.height())));
    }
    if (debug && out.items->empty())
        QZ_LOG_WARNING(QStringLiteral("#pdf extractFoundPage: No words extracted - page may be image-based or have encoding issues"));
    return out;
}

SmartFoundPage FoundExtraction::extractFoundWords(const tavrel::pdf::SmartPDFPage &page)
{
    return wordsOf(page, nullptr);
}

// The page's text is read once per page where a caller needs it twice.
SmartFoundPage FoundExtraction::wordsOf(const tavrel::pdf::SmartPDFPage &page, const tavrel::pdf::PageText *known)
{
    // The same media box supplies the page size and the height for the flip, so items and size
    // share one coordinate space.
    const QRectF media = page.boundsForBox(tavrel::pdf::PdfDisplayBox::media);
    SmartFoundPage out = emptyPage(media);
    if (media.isEmpty())
        return out;
    std::optional<tavrel::pdf::PageText> read;
    // Reads the text only when the caller has none at hand; read lives to the end of the method,
    // as the reference below may point into it.
    if (!known)
        read = page.text();
    const tavrel::pdf::PageText &text = known ? *known : *read;
    if (text.text.isEmpty())
        return out;
    const std::vector<WordRange> matches = wordRanges(text.text);
    if (tavrel::foundation::qzIsDebug())
        QZ_LOG_DEBUG(QStringLiteral("#pdf extractFoundWords: Found %1 word matches in %2 characters").arg(matches.size()).arg(text.text.size()));
    out.items->reserve(matches.size());
    for (const WordRange &m : matches) {
        const QString word = text.text.mid(m.start, m.length);
        // trimmed() also strips Unicode spaces, which the word pattern takes for word characters,
        // so a run of nothing but no-break spaces is dropped here.
        if (word.trimmed().isEmpty())
            continue;
        const QRectF r = text.boundsForRange(int(m.start), int(m.length));
        if (!usable(r))
            continue;
        out.items->push_back(SmartFoundItem(word, convert(r, media.height())));
    }
    QZ_LOG_DEBUG(QStringLiteral("#pdf extractFoundWords: Extracted %1 words from page").arg(out.items->size()));
    return out;
}

// Reads the text of every page, but builds word items only for the first maxPages. With 5 pages
// and maxPages 2, text covers all 5 and pages holds 2.
SmartFoundDocument FoundExtraction::extractFoundDocument(const tavrel::pdf::SmartPDFDocument &doc, int maxPages,
                                                         QStringList *pageTexts)
{
    SmartFoundDocument out = documentShell(doc);
    const auto pages = doc.smartPages();
    // A negative maxPages counts as 0; the clamp comes before the cast, which would otherwise turn
    // it into a huge unsigned number.
    const std::size_t n = std::min(pages.size(), std::size_t(std::max(0, maxPages)));
    // The whole text as the document gives it (pages joined by a line
    // break), from the same reading of each page as its words.
    QStringList parts;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const tavrel::pdf::PageText text = pages[i]->text();
        parts << text.text;
        // Passing the text along spares wordsOf a second reading of the page.
        if (i < n)
            out.pages->push_back(wordsOf(*pages[i], &text));
    }
    const QString whole = parts.join(QLatin1Char('\n'));
    // One entry per page, empty ones included, so an index in the list is the index of the page.
    if (pageTexts)
        *pageTexts = parts;
    if (!whole.isNull())
        out.text = whole;
    return out;
}

SmartFoundDocument FoundExtraction::extractFoundDocumentByLines(const tavrel::pdf::SmartPDFDocument &doc)
{
    SmartFoundDocument out = documentShell(doc);
    for (const auto &page : doc.smartPages())
        out.pages->push_back(extractFoundPage(*page));
    return out;
}

// The choice is made page by page, so one document can mix stored items with freshly read lines.
SmartFoundDocument FoundExtraction::extractFoundDocumentPreferringStoredPages(const tavrel::pdf::SmartPDFDocument &doc)
{
    SmartFoundDocument out = documentShell(doc);
    for (const auto &page : doc.smartPages()) {
        const auto &stored = page->foundPage();
        // A stored page with an empty list counts as none, and its text is read from the PDF
        // instead.
        if (stored && stored->items && !stored->items->empty())
            out.pages->push_back(fromTextLayer(*stored));
        else
            out.pages->push_back(extractFoundPage(*page));
    }
    return out;
}

// Copies field by field and keeps absent values absent. Boxes are not flipped, since the text
// layer already measures from the top left.
SmartFoundPage FoundExtraction::fromTextLayer(const tavrel::pdf::TextLayer &layer)
{
    SmartFoundPage p;
    // One known side is enough for a size; the other side then stays absent within it.
    if (layer.width || layer.height) {
        SmartFoundSize s;
        s.w = layer.width;
        s.h = layer.height;
        p.size = s;
    }
    p.dpi = layer.dpi;
    // A layer without a list gives a page without one, while an empty list stays an empty list.
    if (layer.items) {
        p.items = std::vector<SmartFoundItem>{};
        for (const tavrel::pdf::TextLayerItem &i : *layer.items) {
            SmartFoundItem item;
            item.text = i.text;
            item.cf = i.cf;
            if (i.box) {
                SmartFoundBox b;
                b.x = i.box->x;
                b.y = i.box->y;
                b.w = i.box->w;
                b.h = i.box->h;
                item.box = b;
            }
            p.items->push_back(item);
        }
    }
    return p;
}

// The returned function keeps the bare pointer, not a copy of the list, so the texts land in the
// caller's own object.
JavascriptFeaturesAPI::DocumentExtractor FoundExtraction::documentExtractor(QStringList *pageTexts)
{
    return [pageTexts](const QByteArray &data, int maxPages) -> std::optional<SmartFoundDocument> {
        // Emptied before the read, so that bytes which cannot be opened do not leave the texts of
        // an earlier document behind.
        if (pageTexts)
            pageTexts->clear();
        // Imports read their files on several threads at once.
        std::optional<SmartFoundDocument> found;
        // The document is used only inside the callback, and the result is carried out in found.
        // If the callback is not run, found stays empty and the caller gets no document.
        tavrel::pdf::SmartPDFDocument::readAlone(data, [&](const tavrel::pdf::SmartPDFDocument &doc) {
            found = extractFoundDocument(doc, maxPages, pageTexts);
        });
        return found;
    };
}

} // namespace tavrel::recognition
