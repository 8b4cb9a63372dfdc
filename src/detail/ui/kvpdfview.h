#pragma once

#include "detail/pagegeometry.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QThreadPool;
#include <vector>

namespace tavrel::foundation {
class QzUserDefaults;
}
namespace tavrel::pdf {
class SmartPDFDocument;
}

namespace tavrel::detail::ui {

class PageRenderer;

// The PDF view of the document detail, our own over the PDF layer: four
// display modes with automatic scaling, pages rendered off the main thread
// at the screen's pixel ratio (PageRenderer), text selection and hit tests
// from the pages' structured text, search with highlights and the page under
// a point. Painting draws only what is rendered; a page not yet rendered is
// drawn blank and asked for, so scrolling never waits.
//
// The display mode and automatic scaling are kept in the user defaults under
// "PDFDisplayMode" and "PDFAutoScales" once set-up has read them; without a
// stored value the view shows one page at a time, scaled to fit.
class KVPDFView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum DisplayMode { singlePage = 0, singlePageContinuous = 1, twoUp = 2, twoUpContinuous = 3 };

    explicit KVPDFView(tavrel::foundation::QzUserDefaults *defaults, QWidget *parent = nullptr);
    ~KVPDFView() override;

    void setDocument(std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf);
    const std::shared_ptr<tavrel::pdf::SmartPDFDocument> &document() const { return m_pdf; }
    // The pages changed in place (an edit): layout, renders and text afresh.
    void documentChanged();

    DisplayMode displayMode() const { return m_mode; }
    void setDisplayMode(DisplayMode mode);
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool on);
    // View pixels per point (1 is actual size).
    double scaleFactor() const { return m_scale; }
    void setScaleFactor(double scale);
    void zoomIn();
    void zoomOut();
    void setActualSize();

    int pageCount() const { return int(m_pages.size()); }
    int currentPageIndex() const { return m_currentPage; }
    void setCurrentPageIndex(int index);
    void goToPage(int index);
    // Pages shown at least in part, in order.
    QList<int> visiblePages() const;
    // Where the page is drawn, in viewport coordinates.
    std::optional<PageGeometry> geometryOf(int page) const;
    std::optional<int> pageAt(const QPoint &viewportPoint) const;
    // The page nearest to the point (the one under it, else the closest shown).
    int pageNearest(const QPoint &viewportPoint) const;
    // The page at the centre of the visible area.
    int pageAtCentre() const;

    // Selection: a range of one page's text.
    QString selectionText() const;
    bool hasSelection() const { return m_selection.has_value(); }
    void clearSelection();
    // Selects the first occurrence of the text (tests and "find"); false when absent.
    bool selectText(const QString &text);

    // Search highlights of the text, case-insensitive; empty clears them.
    void setSearchText(const QString &text);
    QString searchText() const { return m_searchText; }
    struct Highlight
    {
        int page = 0;
        QRectF pageRect; // page space
    };
    const std::vector<Highlight> &searchHighlights() const { return m_highlights; }
    static QColor searchHighlightColor();

    PageRenderer &renderer() const { return *m_renderer; }
    // Whether every shown page is drawn from a render at the current size.
    bool visiblePagesRendered() const;

signals:
    void layoutChanged();     // where pages stand changed (scroll, zoom, mode, document)
    void displayChanged();    // mode or scaling changed
    void pointerEntered();
    void pointerExited();
    void pointerMoved(const QPoint &viewportPoint);
    void selectionChanged();
    void searchHighlightsChanged();
    void contextMenuAt(const QPoint &viewportPoint, const QPoint &globalPoint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct PageInfo
    {
        QSizeF mediaSize;
        int rotation = 0;
        QRectF layout; // in document coordinates (unscrolled), at the current scale
    };
    struct Selection
    {
        int page = 0;
        int anchor = 0;
        int cursor = 0;
    };
    void readPages();
    // Asks for the renders of the shown pages that are not cached.
    void requestVisible();
    void relayout();
    double effectiveScale() const;
    QList<int> shownPages() const; // the pages the mode lays out
    std::optional<int> charAt(int page, const QPointF &pagePoint, bool nearest);
    void updateSearch();
    void storeDisplay();

    tavrel::foundation::QzUserDefaults *m_defaults;
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> m_pdf;
    std::unique_ptr<PageRenderer> m_renderer;
    // Threads that help the main thread copy a page's render into the window.
    std::unique_ptr<QThreadPool> m_copyHelpers;
    std::vector<PageInfo> m_pages;
    DisplayMode m_mode = singlePage;
    bool m_autoScales = false;
    double m_scale = 1.0;
    bool m_didInit = false;
    int m_currentPage = 0;
    QSizeF m_documentSize;
    std::optional<Selection> m_selection;
    bool m_selecting = false;
    QString m_searchText;
    std::vector<Highlight> m_highlights;
};

} // namespace tavrel::detail::ui
