/*
 * Lays out a document as a tree of boxes and paints it: the document view owns pages, a page owns
 * rows, a row owns text and image cells. render() starts a thread that hands the work for each
 * page to the main thread, where addPage() makes the page and addValues() fills it with rows built
 * by rowViewForValues(). The records that found no room come back and become the input of the next
 * page. The lists pages, rows and cells only point at views owned by m_subviews. Drawing walks the
 * same tree through display(), with each frame relative to its superview.
 */
#include "export/vqprintviews.h"

#include "foundation/mainthread.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <cmath>
#include <thread>

namespace tavrel::exports {

namespace {

// Text is measured and drawn where a point is one unit: fonts resolve
// their point sizes at 72 dots per inch.
const QPaintDevice &pointDevice()
{
    // The setters take whole dots per metre, so 72 / 0.0254 = 2834.6 becomes 2835. One pixel is
    // enough, since the image only lends its resolution to the font metrics.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return device;
}

int textFlags(int alignment)
{
    // Codes other than 1, 2 and 3 align left, 4 included. heightOf() and draw() both take their
    // flags from here; if they differed, text could wrap into more lines than were measured.
    const int horizontal = alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : alignment == 3 ? Qt::AlignJustify : Qt::AlignLeft;
    return horizontal | Qt::AlignTop | Qt::TextWordWrap;
}

// Origin down, far edges up.
QRectF roundedOut(const QRectF &rect)
{
    // The size is taken from the rounded edges, not rounded by itself: left 10.2 and width 99.5
    // end at 109.7, which gives 10 to 110 and a width of 100.
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

QRectF roundedIn(const QRectF &rect)
{
    const double left = std::ceil(rect.left());
    const double top = std::ceil(rect.top());
    // A box lying between two whole units, such as 0.2 to 0.8, would get the width 0 - 1, so
    // negative sizes become zero.
    return QRectF(left, top, std::max(0.0, std::floor(rect.right()) - left), std::max(0.0, std::floor(rect.bottom()) - top));
}

} // namespace

bool vqRunOnMainThread(const std::function<void()> &work)
{
    // Without an application object there is no main thread to hand the work to, and it is not
    // run.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Run directly, because a main thread waiting for itself would never get to the work.
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    // After the main thread's end the work is not run and the answer is false.
    return tavrel::foundation::qzCallOnMainBlocking(work);
}

// Destroying a view destroys the whole tree below it, and the plain pointers kept in rows, cells
// and pages end with it.
VQPrintView::~VQPrintView() = default;

VQPrintView &VQPrintView::addSubview(std::unique_ptr<VQPrintView> view)
{
    // The view must not be null. The reference given back stays valid while m_subviews grows,
    // because the vector moves its pointers and not the views they own.
    view->m_superview = this;
    m_subviews.push_back(std::move(view));
    return *m_subviews.back();
}

void VQPrintView::display(QPainter &painter) const
{
    // The saved state is what keeps siblings apart: the translation, the clip and any pen or font
    // set by draw() are all undone before the next view is shown.
    painter.save();
    painter.translate(frame.topLeft());
    draw(painter);
    // The clip is set after draw(), so it limits the subviews and not the view's own drawing. It
    // is intersected with the clip of the views above, which it can narrow but not widen.
    if (clipsSubviews())
        painter.setClipRect(bounds(), Qt::IntersectClip);
    for (const auto &view : m_subviews)
        view->display(painter);
    painter.restore();
}

std::unique_ptr<VQPrintCellView> VQPrintCellView::cellViewWithFrame(const QRectF &frame, const QString &string, const QFont &font, int alignment)
{
    auto cell = std::make_unique<VQPrintCellView>();
    cell->frame = frame;
    // The colour is fixed to black here; a caller wanting another sets it on attributedString
    // afterwards.
    cell->attributedString = VQStyledText{string, font, alignment, Qt::black};
    return cell;
}

double VQPrintCellView::heightOf(const VQStyledText &text, double width)
{
    const QFontMetricsF metrics(text.font, &pointDevice());
    // At least one unit of width is left for wrapping when a column has none, and the height is
    // large enough not to limit the text.
    const QRectF box(0, 0, std::max(width, 1.0), 1e7);
    const double empty = metrics.boundingRect(box, textFlags(text.alignment), QString()).height();
    // The height of an empty text and of one font line are lower bounds, so a cell with an empty
    // string still takes up a line.
    return std::max({empty, metrics.height(), metrics.boundingRect(box, textFlags(text.alignment), text.text).height()});
}

double VQPrintCellView::widthOf(const VQStyledText &text)
{
    // Measured as a PDF or a printer lays it out, without the hinting of a
    // screen's coarse pixels, which draws text narrower.
    QFont font = text.font;
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font, &pointDevice());
    // Only line breaks in the text itself count: "ab\nabcd" answers the wider of the two advances,
    // and an empty text answers 0.
    double widest = 0;
    for (const QString &line : text.text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

void VQPrintCellView::draw(QPainter &painter) const
{
    painter.setFont(attributedString.font);
    painter.setPen(attributedString.color);
    // The box moves up by one point but keeps its size, so lines break where heightOf() broke
    // them.
    painter.drawText(bounds().translated(0, -1), textFlags(attributedString.alignment), attributedString.text);
}

void VQPrintImageView::draw(QPainter &painter) const
{
    if (image.isNull())
        return;
    const QSizeF box = bounds().size();
    // Image pixels are taken as points, whatever resolution the image states.
    QSizeF size = image.size();
    switch (imageScaling) {
    case 0: // proportionally down
        // Only shrinks: in a box of 100 x 100 an image of 200 x 100 becomes 100 x 50, while one of
        // 50 x 25 keeps its size.
        if (size.width() > box.width() || size.height() > box.height())
            size.scale(box, Qt::KeepAspectRatio);
        break;
    case 1: // to fill
        size = box;
        break;
    case 2: // none
        break;
    default:
        // Fits the box in both directions, so here the image of 50 x 25 grows to 100 x 50. The
        // view's default code 3 ends up here.
        size.scale(box, Qt::KeepAspectRatio);
    }
    // The alignment codes: 0 centre, then top, top left, top right, left,
    // bottom, bottom left, bottom right, right.
    const double free_x = box.width() - size.width();
    // The free space is negative when an unscaled image is larger than the box. Centring then lets
    // it stick out equally on both sides, and right or bottom alignment shows its far edge.
    const double free_y = box.height() - size.height();
    // Both axes start centred, and a case below changes only the axes it names.
    double x = free_x / 2;
    double y = free_y / 2;
    switch (imageAlignment) {
    case 1: y = 0; break;
    case 2: x = 0; y = 0; break;
    case 3: x = free_x; y = 0; break;
    case 4: x = 0; break;
    case 5: y = free_y; break;
    case 6: x = 0; y = free_y; break;
    case 7: x = free_x; y = free_y; break;
    case 8: x = free_x; break;
    default: break;
    }
    painter.save();
    // Needed for the unscaled case, where the image may be larger than its box.
    painter.setClipRect(bounds(), Qt::IntersectClip);
    painter.drawImage(QRectF(QPointF(x, y), size), image);
    painter.restore();
}

void VQPrintFrameView::draw(QPainter &painter) const
{
    const QRectF box = roundedIn(bounds());
    // The pen is centred on the line it draws, so the rectangle shrinks by half its width to keep
    // the stroke inside. In a box of 100 x 50 a line of 2 runs from 1,1 to 99,49 and its outer
    // edge touches the box.
    const double inset = lineWidth * 0.5;
    painter.setPen(QPen(frameColor, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(inset, inset, -inset, -inset));
}

QRectF VQPrintRowView::rectForColumnIdentifier(const QString &identifier) const
{
    // Searched from the end, so the later of two columns with the same identifier answers. The
    // rectangle is relative to the row and spans its full height; an unknown identifier gives a
    // null one.
    for (auto it = columns.crbegin(); it != columns.crend(); ++it)
        if (it->identifier == identifier)
            return QRectF(it->x, 0, it->width, frame.height());
    return QRectF();
}

void VQPrintRowView::draw(QPainter &painter) const
{
    if (backgroundColor)
        painter.fillRect(roundedIn(bounds()), *backgroundColor);
}

void VQPrintPageView::draw(QPainter &painter) const
{
    painter.fillRect(bounds(), Qt::white);
}

QRectF VQPrintPageView::innerRect() const
{
    return QRectF(margins.left, margins.top, frame.width() - (margins.left + margins.right),
                  frame.height() - (margins.top + margins.bottom));
}

QRectF VQPrintPageView::rowsRect() const
{
    // Stays null on a page without rows, which makes the height 0 and remainingHeight() the whole
    // space between the margins.
    QRectF all;
    for (const VQPrintRowView *row : rows)
        all = all.isNull() ? row->frame : all.united(row->frame);
    return all;
}

double VQPrintPageView::remainingHeight() const
{
    // With a height of 800, margins of 40 at top and bottom and rows 300 high, 420 remain.
    return frame.height() - (rowsRect().height() + margins.top + margins.bottom);
}

QRectF VQPrintPageView::rectForColumnIdentifier(const QString &identifier) const
{
    for (auto it = columns.crbegin(); it != columns.crend(); ++it)
        if (it->identifier == identifier) {
            // The height comes from the rows and the sides from the page's own column list, not
            // from columns a single row was given instead.
            QRectF rect = rowsRect();
            // Column positions count from the left margin. setX() moves the left edge and leaves
            // the right one in place, so the width has to be set after it.
            rect.setX(it->x + margins.left);
            rect.setWidth(it->width);
            return rect;
        }
    return QRectF();
}

double VQPrintPageView::rowHeightForValues(const QVariantMap &values) const
{
    // Builds a complete row and throws it away. It uses the columns stored by addValues(); before
    // that the list is empty and the answer is the minimum of 10.
    return rowViewForValues(values, columns, false)->frame.height();
}

QList<VQPrintColumn> VQPrintPageView::setupColumns(const QList<VQPrintColumn> &columns) const
{
    const double available = frame.width() - (margins.left + margins.right);
    QList<VQPrintColumn> laid;
    float fixedSum = 0;
    int flexible = 0;
    for (const VQPrintColumn &column : columns) {
        laid << column.copy();
        // A width of 0 marks a column that shares what the fixed ones leave.
        if (column.width == 0)
            ++flexible;
        else
            fixedSum += float(column.width);
    }
    if (flexible) {
        // With 500 available and fixed widths of 200 and 100, two flexible columns get 100 each.
        // Fixed columns wider than the page make the share negative, and rowViewForValues() then
        // gives such a column no cell.
        const double share = (available - double(fixedSum)) / flexible;
        for (VQPrintColumn &column : laid)
            if (column.width == 0)
                column.width = share;
    }
    double running = 0;
    for (VQPrintColumn &column : laid) {
        // Only the position is rounded down while the running sum keeps its fraction, so errors do
        // not add up: four columns of 33.4 start at 0, 33, 66 and 100.
        column.x = std::floor(float(running));
        running += column.width;
    }
    return laid;
}

std::unique_ptr<VQPrintRowView> VQPrintPageView::rowViewForValues(const QVariantMap &values, const QList<VQPrintColumn> &columns,
                                                                  bool isHeader) const
{
    auto row = std::make_unique<VQPrintRowView>();
    // Starts at the minimum height of 10 and at y 0; the cells raise the height, and addValues()
    // moves the row into place.
    row->frame = QRectF(margins.left, 0, frame.width() - (margins.left + margins.right), 10.0);
    row->values = values;
    const QFont documentFont = document ? document->font : QFont(QStringLiteral("Helvetica"), 8);
    for (const VQPrintColumn &column : columns) {
        const VQPrintMargins cm = column.margins ? *column.margins : VQPrintMargins{};
        const double cw = column.width - (cm.left + cm.right);
        QVariant value = values.value(column.identifier);
        // A null pointer value is turned into an invalid one, so a transformer meets a single form
        // of "nothing here".
        if (value.metaType() == QMetaType::fromType<std::nullptr_t>())
            value = QVariant();
        // A transformer runs for missing values too and may supply one. Strings in a header are
        // titles and pass by it unchanged.
        if (column.valueTransformer() && !(isHeader && value.metaType() == QMetaType::fromType<QString>()))
            value = column.valueTransformer()(value);
        // Written as a negated comparison so that a width that is not a number is skipped too. A
        // column of 30 with side margins of 10 leaves exactly 10 and gets no cell, so cells may
        // lack an identifier that columns has.
        if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>() || !(cw > 10.0))
            continue;
        if (value.metaType() == QMetaType::fromType<QImage>()) {
            const QImage image = value.value<QImage>();
            // Also keeps the division below from meeting a height of zero.
            if (image.isNull())
                continue;
            const double ratio = double(image.width()) / image.height();
            // The height follows from the column's width: an image of 400 x 200 in a width of 100
            // has the ratio 2 and becomes 50 high.
            const double ih = cw / ratio;
            auto view = std::make_unique<VQPrintImageView>();
            view->frame = QRectF(column.x + cm.left, cm.top, cw, ih);
            view->image = image;
            view->imageAlignment = column.imageAlignment;
            view->imageScaling = column.imageScaling;
            QRectF frame = row->frame;
            frame.setHeight(std::max(frame.height(), ih + cm.bottom + cm.top));
            // Rounding up to whole units here keeps fractions of a cell's height from reaching the
            // position of the next row.
            row->frame = roundedOut(frame);
            row->cells.insert(column.identifier, &row->addSubview(std::move(view)));
            continue;
        }
        VQStyledText text;
        // Styled text brings its own font, alignment and colour; the column's settings apply only
        // to other values.
        if (value.metaType() == QMetaType::fromType<VQStyledText>()) {
            text = value.value<VQStyledText>();
        } else {
            text.text = value.toString();
            text.font = column.font.value_or(documentFont);
            text.alignment = column.textAlignment;
            text.color = column.textColor;
        }
        const double th = VQPrintCellView::heightOf(text, cw);
        const double height = cm.top + th + cm.bottom;
        if (!std::isnan(height)) {
            QRectF frame = row->frame;
            // The highest cell sets the row's height, since a cell can raise it but never lower
            // it.
            frame.setHeight(std::max(frame.height(), height));
            row->frame = roundedOut(frame);
        }
        auto cell = std::make_unique<VQPrintCellView>();
        // The cell keeps its measured height. If the row is later made lower, the row's clip cuts
        // the text.
        cell->frame = QRectF(column.x + cm.left, cm.top, cw, th);
        cell->attributedString = text;
        row->cells.insert(column.identifier, &row->addSubview(std::move(cell)));
    }
    // Kept with the row because a header or a single record may be laid out with columns other
    // than the page's.
    row->columns = columns;
    return row;
}

QList<QVariantMap> VQPrintPageView::addValues(const QList<QVariantMap> &values)
{
    // Needs document, section, index and frame, which addPage() sets. It works on a copy, because
    // the header may be put in front.
    QList<QVariantMap> list = values;
    VQPrintDocument *doc = document.data();
    VQPrintDocumentSection &sec = *section;
    // The margins must be final before setupColumns() and innerRect(), which both compute from
    // them.
    margins = sec.pageMargins;
    if (const auto answered = sec.pageMarginsForPageIndex(*doc, index))
        margins = *answered;
    columns = setupColumns(sec.columns());
    double y = margins.top;
    bool hasHeader = false;
    if (const auto header = sec.headersForPageIndex(*doc, index)) {
        // The header becomes entry 0 and the records move up by one. It is asked for on each page,
        // so the records handed back need not carry it.
        list.insert(0, *header);
        hasHeader = true;
    }
    const double innerHeight = innerRect().height();
    qsizetype i = 0;
    while (i < list.size()) {
        const QVariantMap record = list[i];
        const bool isHeader = hasHeader && i == 0;
        // The first data row is entry 1 under a header and entry 0 without one, and it is not
        // asked about. Otherwise a section that always answers yes would get pages without data.
        const bool asksBreakBefore = i >= (hasHeader ? 2 : 1);
        QList<VQPrintColumn> rowColumns = columns;
        if (isHeader) {
            if (const auto answered = sec.headerColumnsForPageIndex(*doc, index))
                rowColumns = setupColumns(*answered);
        } else {
            if (asksBreakBefore && sec.shouldInsertPageBreakBeforeValues(*doc, record, *this))
                return vqPrintSubArrayFromIndex(list, i);
            if (const auto answered = sec.columnsForValues(*doc, record, *this))
                rowColumns = setupColumns(*answered);
        }
        std::unique_ptr<VQPrintRowView> row = rowViewForValues(record, rowColumns, isHeader);
        row->pageView = this;
        // Counts within this page and includes the header, so the first data row under a header
        // has index 1.
        row->index = int(i);
        QRectF frame = row->frame;
        // Asked once the row has its cells, page and index; the answer replaces the measured
        // height.
        if (const auto height = sec.heightForRowView(*doc, row.get()))
            frame.setHeight(*height);
        frame.moveTop(y);
        row->frame = frame;
        // Told before it is known whether the row fits, so the same record can be announced again
        // on the next page.
        sec.willAddRowView(*doc, *row);
        // Taken from the local frame, so a height the section gives the row in willAddRowView()
        // does not change the paging.
        double h = frame.height();
        const double bottom = this->frame.height() - margins.bottom;
        // A row that does not fit a page holding no other row is cut to the
        // space the page leaves it: left out, its values would be lost;
        // carried over, every next page would end the same way.
        if (m_dataRows == 0 && (h > innerHeight || y + h > bottom)) {
            sec.didRejectRowView(*doc, *row);
            // With the bottom at 760 and a header ending at 100, a row of 900 is cut to 660. It is
            // still placed after the rejection has been told.
            h = std::max(0.0, bottom - y);
            frame.setHeight(h);
            row->frame = frame;
        }
        // A row ending exactly at the bottom still fits. One that does not is dropped here and
        // built anew from its record on the next page.
        if (bottom < y + h)
            break; // the page is full
        VQPrintRowView &placed = static_cast<VQPrintRowView &>(addSubview(std::move(row)));
        rows << &placed;
        // The header is left out, because the tests for cutting a row and for breaking after one
        // ask whether the page holds data yet.
        if (!isHeader)
            ++m_dataRows;
        sec.didAddRowView(*doc, placed);
        y += h;
        ++i;
        // A page ending after its header row alone would repeat for ever.
        if (sec.shouldInsertPageBreakAfterValues(*doc, record, *this) && m_dataRows > 0)
            return vqPrintSubArrayFromIndex(list, i);
    }
    return vqPrintSubArrayFromIndex(list, i);
}

VQPrintPageView &VQPrintDocumentView::addPage(VQPrintDocumentSection &section)
{
    const VQPrintMargins m = document ? document->documentMargins : VQPrintMargins::margins(20);
    const double y = pages.isEmpty() ? m.top : pages.last()->frame.bottom() + m.top;
    // Centres narrower pages: with a page width of 842, a section of 595 and a left margin of 20,
    // x is 143.5, rounded down to 143. pageWidth must be known before the first page is added.
    const double x = std::floor(m.left + (pageWidth - section.pageSize.width()) * 0.5);
    auto page = std::make_unique<VQPrintPageView>();
    page->frame = QRectF(QPointF(x, y), section.pageSize);
    // Only borrowed: the section has to outlive its use by the page.
    page->section = &section;
    page->document = document;
    // Read before the page is appended, so it counts from 0 through all sections.
    page->index = int(pages.size());
    auto &added = static_cast<VQPrintPageView &>(addSubview(std::move(page)));
    pages << &added;
    if (document)
        Q_EMIT document->hasPagesChanged();
    return added;
}

void VQPrintDocumentView::refreshFrame()
{
    const VQPrintMargins m = document ? document->documentMargins : VQPrintMargins::margins(20);
    // Only the size changes. The height runs to the end of the last page, so this has to follow
    // the adding of pages.
    frame.setSize(QSizeF(pageWidth + m.left + m.right, (pages.isEmpty() ? 0.0 : pages.last()->frame.bottom()) + m.bottom));
    if (document)
        Q_EMIT document->documentViewFrameChanged();
}

void VQPrintDocumentView::drawPages(QPainter &painter, const QRectF &visible) const
{
    if (pages.isEmpty())
        return;
    QPainterPath path;
    bool seen = false;
    for (const VQPrintPageView *page : pages) {
        if (page->frame.intersects(visible)) {
            path.addRect(page->frame);
            seen = true;
        } else if (seen) {
            // Pages lie in order from top to bottom, so after a visible one the first that misses
            // the area ends the search.
            break;
        }
    }
    const VQPrintDocument *doc = document.data();
    const QColor shadow = doc ? doc->shadowColor : QColor::fromRgbF(0, 0, 0, 0.5);
    const double blur = doc ? doc->shadowBlurRadius : 3.0;
    const QPointF offset = doc ? doc->shadowOffset : QPointF(0, 1);
    // A soft edge: rings of falling strength out to the blur radius.
    painter.save();
    painter.setPen(Qt::NoPen);
    const int rings = std::max(1, int(std::ceil(blur)));
    for (int r = rings; r >= 1; --r) {
        QColor ring = shadow;
        // The rings overlap near the page, so each carries a part of the strength: a blur of 3 and
        // an alpha of 0.5 give three rings of 0.125, dense at the edge and faint outside.
        ring.setAlphaF(shadow.alphaF() / (rings + 1));
        painter.setBrush(ring);
        QPainterPathStroker stroker;
        // A stroke lies half on each side of its path, so a width of 2r reaches r outwards.
        stroker.setWidth(2.0 * r);
        painter.drawPath(stroker.createStroke(path.translated(offset)).united(path.translated(offset)));
    }
    // Covers the parts of the rings that fall inside the pages, so it must come after them and
    // before the rows.
    painter.fillPath(path, Qt::white);
    painter.restore();
    for (const VQPrintPageView *page : pages)
        if (page->frame.intersects(visible))
            page->display(painter);
}

void VQPrintDocumentView::render()
{
    VQPrintDocument *doc = document.data();
    if (!doc)
        return;
    m_completed = false;
    doc->setCompleted(false);
    Q_EMIT doc->hasPagesChanged();
    // The thread only walks the sections and pages; each page is made on
    // the main thread while it waits. It holds the view weakly, so a
    // document dropped meanwhile ends it at the next page.
    std::thread([weak = weak_from_this()] {
        // The work below uses these by reference. That holds because the thread stands still until
        // the main thread is done, so no lock is needed.
        int made = 0;
        bool stop = false;
        bool overLimit = false;
        int sectionCount = 0;
        if (!vqRunOnMainThread([&] {
                // Locked inside the work, so that the strong reference is also given up on the
                // main thread, where views have to end.
                const auto view = weak.lock();
                if (!view || !view->document) {
                    stop = true;
                    return;
                }
                // Sections without rows make no page and take no width.
                for (const auto &section : view->document->sections())
                    if (!section->values().isEmpty())
                        view->pageWidth = std::max(view->pageWidth, section->pageSize.width());
                // The widest page had to be found first, because addPage() centres each page as it
                // is made.
                sectionCount = int(view->document->sections().size());
            }) || stop)
            return;
        for (int s = 0; s < sectionCount && !overLimit; ++s) {
            QList<QVariantMap> remaining;
            std::shared_ptr<VQPrintDocumentSection> section;
            if (!vqRunOnMainThread([&] {
                    const auto view = weak.lock();
                    // The sections may have changed since they were counted, so the index is
                    // checked again.
                    if (!view || !view->document || s >= view->document->sections().size()) {
                        stop = true;
                        return;
                    }
                    // The shared pointer keeps the section alive between the calls, even if the
                    // document drops it meanwhile.
                    section = view->document->sections().at(s);
                    remaining = section->values();
                }) || stop)
                return;
            // One page for each pass, so the main thread can handle other events between pages. A
            // section without rows skips the loop but is still reported to the delegate.
            while (!remaining.isEmpty() && !overLimit) {
                if (!vqRunOnMainThread([&] {
                        const auto view = weak.lock();
                        VQPrintDocument *doc = view ? view->document.data() : nullptr;
                        // Also ends when the document has moved on to another view. The thread
                        // then returns at once, without marking this view as completed.
                        if (!doc || doc->isCancelled() || doc->currentDocumentView() != view.get()) {
                            stop = true;
                            return;
                        }
                        if (view->pages.size() >= doc->maxPages) {
                            // Ends like a finished rendering, so that queued
                            // prints and saves run and tell the error.
                            doc->setRenderError(QStringLiteral("The document would need more than %1 pages").arg(doc->maxPages));
                            // Unlike stop, this leaves the loops without returning, so the closing
                            // step at the end still runs.
                            overLimit = true;
                            return;
                        }
                        VQPrintPageView &page = view->addPage(*section);
                        section->pages << &page;
                        // Of 100 records with room for 40, the other 60 are kept for the next
                        // pass.
                        remaining = page.addValues(remaining);
                        section->didAddPageView(*doc, page);
                        // The first five pages update the size at once, later ones only at the
                        // 26th, the 51st and so on; the closing step catches up with the rest.
                        if (made < 5 || made % 25 == 0)
                            view->refreshFrame();
                        ++made;
                    }) || stop)
                    return;
            }
            if (!vqRunOnMainThread([&] {
                    const auto view = weak.lock();
                    // Told on the main thread like every other call: the
                    // owner lives there.
                    if (view && view->document && view->document->delegate && !overLimit)
                        view->document->delegate->didAddSection(*view->document, *section);
                }))
                return;
        }
        vqRunOnMainThread([&] {
            const auto view = weak.lock();
            VQPrintDocument *doc = view ? view->document.data() : nullptr;
            if (!doc)
                return;
            // The marks and the final size are set before the delegate and the sections are told,
            // so they find the view finished.
            view->m_completed = true;
            view->refreshFrame();
            doc->setCompleted(true);
            if (doc->delegate)
                doc->delegate->didFinishRenderingPages(*doc, view->pages);
            for (const auto &section : doc->sections())
                section->didFinishRenderingPages(*doc, view->pages);
        });
    }).detach();
}

} // namespace tavrel::exports
