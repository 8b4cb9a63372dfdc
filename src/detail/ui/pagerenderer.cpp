#include "detail/ui/pagerenderer.h"

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace tavrel::detail::ui {

namespace {
// How long a white canvas waits for the next document, and the largest kept
// (an A4 page at 150 dpi is 8.7 MB; zoomed pages get none).
constexpr int kCanvasKeptMs = 3000;
constexpr qint64 kCanvasMostBytes = qint64(16) << 20;
} // namespace

PageRenderer::PageRenderer(QObject *parent) : QObject(parent)
{
    m_cache.setMaxCost(kCacheBytes);
    // Two threads: one page renders while the next is read; more would only
    // queue on the document's lock.
    m_pool.setMaxThreadCount(2);
    m_canvasExpiry.setSingleShot(true);
    m_canvasExpiry.setInterval(kCanvasKeptMs);
    connect(&m_canvasExpiry, &QTimer::timeout, this, [this] {
        QImage unused;
        std::lock_guard guard(m_canvasLock);
        unused = std::exchange(m_canvas, QImage());
    });
}

PageRenderer::~PageRenderer()
{
    ++m_generation;
    m_pool.clear();
    m_pool.waitForDone();
}

void PageRenderer::setDocument(std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf)
{
    // The document shown before is let go by the new one's first render,
    // on its pool thread: what the shared store keeps of it (a scan's
    // decoded image) just before it draws, so that the new one is decoded
    // into that memory, and the rest once the render is handed over, while
    // the main thread paints it. Freeing a document takes MuPDF's locks
    // thousands of times and empties its glyph cache: beside that render or
    // the main thread's reading of the new pages it made them wait, and
    // before the render it was on the way to the screen. A render asked for
    // while a document before is still being freed (documents shown one
    // right after the other) waits for that to end before it draws. When no
    // render is asked for in this turn of the event loop, it is let go on
    // the pool all the same.
    m_retired = std::exchange(m_pdf, std::move(pdf));
    invalidate();
    if (m_retired)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_retired)
                    m_pool.start([freeing = &m_freeingLock, retired = std::move(m_retired)]() mutable {
                        std::lock_guard guard(*freeing);
                        retired.reset();
                    });
            },
            Qt::QueuedConnection);
}

void PageRenderer::invalidate()
{
    ++m_generation;
    m_pool.clear();
    m_cache.clear();
    m_lastWidth.clear();
    m_inFlight.clear();
    m_textsInFlight.clear();
    m_texts.clear();
}

const QImage *PageRenderer::image(int page, int pixelWidth) const { return m_cache.object(key(page, pixelWidth)); }

const QImage *PageRenderer::anyImage(int page) const
{
    const auto it = m_lastWidth.constFind(page);
    return it == m_lastWidth.cend() ? nullptr : m_cache.object(key(page, *it));
}

void PageRenderer::request(int page, QSize pixels)
{
    if (!m_pdf || pixels.isEmpty())
        return;
    const qint64 k = key(page, pixels.width());
    if (m_cache.contains(k) || m_inFlight.contains(k))
        return;
    m_inFlight.insert(k);
    const auto pdf = m_pdf;
    const quint64 generation = m_generation;
    QPointer<PageRenderer> self(this);
    QImage canvas;
    bool makeCanvas = false;
    {
        std::lock_guard guard(m_canvasLock);
        // Made for the next document's first page: a neighbour of the same
        // size asked for ahead would take it first.
        if (page == 0 && m_canvas.size() == pixels)
            canvas = std::exchange(m_canvas, QImage());
        makeCanvas = page == 0 && m_canvas.isNull() && qint64(pixels.width()) * pixels.height() * 4 <= kCanvasMostBytes;
    }
    m_pool.start([self, pdf, page, pixels, generation, k, freeing = &m_freeingLock, retired = std::move(m_retired),
                  canvas = std::move(canvas), makeCanvas]() mutable {
        {
            std::lock_guard wait(*freeing);
        }
        // Held elsewhere too, it stays whole.
        if (retired && retired.use_count() == 1)
            retired->dropStoredContent();
        const auto p = pdf->smartPage(page);
        // A page is opaque: drawn from RGB32 onto the window's RGB32 it is
        // copied, not blended, and the PDF layer draws it straight into that
        // format, so nothing converts it, here or at a paint.
        tavrel::pdf::RenderOptions options{true};
        options.format = QImage::Format_RGB32;
        options.whiteCanvas = std::move(canvas);
        QImage image = p ? p->renderBitmap(pixels.width(), pixels.height(), nullptr, std::move(options)) : QImage();
        QMetaObject::invokeMethod(
            self.data(),
            [self, image = std::move(image), page, generation, k, makeCanvas, pixels]() mutable {
                if (!self || generation != self->m_generation)
                    return;
                self->m_inFlight.remove(k);
                if (image.isNull())
                    return;
                if (makeCanvas)
                    self->m_canvasWanted = pixels;
                const qint64 cost = image.sizeInBytes();
                self->m_cache.insert(k, new QImage(std::move(image)), cost);
                self->m_lastWidth.insert(page, int(k & 0xFFFFF));
                emit self->pageRendered(page);
            },
            Qt::QueuedConnection);
        // The glyph cache it empties loses this page's glyphs too: a
        // neighbour drawn ahead draws its own again, off the user's wait.
        if (retired) {
            std::lock_guard guard(*freeing);
            retired.reset();
        }
    });
}

void PageRenderer::pageShown()
{
    if (m_canvasWanted.isEmpty())
        return;
    // Made once the page is on the screen: beside the paint that copies it
    // into the window, filling a page's worth of memory took from the
    // copy's share of memory's speed.
    m_pool.start([self = QPointer<PageRenderer>(this), pixels = std::exchange(m_canvasWanted, QSize())] {
        QImage next(pixels, QImage::Format_RGB32);
        next.fill(0xFFFFFFFFu);
        // The renderer outlives its pool's work: its end waits for it.
        {
            std::lock_guard guard(self->m_canvasLock);
            if (self->m_canvas.isNull())
                self->m_canvas = std::move(next);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->m_canvasExpiry.start();
            },
            Qt::QueuedConnection);
    });
}

const tavrel::pdf::PageText *PageRenderer::text(int page)
{
    const auto it = m_texts.constFind(page);
    if (it != m_texts.cend())
        return &*it;
    if (!m_pdf || m_textsInFlight.contains(page))
        return nullptr;
    m_textsInFlight.insert(page);
    const auto pdf = m_pdf;
    const quint64 generation = m_generation;
    QPointer<PageRenderer> self(this);
    m_pool.start([self, pdf, page, generation] {
        const auto p = pdf->smartPage(page);
        tavrel::pdf::PageText text = p ? p->text() : tavrel::pdf::PageText();
        QMetaObject::invokeMethod(
            self.data(),
            [self, text = std::move(text), page, generation]() mutable {
                if (!self || generation != self->m_generation)
                    return;
                self->m_textsInFlight.remove(page);
                self->m_texts.insert(page, std::move(text));
                emit self->textRead(page);
            },
            Qt::QueuedConnection);
    });
    return nullptr;
}

const tavrel::pdf::PageText *PageRenderer::textNow(int page)
{
    if (const tavrel::pdf::PageText *known = text(page))
        return known;
    const auto p = m_pdf ? m_pdf->smartPage(page) : nullptr;
    if (!p)
        return nullptr;
    m_textsInFlight.remove(page);
    return &*m_texts.insert(page, p->text());
}

void PageRenderer::waitForRenders() { m_pool.waitForDone(); }

} // namespace tavrel::detail::ui
