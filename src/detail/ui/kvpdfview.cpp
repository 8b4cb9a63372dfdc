#include "detail/ui/kvpdfview.h"

#include "detail/ui/pagerenderer.h"

#include "foundation/userdefaults.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>
#include <QWheelEvent>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace tavrel::detail::ui {

namespace {

constexpr double kMargin = 12;
constexpr double kSpacing = 12;
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 8.0;
// The longest side a page is rendered at, and its most pixels; beyond them
// the render is scaled up when drawn. One page's image takes at most a third
// of the render cache, so two pages side by side fit: an image over the
// cache's bound is not kept, and a page whose render is never kept is never
// shown and is rendered again at every paint.
constexpr int kMaxRenderSide = 6000;
constexpr qint64 kMaxRenderPixels = PageRenderer::kCacheBytes / 3 / 4; // 4 bytes a pixel

// The pixel size a page drawn at that size is rendered at.
QSize renderPixels(const QSizeF &viewSize, double dpr)
{
    QSize pixels(int(std::lround(viewSize.width() * dpr)), int(std::lround(viewSize.height() * dpr)));
    if (std::max(pixels.width(), pixels.height()) > kMaxRenderSide)
        pixels.scale(kMaxRenderSide, kMaxRenderSide, Qt::KeepAspectRatio);
    if (qint64(pixels.width()) * pixels.height() > kMaxRenderPixels) {
        const double shrink = std::sqrt(double(kMaxRenderPixels) / (double(pixels.width()) * pixels.height()));
        pixels = QSize(std::max(1, int(pixels.width() * shrink)), std::max(1, int(pixels.height() * shrink)));
    }
    return pixels;
}

// A render made for the drawn size is drawn pixel for pixel at its place
// rounded to a device pixel: at the page's fractional place and size every
// paint would resample the whole page, which cost more than rendering it.
QRectF renderPlace(const QRectF &rect, const QSize &image, double dpr)
{
    const QPointF at(std::round(rect.left() * dpr) / dpr, std::round(rect.top() * dpr) / dpr);
    return QRectF(at, QSizeF(image) / dpr);
}

// One row of a render into the window's image. Where a whole page is
// copied, larger than the caches, the window's rows are written, never
// read: written through the cache, each of their lines would first be read
// from memory for nothing (a third of the traffic of the copy), so they go
// straight out. A small copy (a scrolled strip) stays in the cache, where
// what is painted over it next (a highlight) reads it.
void copyRow(uchar *to, const uchar *from, size_t bytes, bool stream)
{
#if defined(__SSE2__)
    if (!stream) {
        std::memcpy(to, from, bytes);
        return;
    }
    const size_t head = std::min(bytes, size_t(-reinterpret_cast<quintptr>(to) & 15));
    std::memcpy(to, from, head);
    size_t i = head;
    for (; i + 16 <= bytes; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
    std::memcpy(to + i, from + i, bytes - i);
#else
    Q_UNUSED(stream);
    std::memcpy(to, from, bytes);
#endif
}

// The rows of a render copied into the image the painter draws on, where
// that is a plain copy: the image in the render's format, the render placed
// on whole device pixels at its own size, nothing blended. Qt copies them
// on the main thread alone, at the speed one core gets from memory (an A4
// page at 150 dpi is 8.7 MB, most of the last paint's time); here the main
// thread and the helpers copy bands of them at once, within exactly the
// pixels the painter may touch (the system clip: the paint's region), so
// the window gets the same bytes. False where it does not apply: Qt draws.
bool copyRender(QPainter &painter, const QPoint &at, const QImage &image, QThreadPool &helpers)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || image.hasAlphaChannel()
        || image.depth() != 32)
        return false;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *target = static_cast<QImage *>(device);
    if (target->format() != image.format())
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    const QPoint origin = at + QPoint(int(t.dx()), int(t.dy()));
    const QRect canvas = target->rect();
    const QRegion clip = engine->systemClip();
    const QRegion region = (clip.isEmpty() ? QRegion(canvas) : clip & canvas) & QRect(origin, image.size());
    struct Band
    {
        uchar *to;
        const uchar *from;
        int rows;
        size_t bytes;
    };
    std::vector<Band> bands;
    qint64 total = 0;
    for (const QRect &r : region)
        total += qint64(r.width()) * r.height() * 4;
    // Small copies (a scrolled strip) are not worth waking anyone for.
    constexpr qint64 kSharedFrom = qint64(1) << 20;
    const int bandsWanted = total < kSharedFrom ? 1 : 6;
    uchar *const to = target->bits();
    const qsizetype toStride = target->bytesPerLine();
    const uchar *const from = image.constBits();
    const qsizetype fromStride = image.bytesPerLine();
    for (const QRect &r : region) {
        const int bandsOfRect = std::max(1, int((qint64(r.height()) * r.width() * 4 * bandsWanted + total - 1) / total));
        for (int i = 0; i < bandsOfRect; ++i) {
            const int y0 = r.top() + r.height() * i / bandsOfRect, y1 = r.top() + r.height() * (i + 1) / bandsOfRect;
            if (y1 > y0)
                bands.push_back(Band{to + y0 * toStride + r.left() * 4,
                                     from + (y0 - origin.y()) * fromStride + (r.left() - origin.x()) * 4, y1 - y0,
                                     size_t(r.width()) * 4});
        }
    }
    // Bands go to whoever takes them first; a helper that starts late finds
    // none left and touches nothing but this shared count.
    struct Work
    {
        std::vector<Band> bands;
        qsizetype toStride, fromStride;
        bool stream;
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        void run()
        {
            for (int i = next.fetch_add(1); i < int(bands.size()); i = next.fetch_add(1)) {
                const Band &b = bands[size_t(i)];
                for (int y = 0; y < b.rows; ++y)
                    copyRow(b.to + y * toStride, b.from + y * fromStride, b.bytes, stream);
#if defined(__SSE2__)
                // Streamed rows are seen by the thread that paints on only
                // once they are fenced.
                if (stream)
                    _mm_sfence();
#endif
                if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == int(bands.size()))
                    done.notify_all();
            }
        }
    };
    const auto work = std::make_shared<Work>();
    work->bands = std::move(bands);
    work->toStride = toStride;
    work->fromStride = fromStride;
    work->stream = total >= kSharedFrom;
    const int count = int(work->bands.size());
    const int threads = bandsWanted > 1 ? 1 + helpers.maxThreadCount() : 1;
    for (int i = 1; i < std::min(count, threads); ++i)
        helpers.start([work] { work->run(); });
    work->run();
    for (int seen = work->done.load(std::memory_order_acquire); seen < count; seen = work->done.load(std::memory_order_acquire))
        work->done.wait(seen, std::memory_order_acquire);
    return true;
}

void drawRender(QPainter &painter, const QRectF &place, const QImage &image, double dpr, QThreadPool &helpers)
{
    if (dpr == 1.0) {
        if (!copyRender(painter, place.topLeft().toPoint(), image, helpers))
            painter.drawImage(place.topLeft().toPoint(), image);
    } else {
        painter.drawImage(place, image);
    }
}

// The whole pixels inside the rectangle: what a drawing of it covers for sure.
QRect innerPixels(const QRectF &r)
{
    const int left = int(std::ceil(r.left())), top = int(std::ceil(r.top()));
    const int right = int(std::floor(r.right())), bottom = int(std::floor(r.bottom()));
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

const QString kDisplayModeKey = QStringLiteral("PDFDisplayMode");
const QString kAutoScalesKey = QStringLiteral("PDFAutoScales");

} // namespace

KVPDFView::KVPDFView(tavrel::foundation::QzUserDefaults *defaults, QWidget *parent)
    : QAbstractScrollArea(parent), m_defaults(defaults), m_renderer(std::make_unique<PageRenderer>()),
      m_copyHelpers(std::make_unique<QThreadPool>())
{
    // Two beside the main thread: a third brought no more, memory being
    // the bound of a page's copy.
    m_copyHelpers->setMaxThreadCount(2);
    setObjectName(QStringLiteral("KVPDFView"));
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Every paint covers the whole viewport (pages, or the background around
    // them): what lies behind it is never painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // A render changes what its page shows, nothing else: only the page is
    // painted again (the window gets no copy of the ground around it), and
    // a render of a page out of sight (a neighbour asked for ahead) paints
    // nothing. A pixel's margin takes in a render's rounded place.
    connect(m_renderer.get(), &PageRenderer::pageRendered, this, [this](int page) {
        if (const auto g = geometryOf(page))
            if (const QRect area = g->viewRect().toAlignedRect().adjusted(-1, -1, 1, 1) & viewport()->rect(); !area.isEmpty())
                viewport()->update(area);
    });
    connect(m_renderer.get(), &PageRenderer::textRead, this, [this] {
        if (!m_searchText.isEmpty())
            updateSearch();
    });
    // Set-up reads the stored display without writing it back.
    if (m_defaults) {
        const qint64 mode = m_defaults->integerForKey(kDisplayModeKey);
        m_mode = mode >= 0 && mode <= 3 ? DisplayMode(mode) : singlePage;
        // Fitting is the factory setting: at actual size a page is wider
        // than the pane beside the list and is seen cut off at its right.
        m_autoScales = m_defaults->contains(kAutoScalesKey) ? m_defaults->boolForKey(kAutoScalesKey) : true;
    }
    m_didInit = true;
}

KVPDFView::~KVPDFView() = default;

QColor KVPDFView::searchHighlightColor() { return QColor::fromRgbF(1.0f, 0.896f, 0.0f, 1.0f); }

void KVPDFView::setDocument(std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf)
{
    m_selection.reset();
    m_highlights.clear();
    // The renderer lets the document shown before go, off the main thread.
    m_pdf = std::move(pdf);
    m_renderer->setDocument(m_pdf);
    m_currentPage = 0;
    readPages();
    requestVisible();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateSearch();
}

void KVPDFView::documentChanged()
{
    m_selection.reset();
    m_renderer->invalidate();
    readPages();
    m_currentPage = std::clamp(m_currentPage, 0, std::max(0, pageCount() - 1));
    updateSearch();
}

void KVPDFView::readPages()
{
    m_pages.clear();
    if (m_pdf)
        for (const auto &page : m_pdf->smartPages())
            m_pages.push_back(PageInfo{page->boundsForBox(tavrel::pdf::PdfDisplayBox::media).size(), page->rotation(), {}});
    relayout();
}

void KVPDFView::setDisplayMode(DisplayMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    storeDisplay();
    relayout();
    emit displayChanged();
}

void KVPDFView::setAutoScales(bool on)
{
    if (on == m_autoScales)
        return;
    m_autoScales = on;
    storeDisplay();
    relayout();
    emit displayChanged();
}

void KVPDFView::setScaleFactor(double scale)
{
    m_scale = std::clamp(scale, kMinScale, kMaxScale);
    relayout();
    emit displayChanged();
}

void KVPDFView::zoomIn()
{
    const double now = effectiveScale();
    m_autoScales = false;
    storeDisplay();
    setScaleFactor(now * 1.25);
}

void KVPDFView::zoomOut()
{
    const double now = effectiveScale();
    m_autoScales = false;
    storeDisplay();
    setScaleFactor(now / 1.25);
}

void KVPDFView::setActualSize()
{
    m_autoScales = false;
    storeDisplay();
    setScaleFactor(1.0);
}

void KVPDFView::storeDisplay()
{
    if (!m_didInit || !m_defaults)
        return;
    m_defaults->setValue(kDisplayModeKey, int(m_mode));
    m_defaults->setValue(kAutoScalesKey, m_autoScales);
}

void KVPDFView::setCurrentPageIndex(int index) { m_currentPage = std::clamp(index, 0, std::max(0, pageCount() - 1)); }

void KVPDFView::goToPage(int index)
{
    setCurrentPageIndex(index);
    relayout();
    if (m_mode == singlePageContinuous || m_mode == twoUpContinuous)
        if (const auto g = geometryOf(m_currentPage))
            verticalScrollBar()->setValue(verticalScrollBar()->value() + int(g->origin.y() - kMargin));
}

QList<int> KVPDFView::shownPages() const
{
    QList<int> pages;
    const int count = pageCount();
    switch (m_mode) {
    case singlePage:
        if (count > 0)
            pages << m_currentPage;
        break;
    case twoUp:
        if (count > 0) {
            const int first = m_currentPage - m_currentPage % 2;
            pages << first;
            if (first + 1 < count)
                pages << first + 1;
        }
        break;
    default:
        for (int i = 0; i < count; ++i)
            pages << i;
    }
    return pages;
}

double KVPDFView::effectiveScale() const
{
    if (!m_autoScales || m_pages.empty())
        return m_scale;
    const bool twoColumns = m_mode == twoUp || m_mode == twoUpContinuous;
    const QSize area = viewport()->size();
    // The spacing between the pages of a row does not scale with them: it is
    // taken off the room before the pages are fitted into the rest.
    double widthScale = std::numeric_limits<double>::max();
    double rowHeight = 0;
    const QList<int> pages = shownPages();
    for (int i = 0; i < pages.size(); i += twoColumns ? 2 : 1) {
        double w = 0;
        int gaps = 0;
        for (int j = i; j < std::min<int>(int(pages.size()), i + (twoColumns ? 2 : 1)); ++j) {
            const PageGeometry g{m_pages[pages[j]].mediaSize, m_pages[pages[j]].rotation, 1.0, {}};
            w += g.viewSize().width();
            gaps += j > i ? 1 : 0;
            rowHeight = std::max(rowHeight, g.viewSize().height());
        }
        if (w > 0)
            widthScale = std::min(widthScale, (area.width() - 2 * kMargin - gaps * kSpacing) / w);
    }
    double scale = widthScale == std::numeric_limits<double>::max() ? 1.0 : widthScale;
    if ((m_mode == singlePage || m_mode == twoUp) && rowHeight > 0)
        scale = std::min(scale, (area.height() - 2 * kMargin) / rowHeight);
    return std::clamp(scale, kMinScale, kMaxScale);
}

void KVPDFView::relayout()
{
    const double scale = effectiveScale();
    const bool twoColumns = m_mode == twoUp || m_mode == twoUpContinuous;
    for (PageInfo &info : m_pages)
        info.layout = QRectF();
    const QList<int> pages = shownPages();
    // Rows first (their sizes), then placed centred in the widest row.
    struct Row
    {
        QList<int> pages;
        QSizeF size;
    };
    std::vector<Row> rows;
    for (int i = 0; i < pages.size(); i += twoColumns ? 2 : 1) {
        Row row;
        for (int j = i; j < std::min<int>(int(pages.size()), i + (twoColumns ? 2 : 1)); ++j) {
            const PageInfo &info = m_pages[pages[j]];
            const QSizeF size = PageGeometry{info.mediaSize, info.rotation, scale, {}}.viewSize();
            row.size.setWidth(row.size.width() + size.width() + (row.pages.isEmpty() ? 0 : kSpacing));
            row.size.setHeight(std::max(row.size.height(), size.height()));
            row.pages << pages[j];
        }
        rows.push_back(row);
    }
    double widest = 0, height = kMargin;
    for (const Row &row : rows)
        widest = std::max(widest, row.size.width());
    const double docWidth = std::max<double>(viewport()->width(), widest + 2 * kMargin);
    for (const Row &row : rows) {
        double x = (docWidth - row.size.width()) / 2;
        for (const int page : row.pages) {
            PageInfo &info = m_pages[page];
            const QSizeF size = PageGeometry{info.mediaSize, info.rotation, scale, {}}.viewSize();
            info.layout = QRectF(QPointF(x, height + (row.size.height() - size.height()) / 2), size);
            x += size.width() + kSpacing;
        }
        height += row.size.height() + kSpacing;
    }
    height += kMargin - (rows.empty() ? 0 : kSpacing);
    m_documentSize = QSizeF(docWidth, std::max<double>(height, viewport()->height()));
    // Less than a pixel over is no overflow: a page scaled to fit must not
    // bring a scroll bar for its rounding.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::lround(m_documentSize.width() - viewport()->width() - 0.5))));
    verticalScrollBar()->setRange(0, std::max(0, int(std::lround(m_documentSize.height() - viewport()->height() - 0.5))));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    viewport()->update();
    emit layoutChanged();
}

std::optional<PageGeometry> KVPDFView::geometryOf(int page) const
{
    if (page < 0 || page >= pageCount() || m_pages[page].layout.isNull())
        return std::nullopt;
    const PageInfo &info = m_pages[page];
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return PageGeometry{info.mediaSize, info.rotation, effectiveScale(), info.layout.topLeft() - scroll};
}

QList<int> KVPDFView::visiblePages() const
{
    QList<int> out;
    const QRectF area = viewport()->rect();
    for (const int page : shownPages())
        if (const auto g = geometryOf(page); g && g->viewRect().intersects(area))
            out << page;
    return out;
}

std::optional<int> KVPDFView::pageAt(const QPoint &viewportPoint) const
{
    for (const int page : shownPages())
        if (const auto g = geometryOf(page); g && g->viewRect().contains(viewportPoint))
            return page;
    return std::nullopt;
}

int KVPDFView::pageNearest(const QPoint &viewportPoint) const
{
    if (const auto under = pageAt(viewportPoint))
        return *under;
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (const int page : shownPages()) {
        const auto g = geometryOf(page);
        if (!g)
            continue;
        const QRectF r = g->viewRect();
        const double dx = std::max({r.left() - viewportPoint.x(), 0.0, viewportPoint.x() - r.right()});
        const double dy = std::max({r.top() - viewportPoint.y(), 0.0, viewportPoint.y() - r.bottom()});
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = page;
        }
    }
    return best;
}

int KVPDFView::pageAtCentre() const { return pageNearest(viewport()->rect().center()); }

bool KVPDFView::visiblePagesRendered() const
{
    const double dpr = devicePixelRatioF();
    for (const int page : visiblePages()) {
        const auto g = geometryOf(page);
        if (!g || !m_renderer->image(page, renderPixels(g->viewSize(), dpr).width()))
            return false;
    }
    return true;
}

void KVPDFView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const double dpr = devicePixelRatioF();
    const QList<int> visible = visiblePages();
    requestVisible(); // before painting, so that the renders run meanwhile
    // Software painting of a large view costs by the pixel: the background
    // is filled only around what a page covers, and a page is filled white
    // only while it has no render to show. Nothing is left unpainted: the
    // viewport paints opaquely, and a pixel no fill reaches (the edge of a
    // page at a fractional place, one column beside its render) would show
    // whatever memory the window had there.
    struct Shown
    {
        int page;
        PageGeometry g;
        const QImage *render; // made for the drawn size
        QRectF place;         // where the render goes
    };
    std::vector<Shown> shown;
    QRegion background(viewport()->rect());
    for (const int page : visible) {
        const PageGeometry g = *geometryOf(page);
        const QRectF rect = g.viewRect();
        const QImage *image = m_renderer->image(page, renderPixels(rect.size(), dpr).width());
        const QRectF place = image ? renderPlace(rect, image->size(), dpr) : QRectF();
        // A render smaller than the page (one past the longest side rendered)
        // is scaled up into the page instead.
        const bool exact = image && std::abs(place.width() - rect.width()) < 1 && std::abs(place.height() - rect.height()) < 1;
        shown.push_back(Shown{page, g, exact ? image : nullptr, place});
        background -= exact ? innerPixels(place) : rect.toAlignedRect();
    }
    for (const QRect &r : background)
        painter.fillRect(r, palette().color(QPalette::Mid));
    bool drewRender = false;
    for (const Shown &s : shown) {
        const int page = s.page;
        const PageGeometry &g = s.g;
        const QRectF rect = g.viewRect();
        painter.fillRect(QRectF(rect.left() + 1, rect.bottom(), rect.width(), 2), QColor(0, 0, 0, 60));
        if (s.render) {
            drawRender(painter, s.place, *s.render, dpr, *m_copyHelpers);
            drewRender = true;
        } else {
            painter.fillRect(rect.toAlignedRect(), Qt::white);
            // Drawn from an older render until the new one arrives.
            if (const QImage *older = m_renderer->anyImage(page))
                painter.drawImage(rect, *older);
        }
        for (const Highlight &h : m_highlights)
            if (h.page == page) {
                QColor c = searchHighlightColor();
                c.setAlphaF(0.45f);
                painter.fillRect(g.toView(h.pageRect).adjusted(-1, -1, 1, 1), c);
            }
        if (m_selection && m_selection->page == page)
            if (const tavrel::pdf::PageText *text = m_renderer->text(page)) {
                const int start = std::min(m_selection->anchor, m_selection->cursor);
                const int end = std::max(m_selection->anchor, m_selection->cursor);
                QColor c = palette().color(QPalette::Highlight);
                c.setAlphaF(0.35f);
                const QPointF mediaOrigin = text->mediaBox.topLeft();
                for (const auto &line : text->lines) {
                    const int from = std::max(start, line.start);
                    const int to = std::min(end, line.start + line.length);
                    if (from >= to)
                        continue;
                    const QRectF box = text->boundsForRange(from, to - from);
                    if (!box.isNull())
                        painter.fillRect(g.toView(box.translated(-mediaOrigin)), c);
                }
            }
    }
    if (drewRender)
        m_renderer->pageShown();
    // The next pages are asked for before they scroll in, once the shown
    // ones are drawn: a neighbour's render would hold the document's lock
    // while the page on screen waits.
    if (!visible.isEmpty() && m_renderer->pendingCount() == 0)
        for (const int page : {visible.front() - 1, visible.back() + 1})
            if (const auto g = geometryOf(page))
                m_renderer->request(page, renderPixels(g->viewSize(), dpr));
}

void KVPDFView::requestVisible()
{
    const double dpr = devicePixelRatioF();
    for (const int page : visiblePages())
        m_renderer->request(page, renderPixels(geometryOf(page)->viewSize(), dpr));
}

void KVPDFView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void KVPDFView::scrollContentsBy(int, int)
{
    // In the continuous modes the page in the middle becomes the current one.
    if (m_mode == singlePageContinuous || m_mode == twoUpContinuous)
        m_currentPage = pageAtCentre();
    viewport()->update();
    emit layoutChanged();
}

bool KVPDFView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        emit pointerEntered();
        break;
    case QEvent::Leave:
        emit pointerExited();
        break;
    case QEvent::MouseMove:
        emit pointerMoved(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

std::optional<int> KVPDFView::charAt(int page, const QPointF &pagePoint, bool nearest)
{
    const tavrel::pdf::PageText *text = m_renderer->textNow(page);
    if (!text)
        return std::nullopt;
    const QPointF p = pagePoint + text->mediaBox.topLeft();
    std::optional<int> best;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < int(text->unitBoxes.size()); ++i) {
        const QRectF &box = text->unitBoxes[size_t(i)];
        if (box.isNull())
            continue;
        if (box.contains(p))
            return p.x() > box.center().x() ? i + 1 : i;
        if (!nearest)
            continue;
        const double dx = std::max({box.left() - p.x(), 0.0, p.x() - box.right()});
        const double dy = std::max({box.top() - p.y(), 0.0, p.y() - box.bottom()}) * 4; // a line counts before a column
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = p.x() > box.center().x() ? i + 1 : i;
        }
    }
    return best;
}

void KVPDFView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const std::optional<int> page = pageAt(at);
    const bool hadSelection = m_selection.has_value();
    m_selection.reset();
    if (page)
        if (const auto index = charAt(*page, geometryOf(*page)->toPage(at), true)) {
            m_selection = Selection{*page, *index, *index};
            m_selecting = true;
        }
    viewport()->update();
    if (hadSelection)
        emit selectionChanged();
}

void KVPDFView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !m_selection)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const auto g = geometryOf(m_selection->page);
    if (!g)
        return;
    if (const auto index = charAt(m_selection->page, g->toPage(event->position()), true)) {
        if (*index != m_selection->cursor) {
            m_selection->cursor = *index;
            viewport()->update();
            emit selectionChanged();
        }
    }
}

void KVPDFView::mouseReleaseEvent(QMouseEvent *event)
{
    m_selecting = false;
    if (m_selection && m_selection->anchor == m_selection->cursor) {
        m_selection.reset();
        viewport()->update();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

QString KVPDFView::selectionText() const
{
    if (!m_selection || !m_renderer->hasText(m_selection->page))
        return QString();
    const tavrel::pdf::PageText *text = m_renderer->text(m_selection->page);
    const int start = std::min(m_selection->anchor, m_selection->cursor);
    const int end = std::max(m_selection->anchor, m_selection->cursor);
    return text->text.mid(start, end - start);
}

void KVPDFView::clearSelection()
{
    if (!m_selection)
        return;
    m_selection.reset();
    viewport()->update();
    emit selectionChanged();
}

bool KVPDFView::selectText(const QString &needle)
{
    for (int page = 0; page < pageCount(); ++page) {
        const tavrel::pdf::PageText *text = m_renderer->textNow(page);
        const qsizetype at = text ? text->text.indexOf(needle) : -1;
        if (at >= 0) {
            m_selection = Selection{page, int(at), int(at + needle.size())};
            viewport()->update();
            emit selectionChanged();
            return true;
        }
    }
    return false;
}

void KVPDFView::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    updateSearch();
}

void KVPDFView::updateSearch()
{
    std::vector<Highlight> found;
    if (!m_searchText.trimmed().isEmpty())
        for (int page = 0; page < pageCount(); ++page) {
            const tavrel::pdf::PageText *text = m_renderer->text(page); // asks for the others
            if (!text)
                continue;
            for (qsizetype at = text->text.indexOf(m_searchText, 0, Qt::CaseInsensitive); at >= 0;
                 at = text->text.indexOf(m_searchText, at + 1, Qt::CaseInsensitive)) {
                const QRectF box = text->boundsForRange(int(at), int(m_searchText.size()));
                if (!box.isNull())
                    found.push_back(Highlight{page, box.translated(-text->mediaBox.topLeft())});
            }
        }
    const bool changed = found.size() != m_highlights.size() ||
                         !std::equal(found.begin(), found.end(), m_highlights.begin(), [](const Highlight &a, const Highlight &b) {
                             return a.page == b.page && a.pageRect == b.pageRect;
                         });
    m_highlights = std::move(found);
    if (changed) {
        viewport()->update();
        emit searchHighlightsChanged();
    }
}

void KVPDFView::keyPressEvent(QKeyEvent *event)
{
    const bool paged = m_mode == singlePage || m_mode == twoUp;
    const int step = m_mode == twoUp ? 2 : 1;
    switch (event->key()) {
    case Qt::Key_PageDown:
        if (paged)
            return goToPage(std::min(pageCount() - 1, m_currentPage + step));
        break;
    case Qt::Key_PageUp:
        if (paged)
            return goToPage(std::max(0, m_currentPage - step));
        break;
    case Qt::Key_Home:
        return goToPage(0);
    case Qt::Key_End:
        return goToPage(pageCount() - 1);
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void KVPDFView::wheelEvent(QWheelEvent *event)
{
    const bool paged = m_mode == singlePage || m_mode == twoUp;
    QScrollBar *bar = verticalScrollBar();
    // In the modes of one page (or pair) at a time, scrolling past its end turns the page.
    if (paged && event->angleDelta().y() < 0 && bar->value() == bar->maximum() && m_currentPage + 1 < pageCount()) {
        goToPage(m_currentPage + (m_mode == twoUp ? 2 - m_currentPage % 2 : 1));
        return;
    }
    if (paged && event->angleDelta().y() > 0 && bar->value() == bar->minimum() && m_currentPage > 0) {
        goToPage(m_currentPage - (m_mode == twoUp ? 2 + m_currentPage % 2 : 1));
        bar->setValue(bar->maximum());
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void KVPDFView::contextMenuEvent(QContextMenuEvent *event)
{
    setCurrentPageIndex(pageNearest(event->pos()));
    emit contextMenuAt(event->pos(), event->globalPos());
}

} // namespace tavrel::detail::ui
