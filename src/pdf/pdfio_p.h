#pragma once

// Internal: the MuPDF calls of the document code, each one fz_try region
// without C++ objects, so that MuPDF's longjmp never skips a destructor.

#include "pdf/doccore_p.h"
#include "pdf/pagetree_p.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tavrel::pdf::detail {

struct OverlayPlan;

struct OpenResult
{
    pdf_document *doc = nullptr; // owned by the caller
    int pageCount = 0;
    PdfErrorCode code = PdfErrorCode::none;
    QString message;
};

OpenResult openPdfBytes(fz_context *ctx, const char *data, size_t length);

// Copies page `from` of src to position `to` of dst through `map` (a map
// into dst, used for no other source); the kept reference to the new page,
// or null. Objects the map has copied before are shared, not copied again.
pdf_obj *graftPageAt(fz_context *ctx, pdf_document *dst, int to, pdf_document *src, int from, CopyMap &map);
// Adds a copy of an annotation (from any document) to a page of `dst`.
bool copyAnnotation(fz_context *ctx, pdf_document *dst, pdf_obj *page, pdf_obj *annot,
                    CopyMap *map = nullptr);
bool deletePageAt(fz_context *ctx, pdf_document *doc, int index);

// The page object at `index` (borrowed), or null. A function of its own, so
// that no caller's loop counter lives across the setjmp.
pdf_obj *lookupPageObject(fz_context *ctx, pdf_document *doc, int index);

// The number of entries in a page's /Annots (0 when it has none or it cannot
// be read), and entry i as a kept dictionary, or null.
int annotationCount(fz_context *ctx, pdf_obj *page);
pdf_obj *keptAnnotationAt(fz_context *ctx, pdf_obj *page, int i);

QString readInfoString(fz_context *ctx, pdf_document *doc, const char *key);
void writeInfoString(fz_context *ctx, pdf_document *doc, const char *key, const QString &value);

// Whether a dictionary the document's trailer leads to has an entry naming
// an object the document lacks (or a null one), or, with `directNull`, one
// whose value is null itself; also when an object cannot be read. Writing
// with garbage collection turns the first into null, and packing into
// object streams drops both, yet MuPDF reads such an entry otherwise than a
// missing one (a font whose descriptor is absent is laid out otherwise).
bool holdsNullEntry(fz_context *ctx, pdf_document *doc, bool directNull);

// The document's bytes; garbage-collected when `collect`, never encrypted
// when `plain`.
std::optional<QByteArray> writeDocBytes(fz_context *ctx, pdf_document *doc, bool collect, QString *message,
                                        bool plain = false);
// The document's bytes with plans[i] drawn over page i of the written copy
// (empty plans draw nothing; there is one plan per page of the document's
// list). A sound document leaves its unused objects out; a damaged one is
// written as it reads, and fails rather than be written without its pages.
// With `archival` the result is PDF/A-2b (see pdfa_p.h) or nothing.
// `sourceBytes` is the size of the files the pages came from: a result that
// outgrows them has its objects packed into object streams again.
std::optional<QByteArray> writeWithOverlays(fz_context *ctx, pdf_document *doc,
                                            const std::vector<OverlayPlan> &plans, PdfError *error,
                                            bool archival = false, qint64 sourceBytes = 0);

} // namespace tavrel::pdf::detail
