#include "pdf/objectcopy_p.h"

namespace tavrel::pdf::detail {

namespace {

// The copy of an indirect object not met before: its number is taken (and
// remembered) before its contents are copied, so that cycles end there.
pdf_obj *copyIndirect(fz_context *ctx, CopyMap &map, pdf_obj *obj)
{
    const int num = pdf_to_num(ctx, obj);
    if (const auto it = map.copies.find(num); it != map.copies.end())
        return pdf_new_indirect(ctx, map.dst, it->second, 0);
    const int copyNum = pdf_create_object(ctx, map.dst);
    map.copies.emplace(num, copyNum);
    pdf_obj *ref = pdf_new_indirect(ctx, map.dst, copyNum, 0);
    // A page met on the way (a link's destination) is no content of what
    // is copied: its number is kept free for the page itself, should it be
    // copied too, so that the link leads there; else it leads nowhere.
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Page)))
        return ref;
    if (map.back)
        map.back->emplace(copyNum, num);
    pdf_obj *value = nullptr;
    fz_buffer *data = nullptr;
    fz_var(value);
    fz_var(data);
    fz_try(ctx)
    {
        value = copyObject(ctx, map, pdf_resolve_indirect(ctx, obj));
        pdf_update_object(ctx, map.dst, copyNum, value);
        if (pdf_is_stream(ctx, obj)) {
            data = pdf_load_raw_stream(ctx, obj);
            pdf_update_stream(ctx, map.dst, ref, data, 1);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, data);
        pdf_drop_obj(ctx, value);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, ref);
        fz_rethrow(ctx);
    }
    return ref;
}

pdf_obj *copyDict(fz_context *ctx, CopyMap &map, pdf_obj *obj)
{
    const int n = pdf_dict_len(ctx, obj);
    pdf_obj *dict = pdf_new_dict(ctx, map.dst, n);
    fz_try(ctx)
    {
        for (int i = 0; i < n; ++i)
            pdf_dict_put_drop(ctx, dict, pdf_dict_get_key(ctx, obj, i),
                              copyObject(ctx, map, pdf_dict_get_val(ctx, obj, i)));
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, dict);
        fz_rethrow(ctx);
    }
    return dict;
}

pdf_obj *copyArray(fz_context *ctx, CopyMap &map, pdf_obj *obj)
{
    const int n = pdf_array_len(ctx, obj);
    pdf_obj *array = pdf_new_array(ctx, map.dst, n);
    fz_try(ctx)
    {
        for (int i = 0; i < n; ++i)
            pdf_array_push_drop(ctx, array, copyObject(ctx, map, pdf_array_get(ctx, obj, i)));
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, array);
        fz_rethrow(ctx);
    }
    return array;
}

} // namespace

pdf_obj *copyObject(fz_context *ctx, CopyMap &map, pdf_obj *obj)
{
    if (pdf_is_indirect(ctx, obj))
        return copyIndirect(ctx, map, obj);
    if (pdf_is_dict(ctx, obj))
        return copyDict(ctx, map, obj);
    if (pdf_is_array(ctx, obj))
        return copyArray(ctx, map, obj);
    // Names, numbers and strings belong to no document.
    return pdf_keep_obj(ctx, obj);
}

void copyPage(fz_context *ctx, CopyMap &map, int to, pdf_document *src, int from)
{
    pdf_obj *const keys[] = {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
                             PDF_NAME(BleedBox), PDF_NAME(TrimBox),   PDF_NAME(ArtBox),   PDF_NAME(Rotate),
                             PDF_NAME(UserUnit)};
    pdf_obj *srcPage = pdf_lookup_page_obj(ctx, src, from);
    pdf_flatten_inheritable_page_items(ctx, srcPage);
    const int srcNum = pdf_is_indirect(ctx, srcPage) ? pdf_to_num(ctx, srcPage) : pdf_obj_parent_num(ctx, srcPage);
    pdf_obj *page = pdf_new_dict(ctx, map.dst, 4);
    pdf_obj *ref = nullptr;
    fz_var(ref);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
        for (pdf_obj *key : keys)
            if (pdf_obj *value = pdf_dict_get(ctx, srcPage, key))
                pdf_dict_put_drop(ctx, page, key, copyObject(ctx, map, value));
        // A number a link kept free for this page, not yet filled, becomes
        // the page; a page copied before (or one the other way) is never
        // taken over: the copy is a page of its own.
        const auto kept = srcNum > 0 ? map.copies.find(srcNum) : map.copies.end();
        if (kept != map.copies.end()) {
            ref = pdf_new_indirect(ctx, map.dst, kept->second, 0);
            if (pdf_is_dict(ctx, pdf_resolve_indirect(ctx, ref))) {
                pdf_drop_obj(ctx, ref);
                ref = nullptr;
            } else {
                pdf_update_object(ctx, map.dst, kept->second, page);
            }
        }
        if (!ref) {
            ref = pdf_add_object(ctx, map.dst, page);
            if (srcNum > 0)
                map.copies.emplace(srcNum, pdf_to_num(ctx, ref));
        }
        pdf_insert_page(ctx, map.dst, to, ref);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, page);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace tavrel::pdf::detail
