/*
 * Holds a document's sections, the view that lays out their pages and the queue of prints and
 * saves. The view is made on first use and dropped by setSections(); each print or save takes the
 * current view into the queue, which setCompleted() releases once the pages are ready. The queue's
 * count returns on the main thread to setOperationCount(), which drops the busy window at zero.
 */
#include "export/vqprintdocument.h"

#include "export/vqprintoperations.h"
#include "export/vqprintviews.h"

#include <QPointer>

namespace tavrel::exports {

VQPrintDocumentSection::VQPrintDocumentSection()
{
    const auto paper = VQPrintPaper::defaultPaper();
    pageSize = paper ? paper->size() : QSizeF(595, 842);
}

VQPrintDocumentSection::~VQPrintDocumentSection() = default;

// Turns columns into rows, as many as the longest list has entries; shorter lists leave their key
// out. {a: [1, 2, 3], b: [4]} becomes {a: 1, b: 4}, {a: 2}, {a: 3}. Values that are not a
// QVariantList are ignored.
void VQPrintDocumentSection::setValuesDictionary(const QVariantMap &columns)
{
    qsizetype n = 0;
    for (const QVariant &value : columns)
        if (value.metaType() == QMetaType::fromType<QVariantList>())
            n = std::max(n, value.toList().size());
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < n; ++i) {
        QVariantMap row;
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            if (it.value().metaType() != QMetaType::fromType<QVariantList>())
                continue;
            const QVariantList list = it.value().toList();
            if (i < list.size())
                row.insert(it.key(), list[i]);
        }
        rows << row;
    }
    m_values = rows;
}

void VQPrintDocumentSection::setColumns(QList<VQPrintColumn> columns)
{
    m_columns = std::move(columns);
    // Columns without margins share the section's object if it has one; otherwise each gets a new
    // one of 2.
    for (VQPrintColumn &column : m_columns)
        if (!column.margins)
            column.margins = columnMargins();
}

std::shared_ptr<VQPrintMargins> VQPrintDocumentSection::columnMargins() const
{
    return m_columnMargins ? m_columnMargins : std::make_shared<VQPrintMargins>(VQPrintMargins::margins(2));
}

QRectF VQPrintDocumentSection::innerRect() const
{
    // A page of 595 by 842 with margins of 20 gives (20, 20) and 555 by 802.
    return QRectF(pageMargins.left, pageMargins.top, pageSize.width() - (pageMargins.left + pageMargins.right),
                  pageSize.height() - (pageMargins.top + pageMargins.bottom));
}

VQPrintDocument::VQPrintDocument(VQPrintDocumentDelegate *delegate_)
    : delegate(delegate_), m_queue(std::make_shared<VQPrintOperationQueue>())
{
    // The count is told on the queue's thread; the document is reached only
    // on the main thread, and not once it is gone.
    m_queue->setCountObserver([self = QPointer<VQPrintDocument>(this)](int count) {
        // The lambda captures by reference, so it relies on this call returning only after it has
        // run.
        vqRunOnMainThread([&] {
            if (self)
                self->setOperationCount(count);
        });
    });
}

VQPrintDocument::~VQPrintDocument()
{
    // Sections and queue are shared and can outlive the document, so the observer and the back
    // pointers are cleared.
    m_queue->setCountObserver(nullptr);
    for (const auto &section : m_sections) {
        section->m_document = nullptr;
        section->pages.clear();
    }
}

void VQPrintDocument::setSections(QList<std::shared_ptr<VQPrintDocumentSection>> sections)
{
    m_cancelled = false;
    for (const auto &section : m_sections)
        section->pages.clear();
    m_view.reset();
    m_pdf.reset();
    m_renderError.clear();
    for (const auto &section : sections) {
        section->m_document = this;
        // A section may arrive with pages from an earlier layout.
        section->pages.clear();
    }
    m_sections = std::move(sections);
    // Sent last, because a listening preview asks for the view at once and must get one of the new
    // sections.
    Q_EMIT hasPagesChanged();
}

std::shared_ptr<VQPrintDocumentView> VQPrintDocument::documentViewPointer()
{
    if (!m_view) {
        // Stored before render(), so a request for the view during the layout gets this one
        // instead of starting another.
        m_view = std::make_shared<VQPrintDocumentView>();
        m_view->frame = QRectF(0, 0, documentMargins.left + documentMargins.right, documentMargins.top + documentMargins.bottom);
        m_view->document = this;
        m_view->render();
    }
    return m_view;
}

VQPrintDocumentView &VQPrintDocument::documentView()
{
    return *documentViewPointer();
}

bool VQPrintDocument::hasPages() const
{
    // Reads m_view directly, so asking does not start a layout.
    return m_view && !m_view->pages.isEmpty();
}

void VQPrintDocument::setCompleted(bool completed)
{
    m_completed = completed;
    // Prints and saves wait for the last page.
    if (!m_cancelled)
        m_queue->setSuspended(!completed);
}

void VQPrintDocument::setOperationCount(int count)
{
    m_operationCount = count;
    if (count == 0 && m_busyWindow) {
        m_busyWindow->hide();
        m_busyWindow.reset();
    }
}

// A delegate that answers true has dealt with the window itself. The window is only hidden here;
// setOperationCount() destroys it.
void VQPrintDocument::dismissProgressWindow()
{
    if (!m_busyWindow)
        return;
    if (!delegate || !delegate->dismissProgressWindow(*this, *m_busyWindow))
        m_busyWindow->hide();
}

void VQPrintDocument::addOperation(std::shared_ptr<VQPrintKitPrintOperation> operation)
{
    // One window serves all queued operations; it is made with the first and comes up even while
    // the pages are still being laid out.
    if (!m_busyWindow && busyWindowFactory) {
        m_busyWindow = busyWindowFactory(*this);
        if (m_busyWindow && (!delegate || !delegate->presentProgressWindow(*this, *m_busyWindow)))
            m_busyWindow->show();
    }
    if (m_cancelled) {
        // A cancelled document starts nothing more.
        operation->cancel();
        // The operation never enters the queue, so its outcome is told here, with an empty error
        // as for a cancel. The count is then set by hand, which drops the window just made if
        // nothing else is queued.
        if (operation->done)
            operation->done(false, QString());
        setOperationCount(m_queue->operationCount());
        return;
    }
    m_queue->addOperation(std::move(operation));
}

void VQPrintDocument::printDocument(PrintTarget target, Outcome done)
{
    // The operation shares ownership of the view, so a later setSections() does not destroy it.
    // Target and done are set before queuing, since a released queue may start the operation at
    // once.
    auto operation = std::make_shared<VQPrintKitPrintOperation>(documentViewPointer());
    operation->target = std::move(target);
    operation->done = std::move(done);
    addOperation(std::move(operation));
}

void VQPrintDocument::writeToURL(const QString &path, Outcome done)
{
    auto operation = std::make_shared<VQPrintKitSaveOperation>(documentViewPointer(), path);
    operation->done = std::move(done);
    addOperation(std::move(operation));
}

void VQPrintDocument::cancel()
{
    // Lasts until setSections() clears the flag: the queue stays suspended even when the pages are
    // completed. cancelOperations() affects only what is queued now.
    m_cancelled = true;
    m_queue->setSuspended(true);
}

void VQPrintDocument::cancelOperations()
{
    m_queue->cancelAllOperations();
    if (m_busyWindow)
        m_busyWindow->hide();
}

std::optional<QByteArray> VQPrintDocument::PDFDocument() const
{
    return m_pdf;
}

void VQPrintDocument::setPDFDocument(std::optional<QByteArray> pdf)
{
    m_pdf = std::move(pdf);
}

} // namespace tavrel::exports
