#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace tavrel::exports {
class VQPrintDocument;
}

namespace tavrel::exports::ui {

// The preview of a print document: its pages one below the other, each
// casting its shadow on the document's background, a point to a pixel.
class VQPrintDocumentWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VQPrintDocumentWidget(VQPrintDocument &document, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void follow();
    QPointer<VQPrintDocument> m_document;
};

// Shows the document's pages in the scroll area, centred while they are
// smaller than it, on the document's background colour.
VQPrintDocumentWidget *vqAddToScrollView(VQPrintDocument &document, QScrollArea &scrollView);

} // namespace tavrel::exports::ui
