#pragma once

// Internal: the text layer and the watermark badge of a page become page
// content only in written copies and in renderings, never in the page the
// system keeps, so writing twice never draws them twice.

#include "pdf/doccore_p.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tavrel::pdf {
class SmartPDFPage;
}

namespace tavrel::pdf::detail {

// A font without glyph drawing: up to 256 one-byte codes, each standing for
// one Unicode character (UTF-16 in the ToUnicode map).
struct GlyphlessFont
{
    QByteArray name;                 // resource name, e.g. "TvL0"
    int codes = 0;                   // codes 0 .. codes-1 are used
    QByteArray toUnicode;            // the CMap text mapping codes to characters
};

struct OverlayPlan
{
    // Operators, balanced q/Q. Resource names hold '@' where applyOverlay
    // puts a suffix that the page does not use yet.
    QByteArray content;
    std::vector<GlyphlessFont> fonts;
    bool needsHelvetica = false;        // resources "Tv@H" and "Tv@HB", WinAnsi
    std::vector<std::pair<QByteArray, double>> alphas; // ExtGState name -> fill alpha
    bool empty() const { return content.isEmpty(); }
};

// Whether the page has anything to draw over its content.
bool hasOverlay(const SmartPDFPage &page);

// Plans the drawing for a page of this geometry. Reads the user default
// "debug", which turns the text layer visible (and sets the page's flag).
OverlayPlan planOverlay(SmartPDFPage &page, const PageGeometry &geometry);

// Adds a planned drawing to a page object of `doc`: the page's resources are
// copied first so that pages sharing resources stay untouched, resource
// names are chosen so that they never replace one the page already uses (a
// page written by us before carries such names), and the original content
// becomes a form of its own, drawn first, so that neither its graphics state
// nor damage at its end reaches the drawing.
bool applyOverlay(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, const OverlayPlan &plan);

} // namespace tavrel::pdf::detail
