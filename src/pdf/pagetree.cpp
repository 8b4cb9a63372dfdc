#include "pdf/pagetree_p.h"

#include <algorithm>
#include <unordered_set>

namespace tavrel::pdf::detail {

namespace {

constexpr int kMaxDepth = 64;

struct Frame
{
    pdf_obj *node = nullptr; // the node dictionary (borrowed)
    pdf_obj *kids = nullptr;
    int length = 0;
    int next = 0;
    int num = 0;
    int declared = 0;
    size_t leavesBefore = 0;
};

enum class EntryKind { node, page, skip };

struct Entry
{
    EntryKind kind = EntryKind::skip;
    pdf_obj *dict = nullptr; // the resolved entry (borrowed)
    pdf_obj *kids = nullptr;
    int length = 0;
    int num = 0;
    int declared = 0;
    bool readable = false;
    bool parentRight = false;
    bool direct = false;
    bool wrongType = false;
};

// Inherited page entries: a page leaving its node takes them along.
void takeInherited(fz_context *ctx, pdf_obj *page, const Frame *frames, int depth)
{
    pdf_obj *const keys[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)};
    for (pdf_obj *key : keys) {
        if (pdf_dict_get(ctx, page, key))
            continue;
        for (int d = depth - 1; d >= 0; --d) {
            pdf_obj *value = pdf_dict_get(ctx, frames[d].node, key);
            if (value) {
                pdf_dict_put(ctx, page, key, value);
                break;
            }
        }
    }
}

// Reads entry i of the innermost frame; MuPDF calls only.
bool readEntry(fz_context *ctx, pdf_document *doc, const Frame *frames, int depth, int i, bool repair, Entry *e)
{
    const Frame &f = frames[depth - 1];
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *kid = pdf_array_get(ctx, f.kids, i);
        // Null for an object that cannot be loaded; MuPDF counts such an
        // entry as a page, and so does this list, to keep the numbering.
        pdf_obj *obj = pdf_resolve_indirect(ctx, kid);
        const bool indirect = pdf_is_indirect(ctx, kid);
        e->num = indirect ? pdf_to_num(ctx, kid) : 0;
        if (pdf_is_dict(ctx, obj)) {
            pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
            pdf_obj *parent = pdf_dict_get(ctx, obj, PDF_NAME(Parent));
            e->dict = obj;
            e->parentRight = f.num > 0 && pdf_is_indirect(ctx, parent) && pdf_to_num(ctx, parent) == f.num;
            // The same test as MuPDF's lookup, so both count alike.
            const bool node = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                   : pdf_is_array(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Kids)))
                                         && !pdf_dict_get(ctx, obj, PDF_NAME(MediaBox));
            if (node) {
                e->kind = EntryKind::node;
                e->kids = pdf_dict_get(ctx, obj, PDF_NAME(Kids));
                e->length = pdf_array_len(ctx, e->kids);
                e->declared = pdf_dict_get_int(ctx, obj, PDF_NAME(Count));
                e->direct = !indirect;
            } else {
                // Any other dictionary is a page, as MuPDF takes it: a damaged
                // /Type (a flipped byte) must not lose the page's content.
                e->kind = EntryKind::page;
                e->readable = true;
                e->direct = !indirect;
                e->wrongType = !pdf_name_eq(ctx, type, PDF_NAME(Page));
                if (repair && !indirect) {
                    pdf_obj *ref = pdf_add_object_drop(ctx, doc, pdf_deep_copy_obj(ctx, obj));
                    pdf_array_put_drop(ctx, f.kids, i, ref);
                    obj = pdf_resolve_indirect(ctx, pdf_array_get(ctx, f.kids, i));
                    e->dict = obj;
                    e->num = pdf_to_num(ctx, pdf_array_get(ctx, f.kids, i));
                }
                if (repair) {
                    takeInherited(ctx, obj, frames, depth);
                    if (e->wrongType)
                        pdf_dict_put(ctx, obj, PDF_NAME(Type), PDF_NAME(Page));
                }
            }
        } else {
            e->kind = EntryKind::page;
        }
        if (e->kind == EntryKind::page && !e->readable && repair) {
            // MuPDF counts an entry it cannot read as a page; so does this
            // list, with an empty page in its place, so that the numbering
            // stays that of other readers and the written file keeps it.
            pdf_obj *blank = pdf_add_new_dict(ctx, doc, 3);
            pdf_array_put(ctx, f.kids, i, blank);
            pdf_drop_obj(ctx, blank);
            obj = pdf_resolve_indirect(ctx, pdf_array_get(ctx, f.kids, i));
            pdf_dict_put(ctx, obj, PDF_NAME(Type), PDF_NAME(Page));
            takeInherited(ctx, obj, frames, depth);
            if (!pdf_is_array(ctx, pdf_dict_get(ctx, obj, PDF_NAME(MediaBox))))
                pdf_dict_put_rect(ctx, obj, PDF_NAME(MediaBox), fz_make_rect(0, 0, 612, 792));
            e->dict = obj;
            e->num = pdf_to_num(ctx, pdf_array_get(ctx, f.kids, i));
        }
        ok = true;
    }
    fz_catch(ctx) ok = false;
    return ok;
}

bool readRoot(fz_context *ctx, pdf_document *doc, Frame *root)
{
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *ref = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        pdf_obj *node = pdf_resolve_indirect(ctx, ref);
        if (pdf_is_dict(ctx, node)) {
            root->node = node;
            root->num = pdf_is_indirect(ctx, ref) ? pdf_to_num(ctx, ref) : 0;
            root->kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            root->length = pdf_array_len(ctx, root->kids);
            root->declared = pdf_dict_get_int(ctx, node, PDF_NAME(Count));
            ok = true;
        }
    }
    fz_catch(ctx) ok = false;
    return ok;
}

} // namespace

bool walkPageTree(fz_context *ctx, pdf_document *doc, PageTreeWalk &walk, int maxLeaves, bool repair)
{
    walk = PageTreeWalk{};
    Frame frames[kMaxDepth];
    if (!readRoot(ctx, doc, &frames[0]))
        return false;
    walk.declared = frames[0].declared;
    int depth = 1;
    std::unordered_set<int> nodes{frames[0].num};
    while (depth > 0) {
        Frame &f = frames[depth - 1];
        if (f.next >= f.length) {
            if (walk.leaves.size() - f.leavesBefore != size_t(std::max(0, f.declared)))
                walk.irregular = true;
            --depth;
            continue;
        }
        const int i = f.next++;
        Entry e;
        if (!readEntry(ctx, doc, frames, depth, i, repair, &e)) {
            ++walk.skipped;
            walk.irregular = true;
            continue;
        }
        if ((!e.parentRight && e.kind != EntryKind::skip && e.dict) || e.direct || e.wrongType
            || (e.kind == EntryKind::page && !e.readable))
            walk.irregular = true;
        switch (e.kind) {
        case EntryKind::skip:
            ++walk.skipped;
            walk.irregular = true;
            break;
        case EntryKind::node:
            // A node met twice is a loop, or a subtree listed twice.
            if (depth == kMaxDepth || (e.num > 0 && !nodes.insert(e.num).second)) {
                ++walk.skipped;
                walk.irregular = true;
                break;
            }
            frames[depth] = Frame{e.dict, e.kids, e.length, 0, e.num, e.declared, walk.leaves.size()};
            ++depth;
            break;
        case EntryKind::page:
            if (int(walk.leaves.size()) >= maxLeaves) {
                walk.tooLarge = true;
                return true;
            }
            walk.leaves.push_back(PageTreeLeaf{f.kids, i, e.num, e.readable});
            break;
        }
    }
    return true;
}

namespace {

// One flat list of the pages found under the root node.
bool rebuildFlat(fz_context *ctx, pdf_document *doc, const PageTreeLeaf *leaves, int count)
{
    pdf_obj *kids = nullptr;
    bool ok = false;
    fz_var(kids);
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *catalog = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        pdf_obj *ref = pdf_dict_get(ctx, catalog, PDF_NAME(Pages));
        if (!pdf_is_indirect(ctx, ref)) {
            pdf_dict_put_drop(ctx, catalog, PDF_NAME(Pages), pdf_add_object_drop(ctx, doc, pdf_deep_copy_obj(ctx, ref)));
            ref = pdf_dict_get(ctx, catalog, PDF_NAME(Pages));
        }
        kids = pdf_new_array(ctx, doc, count);
        for (int i = 0; i < count; ++i) {
            pdf_obj *page = pdf_new_indirect(ctx, doc, leaves[i].num, 0);
            pdf_array_push_drop(ctx, kids, page);
            if (pdf_is_dict(ctx, page))
                pdf_dict_put(ctx, page, PDF_NAME(Parent), ref);
        }
        pdf_dict_put(ctx, ref, PDF_NAME(Kids), kids);
        pdf_dict_put_int(ctx, ref, PDF_NAME(Count), count);
        ok = true;
    }
    fz_always(ctx) pdf_drop_obj(ctx, kids);
    fz_catch(ctx) ok = false;
    return ok;
}

pdf_obj *newReference(fz_context *ctx, pdf_document *doc, int num)
{
    pdf_obj *ref = nullptr;
    fz_var(ref);
    fz_try(ctx) ref = pdf_new_indirect(ctx, doc, num, 0);
    fz_catch(ctx) ref = nullptr;
    return ref;
}

} // namespace

namespace {

// MuPDF repairs a damaged file again when it first fails to load one of its
// objects, and such a repair reads the objects anew from the file, dropping
// what was changed in memory (a rebuilt page tree, page edits). Loading every
// object once at opening lets those repairs happen before any change.
// One fz_try per call: the caller's loop counter never lives across a
// setjmp, where a longjmp could leave it stale in a register.
void loadObject(fz_context *ctx, pdf_document *doc, int num)
{
    fz_try(ctx) pdf_drop_obj(ctx, pdf_load_object(ctx, doc, num));
    fz_catch(ctx) {}
}

void loadEveryObject(fz_context *ctx, pdf_document *doc)
{
    // pdf_xref_len reads a field and never throws.
    const int length = pdf_xref_len(ctx, doc);
    for (int num = 1; num < length; ++num)
        loadObject(ctx, doc, num);
}

} // namespace

bool readPageTree(fz_context *ctx, pdf_document *doc, int maxPages, PageTreeRead &out)
{
    out = PageTreeRead{};
    PageTreeWalk walk;
    if (!walkPageTree(ctx, doc, walk, maxPages, false))
        return false;
    if (walk.tooLarge) {
        out.tooLarge = true;
        return true;
    }
    // A file may need repair only when one of its objects is first loaded,
    // long after opening (a page copied out, a write), and a repair then
    // would undo the user's edits: let it happen now, before anything is
    // changed. A file repaired at opening may repair itself again, too.
    loadEveryObject(ctx, doc);
    if (walk.irregular || pdf_was_repaired(ctx, doc)) {
        if (!walkPageTree(ctx, doc, walk, maxPages, false))
            return false;
        if (walk.tooLarge) {
            out.tooLarge = true;
            return true;
        }
    }
    const int declared = walk.declared;
    const int skipped = walk.skipped;
    int unreadable = 0;
    for (const PageTreeLeaf &leaf : walk.leaves) {
        if (leaf.readable)
            ++out.readable;
        else
            ++unreadable;
    }
    if (walk.irregular) {
        if (!walkPageTree(ctx, doc, walk, maxPages, true) || walk.tooLarge)
            return false;
        if (!rebuildFlat(ctx, doc, walk.leaves.data(), int(walk.leaves.size())))
            return false;
    }
    const int found = int(walk.leaves.size());
    out.unreadable = unreadable + skipped + std::clamp(declared - found, 0, maxPages);
    out.pages.reserve(walk.leaves.size());
    for (const PageTreeLeaf &leaf : walk.leaves) {
        pdf_obj *ref = newReference(ctx, doc, leaf.num);
        if (!ref) {
            for (pdf_obj *p : out.pages)
                pdf_drop_obj(ctx, p);
            out.pages.clear();
            return false;
        }
        out.pages.push_back(ref);
    }
    return true;
}

pdf_obj *firstPageWithoutWalk(fz_context *ctx, pdf_document *doc)
{
    if (pdf_was_repaired(ctx, doc))
        return nullptr;
    int num = 0;
    bool found = false;
    fz_var(num);
    fz_var(found);
    fz_try(ctx)
    {
        // Down the first kid of every node, as the walk goes first; anything
        // the walk would take otherwise (an empty node, a direct or broken
        // entry, a page of another type) leaves it to the walk.
        pdf_obj *node = pdf_resolve_indirect(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"));
        for (int depth = 0; depth < kMaxDepth && pdf_is_dict(ctx, node); ++depth) {
            pdf_obj *kid = pdf_array_get(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)), 0);
            pdf_obj *obj = pdf_resolve_indirect(ctx, kid);
            if (!pdf_is_indirect(ctx, kid) || !pdf_is_dict(ctx, obj) || pdf_to_num(ctx, kid) == pdf_to_num(ctx, node))
                break;
            pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
            const bool isNode = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                     : pdf_is_array(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Kids)))
                                           && !pdf_dict_get(ctx, obj, PDF_NAME(MediaBox));
            if (isNode) {
                node = kid;
                continue;
            }
            if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
                num = pdf_to_num(ctx, kid);
                found = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, 0)) == num;
            }
            break;
        }
    }
    fz_catch(ctx) found = false;
    // A lookup that failed on the way repairs the file: then walk it.
    if (!found || pdf_was_repaired(ctx, doc))
        return nullptr;
    return newReference(ctx, doc, num);
}

bool pageTreeNumbers(fz_context *ctx, pdf_document *doc, std::vector<int> &nums)
{
    PageTreeWalk walk;
    if (!walkPageTree(ctx, doc, walk, 1 << 30, false) || walk.tooLarge)
        return false;
    nums.clear();
    for (const PageTreeLeaf &leaf : walk.leaves)
        nums.push_back(leaf.num);
    return true;
}

pdf_obj *pageReference(fz_context *ctx, pdf_document *doc, int index)
{
    pdf_obj *ref = nullptr;
    fz_var(ref);
    fz_try(ctx)
    {
        pdf_obj *entry = pdf_lookup_page_obj(ctx, doc, index);
        if (!pdf_is_indirect(ctx, entry))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is no object of its own", index);
        ref = pdf_new_indirect(ctx, doc, pdf_to_num(ctx, entry), 0);
    }
    fz_catch(ctx) ref = nullptr;
    return ref;
}

bool pageReadable(fz_context *ctx, pdf_document *doc, int index)
{
    bool readable = false;
    fz_var(readable);
    fz_try(ctx) readable = pdf_is_dict(ctx, pdf_lookup_page_obj(ctx, doc, index));
    fz_catch(ctx) readable = false;
    return readable;
}

namespace {

struct Slot
{
    pdf_obj *kids = nullptr;
    int position = 0;
};

bool exchangeEntries(fz_context *ctx, Slot a, Slot b)
{
    pdf_obj *entryA = nullptr;
    pdf_obj *entryB = nullptr;
    pdf_obj *parentA = nullptr;
    pdf_obj *parentB = nullptr;
    int stage = 0;
    bool failed = false;
    fz_var(entryA);
    fz_var(entryB);
    fz_var(parentA);
    fz_var(parentB);
    fz_var(stage);
    fz_var(failed);
    const bool sameNode = a.kids == b.kids;
    fz_try(ctx)
    {
        entryA = pdf_keep_obj(ctx, pdf_array_get(ctx, a.kids, a.position));
        entryB = pdf_keep_obj(ctx, pdf_array_get(ctx, b.kids, b.position));
        pdf_obj *dictA = pdf_resolve_indirect(ctx, entryA);
        pdf_obj *dictB = pdf_resolve_indirect(ctx, entryB);
        if (!sameNode) {
            // Inherited entries would change with the node: the pages take
            // them along before they move.
            if (pdf_is_dict(ctx, dictA)) {
                parentA = pdf_keep_obj(ctx, pdf_dict_get(ctx, dictA, PDF_NAME(Parent)));
                pdf_flatten_inheritable_page_items(ctx, dictA);
            }
            if (pdf_is_dict(ctx, dictB)) {
                parentB = pdf_keep_obj(ctx, pdf_dict_get(ctx, dictB, PDF_NAME(Parent)));
                pdf_flatten_inheritable_page_items(ctx, dictB);
            }
        }
        stage = 1;
        pdf_array_put(ctx, a.kids, a.position, entryB);
        stage = 2;
        pdf_array_put(ctx, b.kids, b.position, entryA);
        if (!sameNode) {
            if (pdf_is_dict(ctx, dictB) && parentA)
                pdf_dict_put(ctx, dictB, PDF_NAME(Parent), parentA);
            if (pdf_is_dict(ctx, dictA) && parentB)
                pdf_dict_put(ctx, dictA, PDF_NAME(Parent), parentB);
        }
    }
    fz_catch(ctx) failed = true;
    if (failed && stage == 2) {
        // Put back what was changed, so that a failure changes nothing.
        fz_try(ctx)
        {
            pdf_array_put(ctx, a.kids, a.position, entryA);
            pdf_array_put(ctx, b.kids, b.position, entryB);
        }
        fz_catch(ctx) {}
    }
    pdf_drop_obj(ctx, parentA);
    pdf_drop_obj(ctx, parentB);
    pdf_drop_obj(ctx, entryA);
    pdf_drop_obj(ctx, entryB);
    return !failed;
}

} // namespace

bool swapPagesInTree(fz_context *ctx, pdf_document *doc, int a, int b)
{
    PageTreeWalk walk;
    if (!walkPageTree(ctx, doc, walk, 1 << 30, false) || walk.tooLarge)
        return false;
    const int n = int(walk.leaves.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return false;
    const PageTreeLeaf &la = walk.leaves[size_t(a)];
    const PageTreeLeaf &lb = walk.leaves[size_t(b)];
    return exchangeEntries(ctx, Slot{la.kids, la.position}, Slot{lb.kids, lb.position});
}

} // namespace tavrel::pdf::detail
