#pragma once

#include "export/vqprintdocument.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>

#include <atomic>
#include <memory>
#include <vector>

class QPainter;

namespace tavrel::exports {

// Text with the look it is drawn in; a row value of this type is shown as
// it stands.
struct VQStyledText
{
    QString text;
    QFont font;
    int alignment = 0; // the column codes: 0 left, 1 right, 2 centred, 3 justified, 4 natural
    QColor color = Qt::black;
};

// A drawable box of the print kit, in flipped points, owning its subviews.
// Views are made, changed and drawn on the main thread only.
class VQPrintView
{
public:
    virtual ~VQPrintView();
    QRectF frame;
    QRectF bounds() const { return QRectF(QPointF(), frame.size()); }
    VQPrintView *superview() const { return m_superview; }
    const std::vector<std::unique_ptr<VQPrintView>> &subviews() const { return m_subviews; }
    VQPrintView &addSubview(std::unique_ptr<VQPrintView> view);
    // Draws itself, then its subviews, at its frame's origin in the painter.
    void display(QPainter &painter) const;

protected:
    virtual void draw(QPainter &) const {}
    // Whether subviews are kept inside this view's bounds.
    virtual bool clipsSubviews() const { return false; }

private:
    VQPrintView *m_superview = nullptr;
    std::vector<std::unique_ptr<VQPrintView>> m_subviews;
};

class VQPrintCellView : public VQPrintView
{
public:
    static std::unique_ptr<VQPrintCellView> cellViewWithFrame(const QRectF &frame, const QString &string, const QFont &font,
                                                              int alignment = 0);
    VQStyledText attributedString;
    // The height text needs at this width, one line at least.
    static double heightOf(const VQStyledText &text, double width);
    // The width the text needs on lines of its own, unwrapped.
    static double widthOf(const VQStyledText &text);

protected:
    void draw(QPainter &painter) const override;
};

class VQPrintImageView : public VQPrintView
{
public:
    QImage image;
    unsigned imageAlignment = 0;
    unsigned imageScaling = 3;

protected:
    void draw(QPainter &painter) const override;
};

// A rectangle's outline, for rules and frames.
class VQPrintFrameView : public VQPrintView
{
public:
    QColor frameColor = Qt::black;
    double lineWidth = 1.0;

protected:
    void draw(QPainter &painter) const override;
};

class VQPrintRowView : public VQPrintView
{
public:
    int index = 0;
    std::optional<QColor> backgroundColor;
    VQPrintPageView *pageView = nullptr;
    QVariantMap values;
    QHash<QString, VQPrintView *> cells;
    QList<VQPrintColumn> columns;
    QRectF rectForColumnIdentifier(const QString &identifier) const;

protected:
    void draw(QPainter &painter) const override;
    // A cell higher than its row is cut at the row's edge.
    bool clipsSubviews() const override { return true; }
};

class VQPrintPageView : public VQPrintView
{
public:
    QPointer<VQPrintDocument> document;
    VQPrintDocumentSection *section = nullptr;
    int index = 0;
    QList<VQPrintColumn> columns;
    QList<VQPrintRowView *> rows;
    VQPrintMargins margins;

    // Fills the page from the rows; answers those left for the next page.
    QList<QVariantMap> addValues(const QList<QVariantMap> &values);
    QList<VQPrintColumn> setupColumns(const QList<VQPrintColumn> &columns) const;
    std::unique_ptr<VQPrintRowView> rowViewForValues(const QVariantMap &values, const QList<VQPrintColumn> &columns,
                                                     bool isHeader) const;
    QRectF innerRect() const;
    QRectF rowsRect() const;
    double rowHeightForValues(const QVariantMap &values) const;
    double remainingHeight() const;
    QRectF rectForColumnIdentifier(const QString &identifier) const;
    // Whether the page holds a row that is not its header.
    bool hasDataRow() const { return m_dataRows > 0; }

protected:
    void draw(QPainter &painter) const override;

private:
    int m_dataRows = 0;
};

// The pages of a document, one below the other, laid out by a render
// thread that has each page made on the main thread.
class VQPrintDocumentView : public VQPrintView, public std::enable_shared_from_this<VQPrintDocumentView>
{
public:
    QPointer<VQPrintDocument> document;
    QList<VQPrintPageView *> pages;
    bool completed() const { return m_completed.load(); }
    double pageWidth = 0;

    void render();
    VQPrintPageView &addPage(VQPrintDocumentSection &section);
    void refreshFrame();
    // The preview: page shadows and pages within visible.
    void drawPages(QPainter &painter, const QRectF &visible) const;

private:
    std::atomic<bool> m_completed{false};
};

// The elements of list from index on; none past its end.
template <typename T> QList<T> vqPrintSubArrayFromIndex(const QList<T> &list, qsizetype index)
{
    return index >= list.size() ? QList<T>() : list.mid(index);
}

// Runs work on the main thread and waits for it; at once when already
// there. Answers false when it could not run.
bool vqRunOnMainThread(const std::function<void()> &work);

} // namespace tavrel::exports

Q_DECLARE_METATYPE(tavrel::exports::VQStyledText)
