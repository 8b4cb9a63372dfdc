#pragma once

#include "pdf/pagetext.h"
#include "pdf/pdfannotation.h"
#include "pdf/pdferror.h"
#include "pdf/smartimage.h"
#include "pdf/smartpdfpageerror.h"
#include "pdf/textlayer.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::pdf {

class SmartPDFDocument;
namespace detail {
struct DocCore;
struct PageAccess;
} // namespace detail

enum class PdfDisplayBox { media, crop };

struct RenderOptions
{
    // Off by default: squeezed and recognised pages keep hard edges, and a
    // bitmap made for a compressor compresses better without grey fringes.
    bool antialias = false;
    // An outside file may pack gigabytes of drawing into a few kilobytes:
    // a page whose content streams (with the forms they draw) unpack to
    // more is refused before drawing, and a drawing that runs longer is
    // stopped. Real pages stay far below both.
    qint64 maxContentBytes = qint64(128) << 20;
    std::chrono::milliseconds timeLimit{30000};
    // Set (from any thread) to stop the drawing; it must outlive the call.
    const std::atomic<bool> *cancel = nullptr;
    // The format of the bitmap handed back. A view that shows it asks for
    // the format it draws in (QImage::Format_RGB32 for an opaque page): the
    // page is then drawn straight into it, with no conversion after the
    // drawing, and painted without blending.
    QImage::Format format = QImage::Format_RGBA8888;
    // An image of the size and format asked for, every pixel opaque white
    // and held by no one else, drawn on instead of a new one: the page is
    // then drawn without whitening the bitmap first (a view keeps one ready
    // for the next page it waits for). Any other image is left unused.
    QImage whiteCanvas{};
};

// Stops every drawing under way in the process (as its library closes);
// each ends with drawingCancelled. Drawings started later are not touched.
void cancelAllDrawing();

// A page of a PDF, with what the system learnt or decided about it: the found
// text drawn as an invisible text layer, a text rotation that turns that layer
// (and the watermark) relative to the page, and a watermark badge. Pages are
// shared objects, as a page may move from one document to another and keep
// its identity; the layer and the badge become page content only when the
// page is written or drawn, so the original content is never changed.
//
// Thread-safety: a page may be used from any thread; operations on pages of
// one document are serialised by that document's lock.
class SmartPDFPage : public std::enable_shared_from_this<SmartPDFPage>
{
public:
    ~SmartPDFPage();
    SmartPDFPage(const SmartPDFPage &) = delete;
    SmartPDFPage &operator=(const SmartPDFPage &) = delete;

    // A page showing the image over its whole media box. The page size is the
    // image's size at its resolution (dots per metre; 72 dpi when it has
    // none). With `encoded` (JPEG bytes of that very image) those bytes are
    // embedded as they are, otherwise the pixels are stored losslessly.
    // Null for a null image or one beyond the pixel cap.
    static std::shared_ptr<SmartPDFPage> fromImage(const QImage &image, const QByteArray &encoded = {},
                                                   PdfError *error = nullptr);
    // The same over a page of the given size in points.
    static std::shared_ptr<SmartPDFPage> fromImage(const QImage &image, QSizeF sizeInPoints,
                                                   const QByteArray &encoded = {}, PdfError *error = nullptr);

    // --- what the system keeps with the page
    const std::optional<QString> &id() const { return m_id; }
    void setId(std::optional<QString> id) { m_id = std::move(id); }
    bool debug() const { return m_debug; }
    void setDebug(bool on) { m_debug = on; }
    const std::optional<QString> &watermarkText() const { return m_watermarkText; }
    void setWatermarkText(std::optional<QString> text) { m_watermarkText = std::move(text); }
    QColor watermarkBackgroundColor() const { return m_watermarkBackground; }
    void setWatermarkBackgroundColor(QColor c) { m_watermarkBackground = c; }
    QColor watermarkForegroundColor() const { return m_watermarkForeground; }
    void setWatermarkForegroundColor(QColor c) { m_watermarkForeground = c; }
    int textRotation() const { return m_textRotation; }
    void setTextRotation(int degrees) { m_textRotation = degrees; }
    const std::optional<TextLayer> &foundPage() const { return m_foundPage; }
    void setFoundPage(std::optional<TextLayer> page) { m_foundPage = std::move(page); }

    // --- the page itself
    // The box in PDF user space (y up); crop falls back to the media box.
    QRectF boundsForBox(PdfDisplayBox box = PdfDisplayBox::media) const;
    // Degrees, always 0, 90, 180 or 270 (the page's /Rotate).
    int rotation() const;
    // Any multiple of 90, negative ones too; other values are rounded to the
    // nearest quarter turn.
    void setRotation(int degrees);

    // The page's own text: reading order, lines joined by line breaks.
    QString string() const;
    // The page's own text with a box for every character (see PageText).
    PageText text() const;

    // Renders the media box at `dpi` onto white, rotated as the page shows,
    // including the text layer and badge this page would write. The image
    // has Format_RGBA8888 and carries the dpi as its dots per metre.
    QImage renderImage(int dpi, SmartPDFPageError *error = nullptr, RenderOptions options = {}) const;
    // renderImage's drawing turned grey as QImage turns it grey, pixel for
    // pixel (Format_Grayscale8, the dpi as its dots per metre): the colour
    // drawing is turned grey where it lies, so a page at 300 dpi (35 MB in
    // colour, 8.7 MB grey) is never held in both forms side by side. What
    // the drawing decoded (a scan's pixels) leaves MuPDF's shared store
    // with it: the page is drawn grey once, to be read.
    QImage renderGreyImage(int dpi, SmartPDFPageError *error = nullptr, RenderOptions options = {}) const;
    // The same into a bitmap of exactly floor(width) x floor(height) pixels,
    // the rotated media box stretched onto it.
    QImage renderBitmap(double width, double height, SmartPDFPageError *error = nullptr,
                        RenderOptions options = {}) const;
    // A bitmap at 72 dpi fitting the size in points, keeping the aspect ratio.
    QImage thumbnail72DPI(const QSizeF &size) const;

    // A one-page PDF holding this page as written (layer and badge included).
    std::optional<QByteArray> dataRepresentation(PdfError *error = nullptr) const;
    // A new document whose only page is a copy of this page with the same
    // fields; the page itself stays where it is.
    std::shared_ptr<SmartPDFDocument> documentWithPage(PdfError *error = nullptr) const;
    // An independent copy: content, size, rotation and annotations from the
    // written PDF, the fields copied, no id. Null with an error when the copy
    // cannot be made; never this page itself, so that changing the copy can
    // never change the original.
    std::shared_ptr<SmartPDFPage> clone(PdfError *error = nullptr) const;

    // The page's annotations, in page order.
    std::vector<PdfAnnotation> annotations() const;
    // Adds a copy of an annotation of this or any other page.
    bool addAnnotation(const PdfAnnotation &annotation, PdfError *error = nullptr);

    // The images drawn by the page's resources: JPEG bytes decoded as they
    // are, bitmaps taken as 300 dpi. Unreadable images are left out.
    std::vector<SmartImage> extractEmbeddedImages() const;

    // The document that lists this page, or null for a page on its own.
    std::shared_ptr<SmartPDFDocument> document() const;

private:
    friend class SmartPDFDocument;
    friend struct detail::PageAccess;
    SmartPDFPage(std::shared_ptr<detail::DocCore> core, void *pageObject);
    // Before an edit of the page's document: lists the pages of a document
    // opened deferred. The caller holds the core's lock.
    void settleDocument() const;

    std::shared_ptr<detail::DocCore> m_core; // the MuPDF document the page lives in
    void *m_object = nullptr;                // its page dictionary (pdf_obj, kept)

    std::optional<QString> m_id;
    mutable bool m_debug = false; // a drawing switches it on (see pageoverlay_p.h)
    std::optional<QString> m_watermarkText;
    QColor m_watermarkBackground = QColor::fromRgbF(1, 1, 1, 1);
    QColor m_watermarkForeground = QColor::fromRgbF(0.65f, 0, 0, 1);
    int m_textRotation = 0;
    std::optional<TextLayer> m_foundPage;
};

} // namespace tavrel::pdf
