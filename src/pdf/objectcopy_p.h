#pragma once

// Internal: copies of objects from one document into another that remember
// what they copied. MuPDF's graft maps do this one way only; a page that
// goes out to another document and comes back (moved back, a removal
// undone) must find the fonts and images it left, not bring a second copy
// of each.

#include "pdf/mupdfcontext_p.h"

#include <unordered_map>

namespace tavrel::pdf::detail {

struct CopyMap
{
    pdf_document *dst = nullptr;
    // Object number in the source -> number of its copy in dst.
    std::unordered_map<int, int> copies;
    // The map of the other way, when one is kept: each copy made here
    // stands there for the object it was made from.
    std::unordered_map<int, int> *back = nullptr;
};

// A copy of `obj` for map.dst (kept): indirect objects are copied once per
// map, with their streams as they are stored; objects that cannot be loaded
// arrive as null. Throws as MuPDF does.
pdf_obj *copyObject(fz_context *ctx, CopyMap &map, pdf_obj *obj);

// Copies page `from` of `src` to position `to` of map.dst, as MuPDF's page
// graft does: the page takes its inherited entries along first. Throws.
void copyPage(fz_context *ctx, CopyMap &map, int to, pdf_document *src, int from);

} // namespace tavrel::pdf::detail
