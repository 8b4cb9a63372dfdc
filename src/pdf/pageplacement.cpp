/*
 * Turns a page of one PDF into a form object of another and draws it under an existing page's
 * content. placePageBeneath checks its input, locks both documents and works out one matrix; place
 * then runs the MuPDF steps in a single fz_try. There pageAsForm copies the source through the
 * CopyMap into two nested forms, and drawBeneath names the outer one in the page's resources and
 * puts a short stream before the old content. The helpers throw by longjmp, so each releases what
 * it holds before rethrowing, and place turns the error into a bool.
 */
#include "pdf/pageplacement.h"

#include "pdf/doccore_p.h"
#include "pdf/objectcopy_p.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QByteArray>

#include <algorithm>
#include <mutex>

namespace tavrel::pdf {

using namespace detail;

namespace {

// Annotation flags that keep an annotation off the screen.
constexpr int kInvisible = 1;
constexpr int kHidden = 2;
constexpr int kNoView = 32;

// Called inside fz_try regions from here on: raw MuPDF objects only.

void appendStream(fz_context *ctx, fz_buffer *into, pdf_obj *stm)
{
    if (!pdf_is_stream(ctx, stm))
        return;
    fz_buffer *part = pdf_load_stream(ctx, stm);
    fz_try(ctx)
    {
        fz_append_buffer(ctx, into, part);
        // Keeps the last token of one stream apart from the first of the next: "Q" followed by "q"
        // would otherwise read as "Qq".
        fz_append_byte(ctx, into, '\n');
    }
    fz_always(ctx) fz_drop_buffer(ctx, part);
    fz_catch(ctx) fz_rethrow(ctx);
}

// The page's content streams, decoded and joined.
void appendContent(fz_context *ctx, fz_buffer *into, pdf_obj *contents)
{
    // A missing entry also takes this path; appendStream skips it and the buffer stays empty.
    if (!pdf_is_array(ctx, contents))
        return appendStream(ctx, into, contents);
    for (int i = 0, n = pdf_array_len(ctx, contents); i < n; ++i)
        appendStream(ctx, into, pdf_array_get(ctx, contents, i));
}

// Puts `value` under a key of that name and lets go of it, also when the
// put fails.
void putNamedDrop(fz_context *ctx, pdf_obj *dict, const char *name, pdf_obj *value)
{
    fz_try(ctx) pdf_dict_puts(ctx, dict, name, value);
    fz_always(ctx) pdf_drop_obj(ctx, value);
    fz_catch(ctx) fz_rethrow(ctx);
}

// A form of `dst` over `box` drawing `content` with `resources` (kept).
pdf_obj *addForm(fz_context *ctx, pdf_document *dst, fz_rect box, pdf_obj *resources, pdf_obj *group, fz_buffer *content)
{
    // The caller owns the returned reference. The final 0 given to pdf_add_stream says that the
    // content is not compressed.
    pdf_obj *dict = pdf_new_dict(ctx, dst, 5);
    pdf_obj *form = nullptr;
    fz_try(ctx)
    {
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
        pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), box);
        if (resources)
            pdf_dict_put(ctx, dict, PDF_NAME(Resources), resources);
        if (group)
            pdf_dict_put(ctx, dict, PDF_NAME(Group), group);
        form = pdf_add_stream(ctx, dst, content, dict, 0);
    }
    fz_always(ctx) pdf_drop_obj(ctx, dict);
    fz_catch(ctx) fz_rethrow(ctx);
    return form;
}

// The appearance an annotation shows, or null.
pdf_obj *shownAppearance(fz_context *ctx, pdf_obj *annot)
{
    // The flags are bits, so one match is enough: F = 6 gives 6 & 35 = 2 and hides the annotation,
    // F = 4 gives 0 and shows it. A missing F reads as 0.
    if (pdf_dict_get_int(ctx, annot, PDF_NAME(F)) & (kInvisible | kHidden | kNoView))
        return nullptr;
    pdf_obj *normal = pdf_dict_getp(ctx, annot, "AP/N");
    // A stream also counts as a dictionary in MuPDF, so it has to be ruled out first. A plain
    // dictionary holds one appearance per state, and AS names the current one.
    if (!pdf_is_stream(ctx, normal) && pdf_is_dict(ctx, normal))
        normal = pdf_dict_get(ctx, normal, pdf_dict_get(ctx, annot, PDF_NAME(AS)));
    return pdf_is_stream(ctx, normal) ? normal : nullptr;
}

// Adds the shown annotations of `srcPage` to `xobjects` and the operators
// that draw each into its rectangle, as a reader places an appearance.
void addAnnotations(fz_context *ctx, CopyMap &map, pdf_obj *srcPage, pdf_obj *xobjects, fz_buffer *draw)
{
    pdf_obj *annots = pdf_dict_get(ctx, srcPage, PDF_NAME(Annots));
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
        pdf_obj *annot = pdf_array_get(ctx, annots, i);
        pdf_obj *appearance = shownAppearance(ctx, annot);
        if (!appearance)
            continue;
        const fz_rect rect = pdf_to_rect(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Rect)));
        const fz_rect shown = fz_transform_rect(pdf_to_rect(ctx, pdf_dict_get(ctx, appearance, PDF_NAME(BBox))),
                                                pdf_to_matrix(ctx, pdf_dict_get(ctx, appearance, PDF_NAME(Matrix))));
        // Also keeps the divisions below from dividing by zero.
        if (fz_is_empty_rect(rect) || fz_is_empty_rect(shown))
            continue;
        // With Rect 100 200 150 220 and a shown box of 10 0 110 40, sx and sy are 0.5 and the
        // offset is 100 - 10 * 0.5 = 95 across and 200 up. Do applies the form's own Matrix before
        // this cm, which is why the box was transformed first.
        const float sx = (rect.x1 - rect.x0) / (shown.x1 - shown.x0);
        const float sy = (rect.y1 - rect.y0) / (shown.y1 - shown.y0);
        char name[16];
        // The index makes the name unique among annotations, and the leading A keeps it apart from
        // the page's own "P". Skipped annotations just leave gaps.
        fz_snprintf(name, sizeof name, "A%d", i);
        putNamedDrop(ctx, xobjects, name, copyObject(ctx, map, appearance));
        fz_append_printf(ctx, draw, "q %g 0 0 %g %g %g cm /%s Do Q\n", sx, sy, rect.x0 - shown.x0 * sx,
                         rect.y0 - shown.y0 * sy, name);
    }
}

// The source page as one form of map.dst: its content in a form of its own
// (its graphics state and any damage at its end stay inside), then its
// annotations' appearances.
pdf_obj *pageAsForm(fz_context *ctx, CopyMap &map, pdf_obj *srcPage, fz_rect box)
{
    fz_buffer *content = nullptr;
    fz_buffer *draw = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *group = nullptr;
    pdf_obj *inner = nullptr;
    pdf_obj *outerResources = nullptr;
    pdf_obj *outer = nullptr;
    // These pointers change inside fz_try and are read after a possible longjmp; without fz_var
    // they could hold stale values there.
    fz_var(content);
    fz_var(draw);
    fz_var(resources);
    fz_var(group);
    fz_var(inner);
    fz_var(outerResources);
    fz_var(outer);
    fz_try(ctx)
    {
        content = fz_new_buffer(ctx, 1024);
        appendContent(ctx, content, pdf_dict_get(ctx, srcPage, PDF_NAME(Contents)));
        if (pdf_obj *res = pdf_dict_get_inheritable(ctx, srcPage, PDF_NAME(Resources)))
            resources = copyObject(ctx, map, res);
        if (pdf_obj *g = pdf_dict_get(ctx, srcPage, PDF_NAME(Group)))
            group = copyObject(ctx, map, g);
        // The transparency group goes with the page's content only; annotations are drawn by the
        // outer form, outside that group.
        inner = addForm(ctx, map.dst, box, resources, group, content);
        outerResources = pdf_new_dict(ctx, map.dst, 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, outerResources, PDF_NAME(XObject), 2);
        // The dictionary takes its own reference, so inner is still dropped below.
        pdf_dict_puts(ctx, xobjects, "P", inner);
        draw = fz_new_buffer(ctx, 64);
        fz_append_string(ctx, draw, "q /P Do Q\n");
        addAnnotations(ctx, map, srcPage, xobjects, draw);
        // Must stay the last step that can throw: the cleanup does not drop outer, which passes to
        // the caller.
        outer = addForm(ctx, map.dst, box, outerResources, nullptr, draw);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, content);
        fz_drop_buffer(ctx, draw);
        pdf_drop_obj(ctx, resources);
        pdf_drop_obj(ctx, group);
        pdf_drop_obj(ctx, inner);
        pdf_drop_obj(ctx, outerResources);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return outer;
}

// A resource name the page's forms do not use yet.
void freeFormName(fz_context *ctx, pdf_obj *xobjects, char *name, size_t size)
{
    // A second placement on the same page finds TvPage taken and gets TvPage1.
    for (int k = 0;; ++k) {
        if (k == 0)
            fz_snprintf(name, size, "TvPage");
        else
            fz_snprintf(name, size, "TvPage%d", k);
        if (!pdf_dict_gets(ctx, xobjects, name))
            return;
    }
}

// Puts `form` on the target page, drawn first through `placement`. The
// page's resources are copied, so pages that share them stay untouched.
void drawBeneath(fz_context *ctx, pdf_document *dst, pdf_obj *dstPage, pdf_obj *form, fz_matrix placement)
{
    pdf_obj *res = pdf_dict_get_inheritable(ctx, dstPage, PDF_NAME(Resources));
    pdf_obj *newRes = pdf_is_dict(ctx, res) ? pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, res)) : pdf_new_dict(ctx, dst, 2);
    // The page now holds the reference, so newRes stays usable as a borrowed pointer. Set on the
    // page itself, it also overrides inherited resources.
    pdf_dict_put_drop(ctx, dstPage, PDF_NAME(Resources), newRes);
    pdf_obj *old = pdf_dict_get(ctx, newRes, PDF_NAME(XObject));
    // The copy above is shallow, so this inner dictionary may still be shared and needs its own
    // copy before a name is added.
    pdf_obj *xobjects = pdf_is_dict(ctx, old) ? pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, old)) : pdf_new_dict(ctx, dst, 1);
    pdf_dict_put_drop(ctx, newRes, PDF_NAME(XObject), xobjects);
    char name[32];
    freeFormName(ctx, xobjects, name, sizeof name);
    pdf_dict_puts(ctx, xobjects, name, form);

    fz_buffer *draw = fz_new_buffer(ctx, 96);
    pdf_obj *stream = nullptr;
    pdf_obj *list = nullptr;
    fz_var(stream);
    fz_var(list);
    fz_try(ctx)
    {
        // The q and Q pair keeps the matrix from reaching the page's own content that follows.
        fz_append_printf(ctx, draw, "q %g %g %g %g %g %g cm /%s Do Q\n", placement.a, placement.b, placement.c, placement.d,
                         placement.e, placement.f, name);
        stream = pdf_add_stream(ctx, dst, draw, nullptr, 0);
        pdf_obj *contents = pdf_dict_get(ctx, dstPage, PDF_NAME(Contents));
        list = pdf_new_array(ctx, dst, 2);
        pdf_array_push(ctx, list, stream);
        if (pdf_is_array(ctx, contents))
            for (int i = 0, n = pdf_array_len(ctx, contents); i < n; ++i)
                pdf_array_push(ctx, list, pdf_array_get(ctx, contents, i));
        else if (contents)
            pdf_array_push(ctx, list, contents);
        // Old streams were pushed one by one because Contents may not nest arrays. Replacing the
        // entry comes last, so an earlier failure leaves the old content in use.
        pdf_dict_put(ctx, dstPage, PDF_NAME(Contents), list);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, list);
        pdf_drop_obj(ctx, stream);
        fz_drop_buffer(ctx, draw);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

bool place(fz_context *ctx, CopyMap &map, pdf_obj *dstPage, pdf_obj *srcPage, fz_rect box, fz_matrix placement)
{
    pdf_obj *form = nullptr;
    bool ok = false;
    fz_var(form);
    fz_var(ok);
    fz_try(ctx)
    {
        form = pageAsForm(ctx, map, srcPage, box);
        drawBeneath(ctx, map.dst, dstPage, form, placement);
        ok = true;
    }
    // Dropped on success too, since the page's XObject dictionary holds its own reference.
    fz_always(ctx) pdf_drop_obj(ctx, form);
    fz_catch(ctx) ok = false;
    return ok;
}

} // namespace

bool placePageBeneath(SmartPDFDocument &target, int index, const SmartPDFPage &source, const QRectF &frame, PdfError *error)
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return false;
    }
    const std::shared_ptr<SmartPDFPage> targetPage = target.smartPage(index);
    const std::shared_ptr<DocCore> to = PageAccess::core(target);
    const std::shared_ptr<DocCore> from = PageAccess::core(source);
    // The same core on both sides would mean locking one mutex twice below. A frame without
    // positive width and height is not valid either.
    if (!targetPage || !frame.isValid() || to == from) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("no page to place a page on"));
        return false;
    }
    // Takes both mutexes without deadlock, even when another thread places pages in the opposite
    // direction.
    std::scoped_lock lock(to->mutex, from->mutex);
    pdf_obj *dstPage = PageAccess::object(*targetPage);
    pdf_obj *srcPage = PageAccess::object(source);
    const PageGeometry page = pageGeometry(ctx, srcPage);
    const PageGeometry paper = pageGeometry(ctx, dstPage);
    if (page.deviceWidth <= 0 || page.deviceHeight <= 0) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("the page has no size"));
        return false;
    }
    // Turned as the page shows, its top left at the origin of a y-down
    // space; then shrunk and centred in the frame, y up again.
    const double scale = std::min({1.0, frame.width() / page.deviceWidth, frame.height() / page.deviceHeight});
    // Frame x 50, y 100, 300 by 200, with a 600 by 800 page: scale is min(1, 0.5, 0.25) = 0.25. On
    // paper whose media box spans 0 to 842 upwards, the centre is (200, 642).
    const double centreX = paper.mediaBox.x0 + frame.center().x();
    const double centreY = paper.mediaBox.y1 - frame.center().y();
    // Continuing those numbers, the page's top left lands at (200 - 75, 642 + 100) = (125, 742),
    // 100 points below the paper's top. The negative scale turns y upwards again. fz_concat
    // applies toDevice first, then this matrix.
    const fz_matrix onPaper = fz_make_matrix(float(scale), 0, 0, float(-scale), float(centreX - scale * page.deviceWidth / 2),
                                             float(centreY + scale * page.deviceHeight / 2));
    // The form's box clips to the media box.
    if (!place(ctx, to->copyMapFrom(*from), dstPage, srcPage, page.mediaBox, fz_concat(page.toDevice, onPaper))) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot place page: ") + lastError(ctx));
        return false;
    }
    return true;
}

} // namespace tavrel::pdf
