#pragma once

// Internal: the page tree as this layer knows it. A page is known by its
// place in the tree as walked down from the catalog, never by following
// /Parent back up: outside files carry pages whose /Parent is missing or
// wrong, pages stored directly in /Kids and counts that do not add up, and
// MuPDF's own lookups then answer with another page.

#include "pdf/mupdfcontext_p.h"

#include <vector>

namespace tavrel::pdf::detail {

struct PageTreeLeaf
{
    pdf_obj *kids = nullptr; // the /Kids array holding the entry (borrowed)
    int position = 0;        // its place in that array
    int num = 0;             // object number of the entry; 0 for a direct one
    bool readable = false;   // the entry is a page dictionary (else an empty
                             // page stands in for it after a repair)
};

struct PageTreeWalk
{
    std::vector<PageTreeLeaf> leaves;
    int skipped = 0;         // entries left out (loops, too deep)
    int declared = 0;        // the root's /Count
    bool irregular = false;  // MuPDF's lookups by number would go wrong
    bool tooLarge = false;   // stopped at the limit
};

// Walks the tree down from the catalog. With `repair`, pages stored
// directly in /Kids become objects of their own, and every page takes the
// inherited entries of the nodes it was found under.
bool walkPageTree(fz_context *ctx, pdf_document *doc, PageTreeWalk &walk, int maxLeaves, bool repair);

struct PageTreeRead
{
    std::vector<pdf_obj *> pages; // kept indirect references, in order
    int unreadable = 0;           // declared or listed entries that are no
                                  // readable page (left out or standing empty)
    int readable = 0;             // pages that are dictionaries
    bool tooLarge = false;
};

// Reads the page list at opening. A tree MuPDF would misread is rebuilt as
// one flat list of the pages found, an empty page standing in for an entry
// that cannot be read, so that every later lookup by number agrees with the
// list. False when the tree cannot be read at all.
bool readPageTree(fz_context *ctx, pdf_document *doc, int maxPages, PageTreeRead &out);

// A kept reference to the first page, when MuPDF's page 0 is the page a
// walk of the tree meets first and the file needed no repair: it can be
// shown before the tree is walked. Null otherwise (walk the tree).
pdf_obj *firstPageWithoutWalk(fz_context *ctx, pdf_document *doc);

// Object numbers of the pages in tree order, without changing anything.
bool pageTreeNumbers(fz_context *ctx, pdf_document *doc, std::vector<int> &nums);

// A kept indirect reference to the page at `index`, or null.
pdf_obj *pageReference(fz_context *ctx, pdf_document *doc, int index);

// Whether the page at `index` is a dictionary MuPDF can load.
bool pageReadable(fz_context *ctx, pdf_document *doc, int index);

// Exchanges two entries of the tree in place: all or nothing.
bool swapPagesInTree(fz_context *ctx, pdf_document *doc, int a, int b);

} // namespace tavrel::pdf::detail
