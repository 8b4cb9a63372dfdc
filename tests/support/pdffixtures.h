#pragma once

#include "pdf/textlayer.h"

#include <QByteArray>
#include <QRectF>

#include <vector>

// Small PDFs written by hand, so that a test states exactly what the page
// holds: its boxes, its rotation and its content stream (font /F1 is
// Helvetica).
namespace pdftest {

struct PageSpec
{
    QRectF mediaBox{0, 0, 595, 842};
    int rotate = 0;
    QByteArray content;
    bool inheritedBoxes = false; // MediaBox and Rotate on the page tree node
};

QByteArray makePdf(const std::vector<PageSpec> &pages);

// A PDF of the given objects (object 1 first; object 1 must be the catalog).
QByteArray makePdfFromObjects(const std::vector<QByteArray> &objects);
// A stream object with the dictionary entries and data given.
QByteArray stream(const QByteArray &dictEntries, const QByteArray &data);

// A page with one line of Helvetica text at (x, y).
PageSpec textPage(const QByteArray &text, double x = 100, double y = 700, double size = 12);

// One A4 page filled with tiling and shading patterns: coloured and
// uncoloured tiles over rectangles and through text (a clip), one of them
// over a coloured rectangle, so that a drawing which lets the tiles' gaps
// wipe out what lies beneath them shows.
QByteArray patternFillsPdf();
// The same trap one step further in: a page whose own resources hold no
// pattern, with text in a Type 3 font whose glyphs fill a clip with one.
QByteArray type3PatternGlyphsPdf();

// A text layer over a page of width x height holding one word.
tavrel::pdf::TextLayer oneWordLayer(double width, double height, const QString &text, tavrel::pdf::TextLayerBox box);

} // namespace pdftest
