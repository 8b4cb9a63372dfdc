#pragma once

#include "recognition/javascriptfeaturesapi.h"
#include "recognition/smartfounddocument.h"

#include "pdf/textlayer.h"

#include <QStringList>

namespace tavrel::pdf {
class SmartPDFDocument;
class SmartPDFPage;
struct PageText;
} // namespace tavrel::pdf

namespace tavrel::recognition {

// Found content from a PDF page's text layer: boxes in points of the
// unrotated media box, origin top left. Problems only mean fewer items.
struct FoundExtraction
{
    static SmartFoundPage extractFoundPage(const tavrel::pdf::SmartPDFPage &page);  // one item per line
    static SmartFoundPage extractFoundWords(const tavrel::pdf::SmartPDFPage &page); // one item per word

    // Author, creator, "pdf", the whole text and the word form of the first
    // maxPages pages; with pageTexts, also the text of every page apart.
    static SmartFoundDocument extractFoundDocument(const tavrel::pdf::SmartPDFDocument &doc, int maxPages,
                                                   QStringList *pageTexts = nullptr);
    static SmartFoundDocument extractFoundDocumentByLines(const tavrel::pdf::SmartPDFDocument &doc);
    // As by lines, but a page's stored found page is taken when it has items.
    static SmartFoundDocument extractFoundDocumentPreferringStoredPages(const tavrel::pdf::SmartPDFDocument &doc);

    static SmartFoundPage fromTextLayer(const tavrel::pdf::TextLayer &layer);

    // Lets the feature interface open imported PDF bytes through this layer.
    // With pageTexts (which must outlive every call of the extractor), each
    // call leaves there the text of every page it read.
    static JavascriptFeaturesAPI::DocumentExtractor documentExtractor(QStringList *pageTexts = nullptr);

private:
    static SmartFoundPage wordsOf(const tavrel::pdf::SmartPDFPage &page, const tavrel::pdf::PageText *known);
};

} // namespace tavrel::recognition
