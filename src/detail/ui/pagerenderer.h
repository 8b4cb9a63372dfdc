#pragma once

#include "pdf/pagetext.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <mutex>

namespace tavrel::pdf {
class SmartPDFDocument;
}

namespace tavrel::detail::ui {

// Renders pages of the shown PDF off the main thread into a cache bounded
// by bytes, and reads their text there too. The view only ever draws what
// the cache holds and asks for the rest, so scrolling never waits for a
// render. A new generation (another document, an edit) makes every earlier
// answer stale: it is dropped when it arrives.
class PageRenderer : public QObject
{
    Q_OBJECT

public:
    // The cache's bound; images beyond it are dropped, least recently used first.
    static constexpr qint64 kCacheBytes = qint64(96) << 20;

    explicit PageRenderer(QObject *parent = nullptr);
    ~PageRenderer() override;

    void setDocument(std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf);
    // The document's pages changed in place: drops every image and text.
    void invalidate();
    quint64 generation() const { return m_generation; }

    // The page drawn at exactly this pixel width, when it is in the cache.
    const QImage *image(int page, int pixelWidth) const;
    // The newest image of the page at any width, when there is one.
    const QImage *anyImage(int page) const;
    // Asks for the page at this pixel size unless it is cached or on its way.
    void request(int page, QSize pixels);
    // A paint drew a render: the white canvas for the next document's first
    // page is made now if that page was one.
    void pageShown();
    // The page's text, when it was read; asks for it otherwise.
    const tavrel::pdf::PageText *text(int page);
    bool hasText(int page) const { return m_texts.contains(page); }
    // The page's text, read here when it was not yet: for a user's command
    // (a click, a find), never for drawing.
    const tavrel::pdf::PageText *textNow(int page);

    qint64 cachedBytes() const { return m_cache.totalCost(); }
    int pendingCount() const { return int(m_inFlight.size() + m_textsInFlight.size()); }
    // Waits for the renders under way (tests and the close); the pool's
    // threads end with them.
    void waitForRenders();
    // Whether nothing runs on the pool, the work after a render (the next
    // canvas, freeing the document before) included. The threads stay.
    bool isIdle() const { return m_pool.activeThreadCount() == 0; }

signals:
    void pageRendered(int page);
    void textRead(int page);

private:
    static qint64 key(int page, int width) { return (qint64(page) << 20) | qint64(width & 0xFFFFF); }

    std::shared_ptr<tavrel::pdf::SmartPDFDocument> m_pdf;
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> m_retired; // the one before, until freed on the pool
    // Held while a document before is freed on the pool; a render waits for
    // it before it draws, so the two never run side by side.
    std::mutex m_freeingLock;
    // A white bitmap of a first page's size, made on the pool after a first
    // page was shown, for the next document's first page: drawn on it, that
    // page is not whitened first. Let go when unused for a while. Handed
    // over under the lock, not through the event loop: the next document
    // may come before the loop runs again.
    std::mutex m_canvasLock;
    QImage m_canvas;
    QSize m_canvasWanted; // a first page's, handed over, until it is shown
    QTimer m_canvasExpiry;
    quint64 m_generation = 0;
    QCache<qint64, QImage> m_cache;
    QHash<int, int> m_lastWidth; // page -> width of its newest image
    QSet<qint64> m_inFlight;
    QSet<int> m_textsInFlight;
    QHash<int, tavrel::pdf::PageText> m_texts;
    QThreadPool m_pool;
};

} // namespace tavrel::detail::ui
