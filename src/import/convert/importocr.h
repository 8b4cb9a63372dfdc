#pragma once

#include "recognition/smartfounddocument.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tavrel::import {

// Text recognition of an image, or of the pages of a PDF that carry no text
// of their own (at most three of them); the PDF rebuilt with the recognised
// words as the invisible text layer of those pages, or nothing (unknown type,
// undecodable bytes, cancelled, no pages).
struct RecognisedPDF
{
    QByteArray pdf;
    // Every page as the feature script reads it, in page order: recognised
    // pages as recognised, the others from their own text; the word forms of
    // the first wordPages pages and the text of all.
    tavrel::recognition::SmartFoundDocument found;
    int recognisedPages = 0;
    bool keptOwnText = false; // some page kept its own text
};
std::optional<RecognisedPDF> performOCR(const QByteArray &data, const QString &type,
                                        const std::function<bool()> &isCancelled = {}, int wordPages = 3);
// Whether a page's (or a document's) text is text to read rather than the
// stray marks of a scan: more than 8 ASCII letters.
bool carriesOwnText(const QString &text);

} // namespace tavrel::import
