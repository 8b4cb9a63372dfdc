/*
 * Shows the pages of a print document in a widget of fixed size. The document's signals lead to
 * follow(), which takes over the size of the document's view and asks for a repaint, and
 * paintEvent() draws just the exposed part. The document is not owned: once it is gone, the widget
 * keeps its size and paints nothing.
 */
#include "export/ui/vqprintdocumentwidget.h"

#include "export/vqprintdocument.h"
#include "export/vqprintviews.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

namespace tavrel::exports::ui {

VQPrintDocumentWidget::VQPrintDocumentWidget(VQPrintDocument &document, QWidget *parent) : QWidget(parent), m_document(&document)
{
    setObjectName(QStringLiteral("printDocumentView"));
    setFocusPolicy(Qt::ClickFocus);
    connect(&document, &VQPrintDocument::documentViewFrameChanged, this, &VQPrintDocumentWidget::follow);
    connect(&document, &VQPrintDocument::hasPagesChanged, this, &VQPrintDocumentWidget::follow);
    // The signals tell only of later changes, so the first size is taken here. This also makes the
    // document create its view if it has none.
    follow();
}

QSize VQPrintDocumentWidget::sizeHint() const
{
    if (!m_document)
        return QSize();
    return m_document->documentView().frame.size().toSize();
}

void VQPrintDocumentWidget::follow()
{
    if (!m_document)
        return;
    setFixedSize(sizeHint());
    update();
}

void VQPrintDocumentWidget::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void VQPrintDocumentWidget::paintEvent(QPaintEvent *event)
{
    if (!m_document)
        return;
    const QRect visible = event->rect();
    // Drawn where a point is a unit, as on paper, so the text wraps as laid
    // out; then shown on the screen.
    const qreal ratio = devicePixelRatioF();
    // With a ratio of 2, an exposed part of 300 by 200 gives an image of 600 by 400 pixels.
    QImage image((QSizeF(visible.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // 72 dots per inch is 2835 dots per metre after rounding.
    image.setDotsPerMeterX(qRound(72 / 0.0254));
    image.setDotsPerMeterY(qRound(72 / 0.0254));
    image.fill(m_document->backgroundColor);
    {
        // The inner scope ends this painter before the image is drawn on the widget.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the exposed part starting at (0, 500), the view's point (10, 520) lands on (10, 20)
        // of the image.
        painter.translate(-visible.topLeft());
        m_document->documentView().drawPages(painter, visible);
    }
    QPainter(this).drawImage(visible.topLeft(), image);
}

VQPrintDocumentWidget *vqAddToScrollView(VQPrintDocument &document, QScrollArea &scrollView)
{
    // setWidget() takes ownership and deletes a widget set before.
    auto *widget = new VQPrintDocumentWidget(document);
    scrollView.setWidget(widget);
    scrollView.setWidgetResizable(false);
    scrollView.setAlignment(Qt::AlignCenter);
    QPalette palette = scrollView.palette();
    palette.setColor(QPalette::Window, document.backgroundColor);
    scrollView.setPalette(palette);
    scrollView.setBackgroundRole(QPalette::Window);
    scrollView.viewport()->setPalette(palette);
    scrollView.viewport()->setAutoFillBackground(true);
    return widget;
}

} // namespace tavrel::exports::ui
