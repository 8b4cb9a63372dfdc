#pragma once

// Internal: the MuPDF document behind a SmartPDFDocument or behind a page on
// its own, and the helpers the page and document code share.
//
// Invariants:
// 1. Every SmartPDFPage's object is in the page tree of its core's document,
//    so MuPDF can load it by number; a page leaving a document is first
//    copied into a core of its own.
// 2. While a SmartPDFDocument owns a core, core->pages lists exactly the
//    page tree in order, one handle per page, and MuPDF's page numbers
//    agree with it. A page's number is its place in that list, never what
//    its /Parent entries say. The one exception is a document opened
//    `deferred`: its list holds the first page only, which MuPDF's page 0
//    and the walk agree on, until the first call that needs more walks
//    the tree (SmartPDFDocument::settle).
// 3. Any MuPDF call on a core's document holds core->mutex.

#include "pdf/mupdfcontext_p.h"
#include "pdf/objectcopy_p.h"
#include "pdf/pdferror.h"

#include <QRectF>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrel::pdf {
class SmartPDFDocument;
class SmartPDFPage;
}

namespace tavrel::pdf::detail {

// Empties MuPDF's shared store of what it keeps for `doc` (its decoded
// images first: a scanned page's are megabytes); the document stays usable
// and decodes again what a later drawing needs.
void dropStoredOf(fz_context *ctx, pdf_document *doc);

struct DocCore
{
    std::recursive_mutex mutex;
    pdf_document *doc = nullptr;
    std::vector<std::shared_ptr<SmartPDFPage>> pages;
    std::weak_ptr<SmartPDFDocument> owner;
    // The list as it was when the owning document went away; pages held
    // elsewhere keep their numbers by it.
    std::vector<std::weak_ptr<SmartPDFPage>> orphans;
    // Opened without walking the page tree; see invariant 2.
    bool deferred = false;
    // A drawing of a page that may draw images was made since the store was
    // last emptied of this document's content.
    bool mayStoreImages = false;
    // The files this document's pages came from, by a number of their own,
    // with their sizes: what a write of it is measured against.
    std::map<quint64, qint64> origins;

    // Marks the document as opened from a file of `bytes`.
    void openedFrom(qint64 bytes);
    // The summed size of the files the pages came from, each counted once.
    qint64 sourceBytes() const;

    ~DocCore();

    // The page's number in this core's document, -1 when it has none.
    int indexOf(const SmartPDFPage *page) const;

    // The copy map from `source`'s document into this one, made on first
    // use and kept while both cores live: pages copied one at a time then
    // share one copy of each font and image they share in the source, as a
    // copy of the whole document would, and a page coming back finds what
    // it left. Both cores are locked by the caller.
    CopyMap &copyMapFrom(const DocCore &source);

    // A new empty MuPDF document; null on allocation failure.
    static std::shared_ptr<DocCore> createEmpty(PdfError *error);
    // Check the page list against the page tree (debug builds).
    bool checkInvariants(fz_context *ctx) const;
};

// Geometry of a page as this layer uses it: the media box in PDF space, the
// rotation, and the transform onto a y-down space whose origin is the top
// left of the rotated media box (the space MuPDF draws and extracts in).
struct PageGeometry
{
    fz_rect mediaBox{0, 0, 0, 0};
    int rotation = 0;
    fz_matrix toDevice = fz_identity;
    float deviceWidth = 0;  // extent of the rotated media box
    float deviceHeight = 0;
};

// Reads the media box (crop box with `crop`) and rotation of a page object.
// Never throws: a missing, empty or broken media box gives US Letter, the
// page MuPDF draws for it.
PageGeometry pageGeometry(fz_context *ctx, pdf_obj *pageObj, bool crop = false);
int normaliseRotation(int degrees);

QRectF toQRect(fz_rect r);
fz_rect toFzRect(const QRectF &r);

void setError(PdfError *error, PdfErrorCode code, const QString &message);

// Copies page number `index` of `src` to the end of a new core's document,
// through the kept copy map of the two, so that the page finds what it left
// when it goes back (a removal undone). src is locked by the caller.
std::shared_ptr<DocCore> copyPageIntoNewCore(fz_context *ctx, DocCore &src, int index, pdf_obj **newPageObj,
                                             PdfError *error);

// Access to the private parts of pages and documents for the code in this
// folder that is neither the page nor the document class.
struct PageAccess
{
    static std::shared_ptr<DocCore> core(const SmartPDFPage &page);
    static pdf_obj *object(const SmartPDFPage &page);
    static void rehome(SmartPDFPage &page, std::shared_ptr<DocCore> core, pdf_obj *obj);
    static std::shared_ptr<SmartPDFPage> make(std::shared_ptr<DocCore> core, pdf_obj *obj);
    static std::shared_ptr<DocCore> core(const SmartPDFDocument &doc);
    static std::shared_ptr<SmartPDFDocument> makeDocument(std::shared_ptr<DocCore> core);
};

} // namespace tavrel::pdf::detail
