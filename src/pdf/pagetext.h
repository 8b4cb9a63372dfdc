#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace tavrel::pdf {

// Rectangles of page text are in PDF user space of the unrotated page: the
// same space as the page's media box, origin at the lower left, y growing
// upwards. QRectF::x()/y() is the lower-left corner, width/height positive.

struct TextLine
{
    QString text;        // the line's characters as laid out, untrimmed
    QRectF bounds;       // union of the line's character boxes
    int start = 0;       // first UTF-16 unit of the line in PageText::text
    int length = 0;      // UTF-16 units
    double fontSize = 0; // of the line's first character, in points
    QString fontName;    // of the line's first character
};

struct TextWord
{
    QString text;        // a maximal run of non-space characters
    QRectF bounds;
    int start = 0;
    int length = 0;
    double fontSize = 0;
};

// A page's text with geometry: the text in reading order as MuPDF lays it
// out (lines joined by '\n', blocks separated by an empty line), with one box
// per UTF-16 unit so that any range of the text has a rectangle.
struct PageText
{
    QRectF mediaBox;             // the page's media box
    int rotation = 0;            // the page's /Rotate, normalised to 0, 90, 180 or 270
    QString text;
    std::vector<QRectF> unitBoxes; // one per UTF-16 unit of text; null for inserted separators
    std::vector<TextLine> lines;
    std::vector<TextWord> words;   // split at white space and at line ends

    // The union of the boxes of the units in [start, start + length); a null
    // rectangle when the range is outside the text or covers only separators.
    QRectF boundsForRange(int start, int length) const;
};

} // namespace tavrel::pdf
