/*
 * Wraps one page of a MuPDF document: it reads text, boxes and annotations, draws the page, copies
 * it into a document of its own and makes new pages from images. A page owns a reference to its
 * PDF object and shares a DocCore, whose mutex guards the MuPDF work on that document. Text,
 * drawing and cloning find the page through the core's indexOf and fail when it is not listed
 * there. Watermark and similar fields live in the wrapper, not in the PDF object, so drawing
 * brings them in through a temporary copy. Edits settle the document before their first change.
 */
#include "pdf/smartpdfpage.h"

#include "pdf/annotationhandle_p.h"
#include "pdf/doccore_p.h"
#include "pdf/embeddedimage.h"
#include "pdf/pagedraw_p.h"
#include "pdf/pageoverlay_p.h"
#include "pdf/pdfio_p.h"
#include "pdf/smartpdfdocument.h"

#include "foundation/log.h"

#include <QPainter>

#include <cmath>
#include <functional>
#include <optional>
#include <cstring>

namespace tavrel::pdf {

using namespace detail;

namespace {

// A bitmap beyond this is refused: 300 dpi on a 1.2 m square, or about
// 400 MB of RGBA. Outside PDFs may declare any page size.
constexpr double kMaxBitmapPixels = 100.0 * 1000 * 1000;

// A drawing at `dpi` says so, for those that print or place it.
void setResolution(QImage &image, int dpi)
{
    // QImage counts dots per metre in whole numbers, so the value is rounded: 300 dpi is 11811.02
    // and is stored as 11811, which reads back as 299.9994 dpi.
    const int dpm = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
}

// The size of a bitmap of floor(width) x floor(height) pixels; none (and
// cannotCreateBitmap) for sizes no page is drawn at.
std::optional<QSize> bitmapSize(double width, double height, SmartPDFPageError *error)
{
    // The finite test must stand here because NaN passes each of the comparisons. The product is
    // taken in double, where it cannot overflow as int would: an A4 page at 300 dpi is 2479 x
    // 3508, about 8.7 million pixels, and 10000 x 10000 is just still accepted.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1
        || std::floor(width) * std::floor(height) > kMaxBitmapPixels) {
        if (error)
            *error = SmartPDFPageError::cannotCreateBitmap;
        return std::nullopt;
    }
    // The casts cannot overflow: both sides are at least 1 and their product is at most 100
    // million, so neither side exceeds that.
    return QSize(int(std::floor(width)), int(std::floor(height)));
}

// Returns a null image with the error set when the size is refused or the memory cannot be had.
// The pixels are not initialised, unlike those of a white canvas. The format may differ from the
// one asked for, so the caller has to compare and convert at the end.
QImage newBitmap(double width, double height, QImage::Format format, SmartPDFPageError *error)
{
    const std::optional<QSize> size = bitmapSize(width, height, error);
    if (!size)
        return {};
    // Drawn in the format asked for when MuPDF can draw into it, so that a
    // page for the screen is not converted after the drawing; else as RGB
    // and converted then.
    QImage image(*size, drawsInto(format) ? format : QImage::Format_RGB888);
    if (image.isNull() && error)
        *error = SmartPDFPageError::cannotCreateBitmap;
    return image;
}

// The page drawn by `draw` from the document and index it is given: the
// page's own, or, where the page has an overlay, a copy carrying it, so the
// page itself never carries it. The caller holds the core's lock.
SmartPDFPageError drawnWithOverlay(fz_context *ctx, const SmartPDFPage &page, DocCore &core, int index,
                                   const PageGeometry &g,
                                   const std::function<SmartPDFPageError(pdf_document *, int)> &draw)
{
    // indexOf gives a negative index for a page its core does not list, and the callers pass it on
    // unchecked, so this is the one test for it.
    if (index < 0)
        return SmartPDFPageError::cannotGetPageAndContext;
    if (!hasOverlay(page))
        return draw(core.doc, index);
    const OverlayPlan plan = planOverlay(const_cast<SmartPDFPage &>(page), g);
    pdf_obj *copyObj = nullptr;
    auto copy = copyPageIntoNewCore(ctx, core, index, &copyObj, nullptr);
    if (!copy)
        return SmartPDFPageError::cannotGetPageAndContext;
    // The overlay is written into the copy only. If that fails, nothing is drawn, so a page never
    // comes out without its watermark unnoticed.
    const bool applied = applyOverlay(ctx, copy->doc, copyObj, plan);
    // copyPageIntoNewCore hands over a reference to the copied page object. clone() passes it on
    // to a new page; here no one takes it, so it is dropped whether or not the overlay could be
    // applied.
    pdf_drop_obj(ctx, copyObj);
    // The copy holds a single page, so its index is 0 whatever `index` was. The copy is gone when
    // this function returns, so `draw` must not keep the document it is given.
    return applied ? draw(copy->doc, 0) : SmartPDFPageError::cannotGetPageAndContext;
}

// Carries over what exists only in the wrapper and would be lost when the PDF object is copied.
// The id is left out, so a clone does not pass for its source; documentWithPage sets it itself. A
// new wrapper field that affects drawing has to be added here too.
void copyFields(const SmartPDFPage &from, SmartPDFPage &to)
{
    to.setDebug(from.debug());
    to.setWatermarkText(from.watermarkText());
    to.setWatermarkForegroundColor(from.watermarkForegroundColor());
    to.setWatermarkBackgroundColor(from.watermarkBackgroundColor());
    to.setTextRotation(from.textRotation());
    to.setFoundPage(from.foundPage());
}

// Puts a page filled by one image at the front of `doc` and returns a reference the caller must
// drop, or null on failure, with the reason left in the context. Encoded bytes, when given, are
// used in place of the pixels, so a JPEG goes in without being compressed again.
pdf_obj *addImagePage(fz_context *ctx, pdf_document *doc, const QImage &pixels, const QByteArray &encoded,
                      float widthPt, float heightPt)
{
    fz_buffer *buf = nullptr;
    fz_pixmap *pix = nullptr;
    fz_image *image = nullptr;
    fz_buffer *contents = nullptr;
    pdf_obj *imageRef = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *page = nullptr;
    // MuPDF reports errors with longjmp. Without fz_var, a variable assigned inside fz_try could
    // have a stale value in the cleanup below, which would then leak or drop the wrong thing.
    fz_var(buf);
    fz_var(pix);
    fz_var(image);
    fz_var(contents);
    fz_var(imageRef);
    fz_var(resources);
    fz_var(page);
    const bool gray = pixels.format() == QImage::Format_Grayscale8;
    const int w = pixels.width();
    const int h = pixels.height();
    // The bytes of a row that hold pixels, without padding. QImage pads rows to 4 bytes and the
    // pixmap has its own stride: an RGB row of 5 pixels has 15 bytes but takes 16 in the QImage,
    // so the rows are copied one by one.
    const size_t rowBytes = size_t(w) * (gray ? 1 : 3);
    // Taken before fz_try, since a longjmp out of the block skips destructors; no C++ object that
    // needs one may be created inside it.
    const char *encodedData = encoded.constData();
    const size_t encodedSize = size_t(encoded.size());
    fz_try(ctx)
    {
        if (encodedSize > 0) {
            buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(encodedData),
                                                 encodedSize);
            image = fz_new_image_from_buffer(ctx, buf);
        } else {
            pix = fz_new_pixmap(ctx, gray ? fz_device_gray(ctx) : fz_device_rgb(ctx), w, h, nullptr, 0);
            unsigned char *dst = fz_pixmap_samples(ctx, pix);
            const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + stride * y, pixels.constScanLine(y), rowBytes);
            image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        }
        imageRef = pdf_add_image(ctx, doc, image);
        resources = pdf_new_dict(ctx, doc, 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        pdf_dict_puts(ctx, xobjects, "Im0", imageRef);
        contents = fz_new_buffer(ctx, 64);
        // PDF draws an image into the unit square, so the matrix scales it to the page: for 612 x
        // 792 points it reads "q 612 0 0 792 0 0 cm". The q and Q keep that scale from anything
        // added to the contents later.
        fz_append_printf(ctx, contents, "q %g 0 0 %g 0 0 cm /Im0 Do Q\n", widthPt, heightPt);
        page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, widthPt, heightPt), 0, resources, contents);
        pdf_insert_page(ctx, doc, 0, page);
    }
    fz_always(ctx)
    {
        // Runs after success and failure alike. The document holds its own references by then, and
        // dropping null does nothing, so objects not reached before an error need no test.
        // `xobjects` is borrowed from `resources` and is not dropped.
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
        pdf_drop_obj(ctx, imageRef);
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pix);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        // Only on failure: after success this reference is the return value.
        pdf_drop_obj(ctx, page);
        page = nullptr;
    }
    return page;
}

} // namespace

// Takes over the caller's reference to `pageObject`; the destructor drops it.
SmartPDFPage::SmartPDFPage(std::shared_ptr<DocCore> core, void *pageObject)
    : m_core(std::move(core)), m_object(pageObject)
{
}

// The reference is dropped under the lock because it belongs to a document other threads may be
// using. m_core is released only after this body, so the mutex is unlocked before the core can go.
SmartPDFPage::~SmartPDFPage()
{
    std::lock_guard lock(m_core->mutex);
    if (fz_context *ctx = threadContext())
        pdf_drop_obj(ctx, static_cast<pdf_obj *>(m_object));
}

// Derives the page size from the image's own resolution, each axis by itself, so a scan of 200 x
// 100 dpi keeps its proportions. 2480 pixels at 11811 dots per metre give about 595.2 points. A
// resolution under 1 dpi, zero included, counts as not set and is taken as 72, one point per
// pixel.
std::shared_ptr<SmartPDFPage> SmartPDFPage::fromImage(const QImage &image, const QByteArray &encoded, PdfError *error)
{
    const auto dpiOf = [](int dotsPerMeter) {
        const double dpi = dotsPerMeter * 0.0254;
        return dpi >= 1 ? dpi : 72.0;
    };
    const QSizeF size(image.width() * 72.0 / dpiOf(image.dotsPerMeterX()),
                      image.height() * 72.0 / dpiOf(image.dotsPerMeterY()));
    return fromImage(image, size, encoded, error);
}

std::shared_ptr<SmartPDFPage> SmartPDFPage::fromImage(const QImage &image, QSizeF sizeInPoints,
                                                      const QByteArray &encoded, PdfError *error)
{
    // Written as !(x > 0) so that NaN is refused as well. The upper bound also stops infinity
    // before the sizes are narrowed to float.
    if (!(sizeInPoints.width() > 0) || !(sizeInPoints.height() > 0) || sizeInPoints.width() > 200000
        || sizeInPoints.height() > 200000) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("no page size"));
        return nullptr;
    }
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("no image"));
        return nullptr;
    }
    if (double(image.width()) * image.height() > kMaxBitmapPixels) {
        setError(error, PdfErrorCode::tooLarge, QStringLiteral("image of %1 x %2 pixels").arg(image.width()).arg(image.height()));
        return nullptr;
    }
    QImage pixels;
    // addImagePage tells grey from colour by the format alone, so each branch must end in
    // Grayscale8 or RGB888. Grey pixels take a third of the room. An image with an alpha channel
    // becomes RGB even if it is grey.
    if (image.isGrayscale() && !image.hasAlphaChannel()) {
        pixels = image.convertToFormat(QImage::Format_Grayscale8);
    } else if (image.hasAlphaChannel()) {
        // A page has no transparent ground: show the image as on white paper.
        pixels = QImage(image.size(), QImage::Format_RGB888);
        pixels.fill(Qt::white);
        QPainter painter(&pixels);
        painter.drawImage(0, 0, image);
    } else {
        pixels = image.convertToFormat(QImage::Format_RGB888);
    }
    const float widthPt = float(sizeInPoints.width());
    const float heightPt = float(sizeInPoints.height());
    auto core = DocCore::createEmpty(error);
    if (!core)
        return nullptr;
    fz_context *ctx = threadContext();
    // Declared after `core`, so on each return the mutex is unlocked before the last reference to
    // its owner can go.
    std::lock_guard lock(core->mutex);
    pdf_obj *added = addImagePage(ctx, core->doc, pixels, encoded, widthPt, heightPt);
    if (!added) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("cannot make a page of the image: ") + lastError(ctx));
        return nullptr;
    }
    pdf_drop_obj(ctx, added);
    pdf_obj *ref = pageReference(ctx, core->doc, 0);
    if (!ref) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot make a page of the image"));
        return nullptr;
    }
    return PageAccess::make(core, ref);
}

// Only the crop box is told apart; any other value is read as the media box. The rectangle comes
// back in the geometry's mediaBox field in both cases, and is empty without a context.
QRectF SmartPDFPage::boundsForBox(PdfDisplayBox box) const
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return {};
    std::lock_guard lock(m_core->mutex);
    return toQRect(pageGeometry(ctx, static_cast<pdf_obj *>(m_object), box == PdfDisplayBox::crop).mediaBox);
}

int SmartPDFPage::rotation() const
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return 0;
    std::lock_guard lock(m_core->mutex);
    return pageGeometry(ctx, static_cast<pdf_obj *>(m_object)).rotation;
}

void SmartPDFPage::setRotation(int degrees)
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return;
    const int r = normaliseRotation(degrees);
    std::lock_guard lock(m_core->mutex);
    // Must come before the write, while the document is still unchanged; settleDocument says why.
    settleDocument();
    pdf_obj *obj = static_cast<pdf_obj *>(m_object);
    // Sets the absolute angle in the page's own dictionary, where it takes precedence over a
    // Rotate inherited from the page tree. A failure is only logged, and the caller is not told.
    fz_try(ctx) pdf_dict_put_int(ctx, obj, PDF_NAME(Rotate), r);
    fz_catch(ctx) QZ_LOG_WARNING(QStringLiteral("#pdf cannot set page rotation: ") + lastError(ctx));
}

QString SmartPDFPage::string() const
{
    const PageText t = text();
    return t.text;
}

PageText SmartPDFPage::text() const
{
    PageText out;
    fz_context *ctx = threadContext();
    if (!ctx)
        return out;
    std::lock_guard lock(m_core->mutex);
    pdf_obj *obj = static_cast<pdf_obj *>(m_object);
    const PageGeometry g = pageGeometry(ctx, obj);
    const int index = m_core->indexOf(this);
    if (index < 0 || !extractPageText(ctx, m_core->doc, index, g, out)) {
        QZ_LOG_DEBUG(QStringLiteral("#pdf cannot extract page text: ") + lastError(ctx));
        // Text extracted before the failure is thrown away, so the result is complete or empty.
        // The box and rotation are still filled in, as they do not depend on the text.
        out = PageText{};
        out.mediaBox = toQRect(g.mediaBox);
        out.rotation = g.rotation;
    }
    return out;
}

QImage SmartPDFPage::renderImage(int dpi, SmartPDFPageError *error, RenderOptions options) const
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        if (error)
            *error = SmartPDFPageError::cannotGetPageAndContext;
        return {};
    }
    PageGeometry g;
    {
        // Locked only for reading the geometry. renderBitmap takes the lock itself, after the
        // bitmap has been allocated, and reads the geometry again for the drawing.
        std::lock_guard lock(m_core->mutex);
        g = pageGeometry(ctx, static_cast<pdf_obj *>(m_object));
    }
    // Page sizes are in points, 72 to the inch: 612 points at 300 dpi make 2550 pixels. Fractions
    // are cut off in bitmapSize.
    const double k = dpi / 72.0;
    QImage image = renderBitmap(g.deviceWidth * k, g.deviceHeight * k, error, options);
    if (!image.isNull())
        setResolution(image, dpi);
    return image;
}

QImage SmartPDFPage::renderGreyImage(int dpi, SmartPDFPageError *error, RenderOptions options) const
{
    // A format MuPDF cannot draw into takes the longer way: drawn in colour by renderImage, then
    // converted. Otherwise the page is drawn grey directly, with no colour bitmap in between.
    if (!drawsInto(options.format)) {
        QImage image = renderImage(dpi, error, options);
        return image.isNull() ? image : image.convertToFormat(QImage::Format_Grayscale8);
    }
    fz_context *ctx = threadContext();
    if (!ctx) {
        if (error)
            *error = SmartPDFPageError::cannotGetPageAndContext;
        return {};
    }
    std::lock_guard lock(m_core->mutex);
    pdf_obj *obj = static_cast<pdf_obj *>(m_object);
    const PageGeometry g = pageGeometry(ctx, obj);
    const double k = dpi / 72.0;
    const std::optional<QSize> size = bitmapSize(g.deviceWidth * k, g.deviceHeight * k, error);
    if (!size)
        return {};
    const int index = m_core->indexOf(this);
    QImage grey;
    const SmartPDFPageError drawn = drawnWithOverlay(ctx, *this, *m_core, index, g, [&](pdf_document *doc, int at) {
        return drawPageGrey(ctx, doc, at, g, *size, options, grey);
    });
    // A page is drawn grey once, for recognition: the scan it decoded would
    // stay in the shared store for as long as the document lives, the whole
    // reading of the page included.
    dropStoredOf(ctx, m_core->doc);
    if (error)
        *error = drawn;
    if (drawn != SmartPDFPageError::none)
        return {};
    setResolution(grey, dpi);
    return grey;
}

QImage SmartPDFPage::renderBitmap(double width, double height, SmartPDFPageError *error, RenderOptions options) const
{
    // A canvas shared with anyone would be copied at the first pixel drawn.
    QImage &canvas = options.whiteCanvas;
    // The canvas is used only if no one else holds its pixels and it matches the format and the
    // floored size exactly. A caller that still holds the image it put in the options gets a new
    // bitmap, not an error.
    const bool onCanvas = !canvas.isNull() && canvas.isDetached() && canvas.format() == options.format
                          && drawsInto(canvas.format()) && std::isfinite(width) && std::isfinite(height)
                          && double(canvas.width()) == std::floor(width) && double(canvas.height()) == std::floor(height);
    QImage image = onCanvas ? std::move(canvas) : newBitmap(width, height, options.format, error);
    // Lets go of a canvas that did not fit, so it does not take up memory during the drawing.
    canvas = QImage();
    if (image.isNull())
        return image;
    fz_context *ctx = threadContext();
    if (!ctx) {
        if (error)
            *error = SmartPDFPageError::cannotGetPageAndContext;
        return {};
    }
    std::lock_guard lock(m_core->mutex);
    pdf_obj *obj = static_cast<pdf_obj *>(m_object);
    const PageGeometry g = pageGeometry(ctx, obj);
    const int index = m_core->indexOf(this);
    // Starts as true so that a drawing that fails before drawPage can report counts as one that
    // may have stored images. The flag on the core is only ever raised here, never cleared.
    bool images = true;
    const SmartPDFPageError drawn = drawnWithOverlay(ctx, *this, *m_core, index, g, [&](pdf_document *doc, int at) {
        return drawPage(ctx, doc, at, g, image, options, onCanvas, &images);
    });
    m_core->mayStoreImages = m_core->mayStoreImages || images;
    if (drawn != SmartPDFPageError::none) {
        if (error)
            *error = drawn;
        return {};
    }
    if (error)
        *error = SmartPDFPageError::none;
    return image.format() == options.format ? image : image.convertToFormat(options.format);
}

QImage SmartPDFPage::thumbnail72DPI(const QSizeF &size) const
{
    fz_context *ctx = threadContext();
    if (!ctx || !(size.width() >= 1) || !(size.height() >= 1))
        return {};
    PageGeometry g;
    {
        std::lock_guard lock(m_core->mutex);
        g = pageGeometry(ctx, static_cast<pdf_obj *>(m_object));
    }
    if (g.deviceWidth <= 0 || g.deviceHeight <= 0)
        return {};
    // The smaller ratio fits the page into the box with its proportions kept: 600 x 800 into 150 x
    // 150 gives min(0.25, 0.1875), so 112 x 150 pixels after flooring. A small page is enlarged.
    const double scale = std::min(size.width() / g.deviceWidth, size.height() / g.deviceHeight);
    // At least one pixel each way: a strip of 10 x 5000 points in a 100 x 100 box would be 0.2
    // pixels wide, which bitmapSize refuses.
    QImage image = renderBitmap(std::max(1.0, g.deviceWidth * scale), std::max(1.0, g.deviceHeight * scale), nullptr,
                                RenderOptions{true});
    if (!image.isNull()) {
        image.setDotsPerMeterX(2835); // 72 dpi
        image.setDotsPerMeterY(2835);
    }
    return image;
}

// Writes a copy that holds this page alone, so the other pages of the source stay out of the file.
// With an overlay the document's own writer is used, and the clone has the fields it needs from
// copyFields.
std::optional<QByteArray> SmartPDFPage::dataRepresentation(PdfError *error) const
{
    auto doc = documentWithPage(error);
    if (!doc)
        return std::nullopt;
    if (hasOverlay(*this))
        return doc->dataRepresentation(error);
    // Nothing to draw: the copy's private document is written directly, as
    // no one else holds it (the builder compares sizes of big scans here).
    fz_context *ctx = threadContext();
    auto core = PageAccess::core(*doc);
    std::lock_guard lock(core->mutex);
    QString message;
    // Collecting would write an entry naming an object the page's file
    // lacks as null, which reads otherwise; the copy holds only what the
    // page uses, so leaving the collecting out costs nothing then.
    const bool collect = !holdsNullEntry(ctx, core->doc, false);
    auto bytes = writeDocBytes(ctx, core->doc, collect, &message);
    if (!bytes)
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot write PDF: ") + message);
    return bytes;
}

// Makes a document around a clone, so changes to it do not reach this page.
std::shared_ptr<SmartPDFDocument> SmartPDFPage::documentWithPage(PdfError *error) const
{
    auto page = clone(error);
    if (!page)
        return nullptr;
    page->setId(m_id);
    auto core = PageAccess::core(*page);
    auto doc = PageAccess::makeDocument(core);
    std::lock_guard lock(core->mutex);
    // Lists this very object as the document's page. Its id and overlay fields exist only in the
    // wrapper, so another wrapper for the same PDF object would lack them.
    core->pages.push_back(page);
    return doc;
}

// Copies the page into a new core, which shares no lock or document with the source. The source
// stays locked during the copy, so no edit can come in between.
std::shared_ptr<SmartPDFPage> SmartPDFPage::clone(PdfError *error) const
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return nullptr;
    }
    std::lock_guard lock(m_core->mutex);
    const int index = m_core->indexOf(this);
    if (index < 0) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("page not found in its document"));
        return nullptr;
    }
    pdf_obj *obj = nullptr;
    auto core = copyPageIntoNewCore(ctx, *m_core, index, &obj, error);
    if (!core) {
        QZ_LOG_DEBUG(QStringLiteral("Problems cloning page"));
        return nullptr;
    }
    // The reference in `obj` passes to the new page, whose destructor drops it.
    auto page = PageAccess::make(core, obj);
    copyFields(*this, *page);
    return page;
}

std::vector<PdfAnnotation> SmartPDFPage::annotations() const
{
    std::vector<PdfAnnotation> out;
    fz_context *ctx = threadContext();
    if (!ctx)
        return out;
    std::lock_guard lock(m_core->mutex);
    pdf_obj *page = static_cast<pdf_obj *>(m_object);
    const int n = annotationCount(ctx, page);
    for (int i = 0; i < n; ++i) {
        pdf_obj *annot = keptAnnotationAt(ctx, page, i);
        // An entry that cannot be read is skipped, so the result may be shorter than the count and
        // its positions need not match those in the page's list.
        if (!annot)
            continue;
        PdfAnnotation a;
        a.m_handle = std::make_shared<AnnotationHandle>();
        // The handle shares the core, so an annotation stays usable after the page it came from is
        // gone.
        a.m_handle->core = m_core;
        a.m_handle->obj = annot;
        out.push_back(std::move(a));
    }
    return out;
}

// Adds a copy; the annotation passed in stays with its own document. An annotation without a
// handle is refused.
bool SmartPDFPage::addAnnotation(const PdfAnnotation &annotation, PdfError *error)
{
    if (!annotation.m_handle) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("no annotation"));
        return false;
    }
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return false;
    }
    std::shared_ptr<DocCore> from = annotation.m_handle->core;
    // Both documents are touched, and scoped_lock takes the two mutexes without deadlock even when
    // another thread copies the opposite way at the same time.
    std::scoped_lock lock(m_core->mutex, from->mutex);
    settleDocument();
    if (!detail::copyAnnotation(ctx, m_core->doc, static_cast<pdf_obj *>(m_object), annotation.m_handle->obj)) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot copy annotation: ") + lastError(ctx));
        return false;
    }
    return true;
}

// JPEG images are decoded from their own bytes, and those that do not decode are left out. Raw
// bitmaps get a size in whole points: 2480 x 3508 pixels become 595 x 841. After an error the
// images found so far are still returned, and the error is only logged.
std::vector<SmartImage> SmartPDFPage::extractEmbeddedImages() const
{
    std::vector<SmartImage> images;
    const PDFReadError failure = extractImages(*this, [&](const EmbeddedImage &image, const QString &) {
        if (image.kind == EmbeddedImage::Kind::jpg) {
            SmartImage decoded = SmartImage::fromData(image.jpg);
            if (decoded.hasRepresentation())
                images.push_back(std::move(decoded));
        } else if (!image.raw.isNull()) {
            // 0.24 = 72 / 300: the bitmap taken as a 300 dpi scan.
            images.emplace_back(image.raw, QSizeF(std::floor(image.raw.width() * 0.24),
                                                  std::floor(image.raw.height() * 0.24)));
        }
    });
    if (failure != PDFReadError::none)
        QZ_LOG_WARNING(QStringLiteral("Error extracting images (%1)").arg(int(failure)));
    return images;
}

// Called by setRotation and addAnnotation with the core's lock held, before their first change;
// any new method that edits the page has to do the same. Does nothing if the listing is not
// deferred or the document object is gone.
void SmartPDFPage::settleDocument() const
{
    // Listing the pages loads every object of the file, which may make
    // MuPDF repair it, and a repair rereads the file: after an edit, it
    // would undo the edit.
    if (m_core->deferred)
        if (const auto owner = m_core->owner.lock())
            owner->settle();
}

// The core refers to its document weakly, so this is null once the document object is gone, while
// the page itself still works through m_core.
std::shared_ptr<SmartPDFDocument> SmartPDFPage::document() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->owner.lock();
}

} // namespace tavrel::pdf
