#include "pdf/pdfio_p.h"

#include "pdf/pageoverlay_p.h"
#include "pdf/pdfa_p.h"

#include "foundation/log.h"

namespace pdf::detail {

OpenResult openPdfBytes(fz_context *ctx, const char *data, size_t length)
{
    OpenResult result;
    fz_buffer *buf = nullptr;
    fz_stream *stm = nullptr;
    pdf_document *doc = nullptr;
    int count = -1;
    int needsPassword = 0;
    bool failed = false;
    fz_var(buf);
    fz_var(stm);
    fz_var(doc);
    fz_var(count);
    fz_var(needsPassword);
    fz_var(failed);
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(data), length);
        stm = fz_open_buffer(ctx, buf);
        doc = pdf_open_document_with_stream(ctx, stm);
        needsPassword = pdf_needs_password(ctx, doc);
        if (!needsPassword)
            count = pdf_count_pages(ctx, doc);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        pdf_drop_document(ctx, doc);
        doc = nullptr;
        failed = true;
    }
    if (failed) {
        result.code = PdfErrorCode::damaged;
        result.message = QStringLiteral("cannot read PDF: ") + lastError(ctx);
        return result;
    }
    if (needsPassword) {
        pdf_drop_document(ctx, doc);
        result.code = PdfErrorCode::encrypted;
        result.message = QStringLiteral("the PDF needs a password");
        return result;
    }
    if (count < 0) {
        pdf_drop_document(ctx, doc);
        result.code = PdfErrorCode::damaged;
        result.message = QStringLiteral("cannot read PDF page tree");
        return result;
    }
    result.doc = doc;
    result.pageCount = count;
    return result;
}

pdf_obj *pageReference(fz_context *ctx, pdf_document *doc, int index)
{
    pdf_obj *ref = nullptr;
    fz_var(ref);
    fz_try(ctx)
    {
        pdf_obj *dict = pdf_lookup_page_obj(ctx, doc, index);
        const int num = pdf_is_indirect(ctx, dict) ? pdf_to_num(ctx, dict) : pdf_obj_parent_num(ctx, dict);
        if (num <= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is no indirect object", index);
        ref = pdf_new_indirect(ctx, doc, num, 0);
    }
    fz_catch(ctx) ref = nullptr;
    return ref;
}

namespace {

// One walk over the page tree gives every page's reference: looking each
// page up from the root instead costs a walk per page, which a file with
// tens of thousands of pages in one flat list turns into hours.
int walkPageTree(fz_context *ctx, pdf_document *doc, pdf_obj **objects, int count)
{
    constexpr int kMaxDepth = 64;
    pdf_obj *nodes[kMaxDepth];
    int next[kMaxDepth];
    int depth = 0;
    int found = 0;
    long visited = 0;
    bool ok = true;
    fz_var(depth);
    fz_var(found);
    fz_var(ok);
    fz_try(ctx)
    {
        nodes[0] = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        next[0] = 0;
        depth = pdf_is_dict(ctx, nodes[0]) ? 1 : 0;
        while (depth > 0 && ok) {
            pdf_obj *kids = pdf_dict_get(ctx, nodes[depth - 1], PDF_NAME(Kids));
            const int i = next[depth - 1]++;
            if (i >= pdf_array_len(ctx, kids)) {
                --depth;
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, kids, i);
            if (++visited > 4L * count + 64) {
                ok = false; // loops in the tree
                break;
            }
            if (pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Type)), PDF_NAME(Pages))
                || (!pdf_dict_get(ctx, kid, PDF_NAME(Type)) && pdf_is_array(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Kids))))) {
                if (depth >= kMaxDepth) {
                    ok = false;
                    break;
                }
                nodes[depth] = kid;
                next[depth] = 0;
                ++depth;
                continue;
            }
            if (!pdf_is_indirect(ctx, kid) || found >= count) {
                ok = false;
                break;
            }
            objects[found++] = pdf_new_indirect(ctx, doc, pdf_to_num(ctx, kid), 0);
        }
    }
    fz_catch(ctx) ok = false;
    if (!ok || found != count) {
        for (int i = 0; i < found; ++i) {
            pdf_drop_obj(ctx, objects[i]);
            objects[i] = nullptr;
        }
        return -1;
    }
    return found;
}

} // namespace

bool lookupPageObjects(fz_context *ctx, pdf_document *doc, pdf_obj **objects, int count)
{
    if (walkPageTree(ctx, doc, objects, count) == count)
        return true;
    // An odd tree (repaired, inherited oddities): MuPDF's own lookup, page
    // by page, which is slow only for trees far larger than this accepts.
    if (count > 5000)
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        objects[i] = pageReference(ctx, doc, i);
        ok = objects[i] != nullptr;
    }
    if (!ok) {
        for (int i = 0; i < count; ++i) {
            pdf_drop_obj(ctx, objects[i]);
            objects[i] = nullptr;
        }
    }
    return ok;
}

int lookupPageNumber(fz_context *ctx, pdf_document *doc, pdf_obj *pageRef)
{
    int n = -1;
    fz_var(n);
    fz_try(ctx) n = pdf_lookup_page_number(ctx, doc, pageRef);
    fz_catch(ctx) n = -1;
    return n;
}

bool copyAnnotation(fz_context *ctx, pdf_document *dst, pdf_obj *page, pdf_obj *annot)
{
    pdf_obj *copy = nullptr;
    pdf_obj *grafted = nullptr;
    pdf_obj *ref = nullptr;
    bool ok = false;
    fz_var(copy);
    fz_var(grafted);
    fz_var(ref);
    fz_var(ok);
    fz_try(ctx)
    {
        // Without its links to the old page, grafting copies only what the
        // annotation itself needs (its appearance), never the old page.
        copy = pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, annot));
        pdf_dict_del(ctx, copy, PDF_NAME(P));
        pdf_dict_del(ctx, copy, PDF_NAME(Popup));
        pdf_dict_del(ctx, copy, PDF_NAME(Parent));
        grafted = pdf_graft_object(ctx, dst, copy);
        ref = pdf_add_object(ctx, dst, grafted);
        pdf_dict_put(ctx, ref, PDF_NAME(P), page);
        pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        if (!pdf_is_array(ctx, annots))
            annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
        pdf_array_push(ctx, annots, ref);
        ok = true;
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, grafted);
        pdf_drop_obj(ctx, copy);
    }
    fz_catch(ctx) ok = false;
    return ok;
}

namespace {

// MuPDF's page graft leaves the annotations behind (they point at their
// page); a page that moves or is copied keeps them.
void copyAnnotationsOf(fz_context *ctx, pdf_document *dst, pdf_obj *dstPage, pdf_document *src, int from)
{
    pdf_obj *srcPage = nullptr;
    int n = 0;
    fz_var(srcPage);
    fz_var(n);
    fz_try(ctx)
    {
        srcPage = pdf_lookup_page_obj(ctx, src, from);
        n = pdf_array_len(ctx, pdf_dict_get(ctx, srcPage, PDF_NAME(Annots)));
    }
    fz_catch(ctx) n = 0;
    for (int i = 0; i < n; ++i) {
        pdf_obj *annot = nullptr;
        fz_try(ctx) annot = pdf_array_get(ctx, pdf_dict_get(ctx, srcPage, PDF_NAME(Annots)), i);
        fz_catch(ctx) annot = nullptr;
        if (annot)
            copyAnnotation(ctx, dst, dstPage, annot);
    }
}

} // namespace

pdf_obj *graftPageAt(fz_context *ctx, pdf_document *dst, int to, pdf_document *src, int from)
{
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_graft_page(ctx, dst, to, src, from);
        ok = true;
    }
    fz_catch(ctx) ok = false;
    if (!ok)
        return nullptr;
    pdf_obj *ref = pageReference(ctx, dst, to);
    if (ref)
        copyAnnotationsOf(ctx, dst, ref, src, from);
    return ref;
}

bool deletePageAt(fz_context *ctx, pdf_document *doc, int index)
{
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_delete_page(ctx, doc, index);
        ok = true;
    }
    fz_catch(ctx) ok = false;
    return ok;
}

bool swapPagesInTree(fz_context *ctx, pdf_document *doc, int a, int b)
{
    if (a > b)
        std::swap(a, b);
    pdf_obj *refA = pageReference(ctx, doc, a);
    pdf_obj *refB = pageReference(ctx, doc, b);
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        if (!refA || !refB)
            fz_throw(ctx, FZ_ERROR_GENERIC, "page not found");
        // Inheritable keys would change with the parent node, so the pages
        // take them along before they move.
        pdf_flatten_inheritable_page_items(ctx, refA);
        pdf_flatten_inheritable_page_items(ctx, refB);
        pdf_delete_page(ctx, doc, b);
        pdf_delete_page(ctx, doc, a);
        pdf_insert_page(ctx, doc, a, refB);
        pdf_insert_page(ctx, doc, b, refA);
        ok = true;
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, refA);
        pdf_drop_obj(ctx, refB);
    }
    fz_catch(ctx) ok = false;
    return ok;
}

QString readInfoString(fz_context *ctx, pdf_document *doc, const char *key)
{
    const char *text = nullptr;
    fz_var(text);
    fz_try(ctx)
    {
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
        pdf_obj *value = pdf_dict_gets(ctx, info, key);
        if (pdf_is_string(ctx, value))
            text = pdf_to_text_string(ctx, value);
    }
    fz_catch(ctx) text = nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

void writeInfoString(fz_context *ctx, pdf_document *doc, const char *key, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const char *raw = utf8.constData();
    fz_try(ctx)
    {
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
        if (!pdf_is_dict(ctx, info)) {
            info = pdf_add_new_dict(ctx, doc, 4);
            // Adding an object may start a new xref section with a trailer
            // of its own: ask for the trailer only now.
            pdf_dict_put_drop(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info), info);
        }
        pdf_dict_puts_drop(ctx, info, key, pdf_new_text_string(ctx, raw));
    }
    fz_catch(ctx) QZ_LOG_WARNING(QStringLiteral("#pdf cannot write document attribute: ") + lastError(ctx));
}

std::optional<QByteArray> writeDocBytes(fz_context *ctx, pdf_document *doc, bool collect, QString *message, bool plain)
{
    fz_buffer *buf = nullptr;
    fz_output *out = nullptr;
    bool ok = false;
    fz_var(buf);
    fz_var(out);
    fz_var(ok);
    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    opts.do_garbage = collect ? 1 : 0;
    if (plain)
        opts.do_encrypt = PDF_ENCRYPT_NONE;
    fz_try(ctx)
    {
        buf = fz_new_buffer(ctx, 64 * 1024);
        out = fz_new_output_with_buffer(ctx, buf);
        pdf_write_document(ctx, doc, out, &opts);
        fz_close_output(ctx, out);
        ok = true;
    }
    fz_always(ctx) fz_drop_output(ctx, out);
    fz_catch(ctx) ok = false;
    if (!ok) {
        fz_drop_buffer(ctx, buf);
        if (message)
            *message = lastError(ctx);
        return std::nullopt;
    }
    unsigned char *data = nullptr;
    const size_t len = fz_buffer_storage(ctx, buf, &data);
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(len));
    fz_drop_buffer(ctx, buf);
    return bytes;
}

std::optional<QByteArray> writeWithOverlays(fz_context *ctx, pdf_document *doc, const std::vector<OverlayPlan> &plans,
                                            PdfError *error, bool archival)
{
    QString message;
    // The kept document is written as it is and read back, so that the
    // drawing and the clean-up of unused objects only ever touch a copy.
    const auto raw = writeDocBytes(ctx, doc, false, &message);
    if (!raw) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot write PDF: ") + message);
        return std::nullopt;
    }
    OpenResult copy = openPdfBytes(ctx, raw->constData(), size_t(raw->size()));
    if (!copy.doc) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot reread written PDF: ") + copy.message);
        return std::nullopt;
    }
    const int n = std::min(copy.pageCount, int(plans.size()));
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        const OverlayPlan &plan = plans[size_t(i)];
        if (plan.empty())
            continue;
        pdf_obj *pageObj = nullptr;
        fz_try(ctx) pageObj = pdf_lookup_page_obj(ctx, copy.doc, i);
        fz_catch(ctx) pageObj = nullptr;
        ok = pageObj && applyOverlay(ctx, copy.doc, pageObj, plan);
    }
    std::optional<QByteArray> result;
    if (ok)
        result = writeDocBytes(ctx, copy.doc, true, &message);
    else
        message = lastError(ctx);
    pdf_drop_document(ctx, copy.doc);
    if (!result)
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot write PDF: ") + message);
    else if (archival)
        result = writeArchival(ctx, *result, error);
    return result;
}

} // namespace pdf::detail
