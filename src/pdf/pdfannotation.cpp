/*
 * Reads an annotation's subtype and text through MuPDF, and drops the handle's object, each under
 * the mutex of the core that the handle points to.
 */
#include "pdf/pdfannotation.h"

#include "pdf/annotationhandle_p.h"

namespace tavrel::pdf {

using namespace detail;

AnnotationHandle::~AnnotationHandle()
{
    std::lock_guard lock(core->mutex);
    if (fz_context *ctx = threadContext())
        pdf_drop_obj(ctx, obj);
}

PdfAnnotation::PdfAnnotation() = default;
PdfAnnotation::~PdfAnnotation() = default;
// Copies share one handle, so they compare equal and the object is dropped once, with the last of
// them.
PdfAnnotation::PdfAnnotation(const PdfAnnotation &) = default;
PdfAnnotation &PdfAnnotation::operator=(const PdfAnnotation &) = default;

namespace {

QString readName(const AnnotationHandle *h, bool contents)
{
    if (!h)
        return {};
    fz_context *ctx = threadContext();
    if (!ctx)
        return {};
    std::lock_guard lock(h->core->mutex);
    const char *text = nullptr;
    fz_var(text);
    fz_try(ctx)
    {
        text = contents ? pdf_dict_get_text_string(ctx, h->obj, PDF_NAME(Contents))
                        : pdf_to_name(ctx, pdf_dict_get(ctx, h->obj, PDF_NAME(Subtype)));
    }
    fz_catch(ctx) text = nullptr;
    // The text is borrowed from the MuPDF object, so it is copied into the QString while the lock
    // is still held.
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

QString PdfAnnotation::subtype() const { return readName(m_handle.get(), false); }
QString PdfAnnotation::contents() const { return readName(m_handle.get(), true); }

} // namespace tavrel::pdf
