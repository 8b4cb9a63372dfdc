#include "pdf/pdfio_p.h"

#include "pdf/objectstreams_p.h"
#include "pdf/pageoverlay_p.h"
#include "pdf/pagetree_p.h"
#include "pdf/pdfa_p.h"

#include "foundation/log.h"

#include <algorithm>

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::pdf::detail {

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

namespace {

// Whether two fields (of any documents) have the same name at every level
// up to the form, so that one is a copy of the other.
bool sameQualifiedName(fz_context *ctx, pdf_obj *a, pdf_obj *b)
{
    for (int depth = 0; depth < 32; ++depth) {
        const bool aEnd = !pdf_is_dict(ctx, a);
        const bool bEnd = !pdf_is_dict(ctx, b);
        if (aEnd || bEnd)
            return aEnd && bEnd;
        if (pdf_objcmp(ctx, pdf_dict_get(ctx, a, PDF_NAME(T)), pdf_dict_get(ctx, b, PDF_NAME(T))) != 0)
            return false;
        a = pdf_dict_get(ctx, a, PDF_NAME(Parent));
        b = pdf_dict_get(ctx, b, PDF_NAME(Parent));
    }
    return false;
}

// The copy of the named field `srcField` that another widget of `page`
// already belongs to, or null.
pdf_obj *copiedFieldOnPage(fz_context *ctx, pdf_obj *page, pdf_obj *widget, pdf_obj *srcField)
{
    if (!pdf_is_string(ctx, pdf_dict_get(ctx, srcField, PDF_NAME(T))))
        return nullptr;
    pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
        pdf_obj *other = pdf_array_get(ctx, annots, i);
        if (pdf_to_num(ctx, other) == pdf_to_num(ctx, widget))
            continue;
        pdf_obj *field = pdf_dict_get(ctx, other, PDF_NAME(Parent));
        for (int depth = 0; pdf_is_dict(ctx, field) && depth < 32; ++depth) {
            if (sameQualifiedName(ctx, field, srcField))
                return field;
            field = pdf_dict_get(ctx, field, PDF_NAME(Parent));
        }
    }
    return nullptr;
}

// A copied widget keeps its field: the fields above it are copied too, each
// holding only this widget, so that the copy neither pulls in the other
// pages of the field's widgets nor loses what the widget inherits (its type,
// name and value). Widgets of one field on one page share one copy of it
// (radio buttons of a group keep excluding each other), whether they come
// with their page or one by one. A new topmost copy joins the document's
// form.
void carryField(fz_context *ctx, pdf_document *dst, CopyMap &map, pdf_obj *widgetSrc, pdf_obj *widget,
                pdf_obj *page)
{
    pdf_obj *copy = nullptr;
    pdf_obj *grafted = nullptr;
    pdf_obj *child = pdf_keep_obj(ctx, widget);
    fz_var(copy);
    fz_var(grafted);
    fz_var(child);
    fz_try(ctx)
    {
        pdf_obj *joined = nullptr;
        pdf_obj *parent = pdf_dict_get(ctx, widgetSrc, PDF_NAME(Parent));
        for (int depth = 0; pdf_is_dict(ctx, parent) && depth < 32; ++depth) {
            joined = copiedFieldOnPage(ctx, page, widget, parent);
            if (joined) {
                pdf_obj *kids = pdf_dict_get(ctx, joined, PDF_NAME(Kids));
                if (!pdf_is_array(ctx, kids))
                    kids = pdf_dict_put_array(ctx, joined, PDF_NAME(Kids), 1);
                pdf_array_push(ctx, kids, child);
                pdf_dict_put(ctx, child, PDF_NAME(Parent), joined);
                break;
            }
            copy = pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, parent));
            pdf_dict_del(ctx, copy, PDF_NAME(Kids));
            pdf_dict_del(ctx, copy, PDF_NAME(Parent));
            pdf_dict_del(ctx, copy, PDF_NAME(P));
            grafted = copyObject(ctx, map, copy);
            pdf_drop_obj(ctx, copy);
            copy = nullptr;
            pdf_obj *field = pdf_add_object(ctx, dst, grafted);
            pdf_drop_obj(ctx, grafted);
            grafted = field;
            pdf_array_push(ctx, pdf_dict_put_array(ctx, field, PDF_NAME(Kids), 1), child);
            pdf_dict_put(ctx, child, PDF_NAME(Parent), field);
            pdf_drop_obj(ctx, child);
            child = grafted;
            grafted = nullptr;
            parent = pdf_dict_get(ctx, parent, PDF_NAME(Parent));
        }
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, dst), PDF_NAME(Root));
        pdf_obj *form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
        if (!pdf_is_dict(ctx, form))
            form = pdf_dict_put_dict(ctx, root, PDF_NAME(AcroForm), 4);
        pdf_obj *fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
        if (!pdf_is_array(ctx, fields))
            fields = pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 4);
        if (!joined)
            pdf_array_push(ctx, fields, child);
        // The form's defaults (font resources, default appearance) draw the
        // field when a reader makes its appearance anew.
        pdf_document *src = pdf_get_bound_document(ctx, widgetSrc);
        pdf_obj *srcForm = src ? pdf_dict_getp(ctx, pdf_trailer(ctx, src), "Root/AcroForm") : nullptr;
        static const char *const keys[] = {"DA", "DR", "NeedAppearances"};
        for (const char *key : keys) {
            pdf_obj *value = pdf_dict_gets(ctx, srcForm, key);
            if (value && !pdf_dict_gets(ctx, form, key))
                pdf_dict_puts_drop(ctx, form, key, copyObject(ctx, map, value));
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, child);
        pdf_drop_obj(ctx, grafted);
        pdf_drop_obj(ctx, copy);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace

namespace {

bool copyAnnotationWith(fz_context *ctx, pdf_document *dst, pdf_obj *page, pdf_obj *annot, CopyMap &used)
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
        pdf_obj *src = pdf_resolve_indirect(ctx, annot);
        copy = pdf_copy_dict(ctx, src);
        pdf_dict_del(ctx, copy, PDF_NAME(P));
        pdf_dict_del(ctx, copy, PDF_NAME(Popup));
        pdf_dict_del(ctx, copy, PDF_NAME(Parent));
        grafted = copyObject(ctx, used, copy);
        ref = pdf_add_object(ctx, dst, grafted);
        pdf_dict_put(ctx, ref, PDF_NAME(P), page);
        pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        if (!pdf_is_array(ctx, annots))
            annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
        pdf_array_push(ctx, annots, ref);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, src, PDF_NAME(Subtype)), PDF_NAME(Widget)))
            carryField(ctx, dst, used, src, ref, page);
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

} // namespace

bool copyAnnotation(fz_context *ctx, pdf_document *dst, pdf_obj *page, pdf_obj *annot, CopyMap *map)
{
    // An annotation copied on its own brings what it needs along.
    CopyMap own{dst, {}, nullptr};
    return copyAnnotationWith(ctx, dst, page, annot, map ? *map : own);
}

int annotationCount(fz_context *ctx, pdf_obj *page)
{
    int n = 0;
    fz_var(n);
    fz_try(ctx) n = pdf_array_len(ctx, pdf_dict_get(ctx, page, PDF_NAME(Annots)));
    fz_catch(ctx) n = 0;
    return n;
}

pdf_obj *keptAnnotationAt(fz_context *ctx, pdf_obj *page, int i)
{
    pdf_obj *annot = nullptr;
    fz_var(annot);
    fz_try(ctx)
    {
        pdf_obj *entry = pdf_array_get(ctx, pdf_dict_get(ctx, page, PDF_NAME(Annots)), i);
        if (pdf_is_dict(ctx, entry))
            annot = pdf_keep_obj(ctx, entry);
    }
    fz_catch(ctx) annot = nullptr;
    return annot;
}

pdf_obj *lookupPageObject(fz_context *ctx, pdf_document *doc, int index)
{
    pdf_obj *obj = nullptr;
    fz_var(obj);
    fz_try(ctx) obj = pdf_lookup_page_obj(ctx, doc, index);
    fz_catch(ctx) obj = nullptr;
    return obj;
}

namespace {

// MuPDF's page graft leaves the annotations behind (they point at their
// page); a page that moves or is copied keeps them.
void copyAnnotationsOf(fz_context *ctx, pdf_document *dst, pdf_obj *dstPage, pdf_document *src, int from,
                       CopyMap &map)
{
    pdf_obj *srcPage = lookupPageObject(ctx, src, from);
    const int n = annotationCount(ctx, srcPage);
    for (int i = 0; i < n; ++i) {
        pdf_obj *annot = keptAnnotationAt(ctx, srcPage, i);
        if (annot)
            copyAnnotation(ctx, dst, dstPage, annot, &map);
        pdf_drop_obj(ctx, annot);
    }
}

// Layers the page's content refers to keep their state (hidden ones stay
// hidden): the source's optional content list comes along, through the same
// map as the page so that both name the same layer objects.
void carryOptionalContent(fz_context *ctx, pdf_document *dst, pdf_document *src, CopyMap &map)
{
    pdf_obj *grafted = nullptr;
    fz_var(grafted);
    fz_try(ctx)
    {
        pdf_obj *from = pdf_dict_getp(ctx, pdf_trailer(ctx, src), "Root/OCProperties");
        if (pdf_is_dict(ctx, from)) {
            pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, dst), PDF_NAME(Root));
            pdf_obj *to = pdf_dict_get(ctx, root, PDF_NAME(OCProperties));
            grafted = copyObject(ctx, map, from);
            if (!pdf_is_dict(ctx, to)) {
                pdf_dict_put(ctx, root, PDF_NAME(OCProperties), grafted);
            } else {
                // Another page brought a list already: add the layers it lacks,
                // and their hidden state.
                pdf_obj *d = pdf_dict_get(ctx, to, PDF_NAME(D));
                if (!pdf_is_dict(ctx, d))
                    d = pdf_dict_put_dict(ctx, to, PDF_NAME(D), 2);
                struct Merge
                {
                    pdf_obj *into;
                    pdf_obj *key;
                    pdf_obj *from;
                };
                const Merge merges[] = {{to, PDF_NAME(OCGs), pdf_dict_get(ctx, grafted, PDF_NAME(OCGs))},
                                        {d, PDF_NAME(OFF), pdf_dict_getp(ctx, grafted, "D/OFF")}};
                for (const Merge &m : merges) {
                    if (!pdf_is_array(ctx, m.from))
                        continue;
                    pdf_obj *list = pdf_dict_get(ctx, m.into, m.key);
                    if (!pdf_is_array(ctx, list))
                        list = pdf_dict_put_array(ctx, m.into, m.key, pdf_array_len(ctx, m.from));
                    for (int i = 0, n = pdf_array_len(ctx, m.from); i < n; ++i) {
                        pdf_obj *item = pdf_array_get(ctx, m.from, i);
                        if (!pdf_array_contains(ctx, list, item))
                            pdf_array_push(ctx, list, item);
                    }
                }
            }
        }
    }
    fz_always(ctx) pdf_drop_obj(ctx, grafted);
    fz_catch(ctx) QZ_LOG_WARNING(QStringLiteral("#pdf cannot carry optional content: ") + lastError(ctx));
}

} // namespace

pdf_obj *graftPageAt(fz_context *ctx, pdf_document *dst, int to, pdf_document *src, int from, CopyMap &map)
{
    // A page that cannot be read is never copied as an empty one: the edit
    // fails and the page stays where it is.
    if (!pageReadable(ctx, src, from)) {
        fz_try(ctx) fz_throw(ctx, FZ_ERROR_GENERIC, "page %d cannot be read", from);
        fz_catch(ctx) {}
        return nullptr;
    }
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        copyPage(ctx, map, to, src, from);
        ok = true;
    }
    fz_catch(ctx) ok = false;
    pdf_obj *ref = ok ? pageReference(ctx, dst, to) : nullptr;
    if (ref) {
        copyAnnotationsOf(ctx, dst, ref, src, from, map);
        carryOptionalContent(ctx, dst, src, map);
    }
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

namespace {

// A US Letter page without content at `index`.
bool insertBlankPage(fz_context *ctx, pdf_document *doc, int index)
{
    pdf_obj *page = nullptr;
    bool ok = false;
    fz_var(page);
    fz_var(ok);
    fz_try(ctx)
    {
        page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 612, 792), 0, nullptr, nullptr);
        pdf_insert_page(ctx, doc, index, page);
        ok = true;
    }
    fz_always(ctx) pdf_drop_obj(ctx, page);
    fz_catch(ctx) ok = false;
    return ok;
}

// The pages grafted one by one into a new document, which
// reads every object through MuPDF's tolerant lookups (an object that cannot
// be loaded arrives as null). A page that cannot be copied stands empty, so
// that the page numbers stay. The document's attributes come along.
std::optional<QByteArray> writeRegrafted(fz_context *ctx, pdf_document *doc, QString *message)
{
    pdf_document *copy = nullptr;
    int count = 0;
    fz_var(copy);
    fz_var(count);
    // One map for all pages: what pages share (fonts, images) is copied
    // once, so that the copy is about the size of the file.
    fz_try(ctx)
    {
        count = pdf_count_pages(ctx, doc);
        copy = pdf_create_document(ctx);
    }
    fz_catch(ctx)
    {
        pdf_drop_document(ctx, copy);
        if (message)
            *message = lastError(ctx);
        return std::nullopt;
    }
    CopyMap map{copy, {}, nullptr};
    fz_try(ctx)
    {
        pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
        if (pdf_is_dict(ctx, info))
            pdf_dict_put_drop(ctx, pdf_trailer(ctx, copy), PDF_NAME(Info), copyObject(ctx, map, info));
    }
    fz_catch(ctx)
    {
        pdf_drop_document(ctx, copy);
        if (message)
            *message = lastError(ctx);
        return std::nullopt;
    }
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        pdf_obj *page = graftPageAt(ctx, copy, i, doc, i, map);
        ok = page || insertBlankPage(ctx, copy, i);
        pdf_drop_obj(ctx, page);
    }
    std::optional<QByteArray> bytes;
    if (ok)
        bytes = writeDocBytes(ctx, copy, true, message);
    else if (message)
        *message = lastError(ctx);
    pdf_drop_document(ctx, copy);
    return bytes;
}

} // namespace

namespace {

// Where the walk below stands: the objects still to look at and those met.
struct NullWalk
{
    std::vector<pdf_obj *> pending;
    std::vector<char> seen;
    bool directNull = false;
};

// Looks at `obj` and the direct objects inside it; an indirect one met
// there waits in walk.pending. Whether a dictionary entry found is null.
bool dictEntryIsNull(fz_context *ctx, NullWalk &walk, pdf_obj *obj, int depth)
{
    // Makers nest direct objects a few levels deep; a file nested deeper is
    // treated as one that holds such an entry, which only costs size.
    if (depth > 64)
        return true;
    const bool dict = pdf_is_dict(ctx, obj);
    const int n = dict ? pdf_dict_len(ctx, obj) : pdf_array_len(ctx, obj);
    for (int i = 0; i < n; ++i) {
        pdf_obj *value = dict ? pdf_dict_get_val(ctx, obj, i) : pdf_array_get(ctx, obj, i);
        if (pdf_is_indirect(ctx, value)) {
            const int num = pdf_to_num(ctx, value);
            // A reference to an object the file lacks, or to a null one:
            // arrays read it as null anyway, dictionaries do not.
            if (num <= 0 || size_t(num) >= walk.seen.size() || !pdf_resolve_indirect(ctx, value)) {
                if (dict)
                    return true;
                continue;
            }
            if (!walk.seen[size_t(num)]) {
                walk.seen[size_t(num)] = 1;
                walk.pending.push_back(value);
            }
        } else if (!value) {
            if (dict && walk.directNull)
                return true;
        } else if ((pdf_is_dict(ctx, value) || pdf_is_array(ctx, value))
                   && dictEntryIsNull(ctx, walk, value, depth + 1)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool holdsNullEntry(fz_context *ctx, pdf_document *doc, bool directNull)
{
    NullWalk walk;
    walk.directNull = directNull;
    bool found = false;
    fz_var(found);
    fz_try(ctx)
    {
        walk.seen.assign(size_t(std::max(pdf_xref_len(ctx, doc), 0)), 0);
        walk.pending.push_back(pdf_trailer(ctx, doc));
        while (!found && !walk.pending.empty()) {
            pdf_obj *obj = pdf_resolve_indirect(ctx, walk.pending.back());
            walk.pending.pop_back();
            found = dictEntryIsNull(ctx, walk, obj, 0);
        }
    }
    // An object that cannot be read is what the damaged path is for.
    fz_catch(ctx) found = true;
    return found;
}

namespace {

// Whether written bytes open again with every page: a write MuPDF had to
// patch around damage is checked before it stands for the document.
bool reopensWithPages(fz_context *ctx, const QByteArray &bytes, int pages)
{
    OpenResult again = openPdfBytes(ctx, bytes.constData(), size_t(bytes.size()));
    const bool ok = again.doc && again.pageCount == pages;
    pdf_drop_document(ctx, again.doc);
    return ok;
}

// A damaged document (one MuPDF repaired) is written as it is, so that it
// reads and looks as it did when opened: collecting unused objects would
// turn its references to objects that are missing into null, and loading
// objects to mark them starts MuPDF's repair again, which may lose the page
// tree. Only when no plain write can be made do the pages go over into a
// new document one by one; a result that no longer holds all `pages` pages
// of the document's list never stands for the document.
std::optional<QByteArray> writeDamaged(fz_context *ctx, pdf_document *doc, int pages, QString *message)
{
    auto bytes = writeDocBytes(ctx, doc, false, message);
    if (bytes && reopensWithPages(ctx, *bytes, pages))
        return bytes;
    bytes = writeRegrafted(ctx, doc, message);
    if (bytes && reopensWithPages(ctx, *bytes, pages))
        return bytes;
    if (bytes && message)
        *message = QStringLiteral("the damaged file lost pages when MuPDF repaired it again");
    return std::nullopt;
}

} // namespace

namespace {

// Bytes in a memory file of their own, so that MuPDF can open them by path
// and append to them: an incremental write needs to read the file it
// appends to, which MuPDF can only do for files.
class MemoryFile
{
public:
    explicit MemoryFile(const QByteArray &bytes) : m_fd(memfd_create("tavrel-pdf", MFD_CLOEXEC))
    {
        qsizetype done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0 && errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
            } else if (n > 0) {
                done += n;
            }
        }
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QByteArray path() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }
    std::optional<QByteArray> contents() const
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return std::nullopt;
        QByteArray out(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(m_fd, out.data() + done, size_t(out.size() - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            done += n;
        }
        return out;
    }

private:
    int m_fd = -1;
};

pdf_document *openPdfPath(fz_context *ctx, const char *path)
{
    pdf_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
    {
        doc = pdf_open_document(ctx, path);
        if (pdf_needs_password(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the written PDF needs a password");
    }
    fz_catch(ctx)
    {
        pdf_drop_document(ctx, doc);
        doc = nullptr;
    }
    return doc;
}

bool saveAppended(fz_context *ctx, pdf_document *doc, const char *path)
{
    bool ok = false;
    fz_var(ok);
    pdf_write_options opts = pdf_default_write_options;
    opts.do_incremental = 1;
    opts.do_compress = 1;
    fz_try(ctx)
    {
        pdf_save_document(ctx, doc, path, &opts);
        ok = true;
    }
    fz_catch(ctx) ok = false;
    return ok;
}

// `written` with plans[i] drawn over page i, the drawing appended as an
// incremental update; nothing when that cannot be done here (the caller then
// writes the drawn copy whole).
std::optional<QByteArray> appendedDrawing(fz_context *ctx, const QByteArray &written,
                                          const std::vector<OverlayPlan> &plans, QString *message)
{
    MemoryFile file(written);
    if (!file.isOpen())
        return std::nullopt;
    const QByteArray path = file.path();
    pdf_document *copy = openPdfPath(ctx, path.constData());
    if (!copy)
        return std::nullopt;
    bool ok = pdf_can_be_saved_incrementally(ctx, copy) && !pdf_was_repaired(ctx, copy);
    const int n = int(plans.size());
    for (int i = 0; i < n && ok; ++i) {
        const OverlayPlan &plan = plans[size_t(i)];
        if (plan.empty())
            continue;
        pdf_obj *pageObj = lookupPageObject(ctx, copy, i);
        ok = pageObj && applyOverlay(ctx, copy, pageObj, plan);
    }
    ok = ok && saveAppended(ctx, copy, path.constData());
    if (!ok && message)
        *message = lastError(ctx);
    pdf_drop_document(ctx, copy);
    return ok ? file.contents() : std::nullopt;
}

// `written` packed into object streams, when the packed bytes open again
// without repair and with all `pages` pages; else nothing. A packed file
// that does not read as the written one never stands for it.
// Whether packed bytes open again without repair and with all `pages`
// pages: a packed file that does not read as the document never stands
// for it.
bool packedReadsSound(fz_context *ctx, const QByteArray &packed, int pages)
{
    OpenResult again = openPdfBytes(ctx, packed.constData(), size_t(packed.size()));
    const bool ok = again.doc && again.pageCount == pages && !pdf_was_repaired(ctx, again.doc);
    pdf_drop_document(ctx, again.doc);
    return ok;
}

std::optional<QByteArray> packedCopy(fz_context *ctx, const QByteArray &written, int pages)
{
    OpenResult unpacked = openPdfBytes(ctx, written.constData(), size_t(written.size()));
    std::optional<QByteArray> packed;
    if (unpacked.doc && !pdf_was_repaired(ctx, unpacked.doc))
        packed = packedIntoObjectStreams(ctx, unpacked.doc, written.size());
    pdf_drop_document(ctx, unpacked.doc);
    if (!packed || !packedReadsSound(ctx, *packed, pages))
        return std::nullopt;
    return packed;
}

} // namespace

std::optional<QByteArray> writeWithOverlays(fz_context *ctx, pdf_document *doc, const std::vector<OverlayPlan> &plans,
                                            PdfError *error, bool archival, qint64 sourceBytes)
{
    QString message;
    const bool damaged = pdf_was_repaired(ctx, doc);
    const bool drawing = std::any_of(plans.begin(), plans.end(), [](const OverlayPlan &p) { return !p.empty(); });
    std::optional<QByteArray> raw;
    if (damaged) {
        // A damaged file that came with its objects packed is written packed
        // in one go, every object kept as MuPDF repaired it, as the write
        // below keeps them; its check is the one packing after it makes.
        if (!drawing && !archival && sourceBytes > 0 && readFromObjectStreams(ctx, doc)) {
            auto packed = packedAsItIs(ctx, doc);
            if (packed && packedReadsSound(ctx, *packed, int(plans.size())))
                return packed;
        }
        raw = writeDamaged(ctx, doc, int(plans.size()), &message);
    } else {
        // A sound file that came with its objects packed is written packed
        // in one go: MuPDF's write would unpack them, and packing its bytes
        // afterwards meant reading them all once more.
        if (!drawing && !archival && sourceBytes > 0 && readFromObjectStreams(ctx, doc)) {
            auto packed = packedWhatIsUsed(ctx, doc);
            if (packed && !pdf_was_repaired(ctx, doc) && packedReadsSound(ctx, *packed, int(plans.size())))
                return packed;
        }
        // A sound document is written once, without the objects nothing
        // uses any more (those of removed pages among them); a drawing is
        // appended to these bytes below. A damaged object that nothing uses
        // is left out the same way, so that every file that opens can be
        // stored. Damage in use stops the write: MuPDF did not need to
        // repair the file, yet it is damaged.
        // An entry naming an object the file lacks would be written as
        // null and read otherwise: such a file goes the damaged file's way.
        const bool absent = holdsNullEntry(ctx, doc, false);
        if (!absent && !pdf_was_repaired(ctx, doc))
            raw = writeDocBytes(ctx, doc, true, &message);
        // Writing loads every object; one that fails makes MuPDF repair the
        // file there and then, and what it wrote meanwhile may lack the
        // page tree. The file is damaged after all.
        if (!raw || pdf_was_repaired(ctx, doc))
            raw = writeDamaged(ctx, doc, int(plans.size()), &message);
    }
    if (!raw) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot write PDF: ") + message);
        return std::nullopt;
    }
    // Packing costs a second parse and write, so it is done only where the
    // document itself, before anything is drawn onto it, came out larger
    // than its files: they packed their objects, MuPDF cannot.
    const bool pack = !archival && sourceBytes > 0 && raw->size() > sourceBytes + sourceBytes / 20;
    std::optional<QByteArray> result;
    if (!drawing) {
        result = std::move(raw);
    } else if ((result = appendedDrawing(ctx, *raw, plans, &message))) {
        // The drawing went in as an update appended to the bytes just
        // written: the document was written once.
    } else {
        // The kept document never carries the drawing: it goes into a copy.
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
            pdf_obj *pageObj = lookupPageObject(ctx, copy.doc, i);
            ok = pageObj && applyOverlay(ctx, copy.doc, pageObj, plan);
        }
        if (ok)
            result = writeDocBytes(ctx, copy.doc, !damaged, &message);
        else
            message = lastError(ctx);
        pdf_drop_document(ctx, copy.doc);
        if (!result) {
            setError(error, PdfErrorCode::damaged, QStringLiteral("cannot write PDF: ") + message);
            return std::nullopt;
        }
    }
    if (archival)
        return writeArchival(ctx, *result, error);
    if (pack)
        if (auto packed = packedCopy(ctx, *result, int(plans.size())))
            result = std::move(packed);
    return result;
}

} // namespace tavrel::pdf::detail
