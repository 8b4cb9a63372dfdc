#pragma once

#include "export/vqprintmodel.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QVariantMap>

#include <memory>
#include <optional>

class QPagedPaintDevice;

namespace tavrel::exports {

class VQPrintDocument;
class VQPrintDocumentView;
class VQPrintOperationQueue;
class VQPrintKitPrintOperation;
class VQPrintPageView;
class VQPrintRowView;

// What a section may say about its own pages. Every hook is optional: a
// section that does not answer one (the std::nullopt or the no-op of the
// base) gets the layout's default. Called on the main thread.
class VQPrintDocumentSectionDelegate
{
public:
    virtual ~VQPrintDocumentSectionDelegate() = default;
    // Default: the section's page margins.
    virtual std::optional<VQPrintMargins> pageMarginsForPageIndex(VQPrintDocument &, int) { return std::nullopt; }
    // After the page was filled with rows.
    virtual void didAddPageView(VQPrintDocument &, VQPrintPageView &) {}
    // After the row got its height and place, before the fit test.
    virtual void willAddRowView(VQPrintDocument &, VQPrintRowView &) {}
    virtual void didAddRowView(VQPrintDocument &, VQPrintRowView &) {}
    // A row higher than any page can hold: it is cut to what its page
    // leaves and placed all the same.
    virtual void didRejectRowView(VQPrintDocument &, VQPrintRowView &) {}
    // Default: the height the row computed.
    virtual std::optional<double> heightForRowView(VQPrintDocument &, VQPrintRowView *) { return std::nullopt; }
    // Default: the page's columns.
    virtual std::optional<QList<VQPrintColumn>> columnsForValues(VQPrintDocument &, const QVariantMap &, VQPrintPageView &)
    {
        return std::nullopt;
    }
    virtual bool shouldInsertPageBreakBeforeValues(VQPrintDocument &, const QVariantMap &, VQPrintPageView &) { return false; }
    virtual bool shouldInsertPageBreakAfterValues(VQPrintDocument &, const QVariantMap &, VQPrintPageView &) { return false; }
    // Default: the page's columns.
    virtual std::optional<QList<VQPrintColumn>> headerColumnsForPageIndex(VQPrintDocument &, int) { return std::nullopt; }
    // Default: no header row.
    virtual std::optional<QVariantMap> headersForPageIndex(VQPrintDocument &, int) { return std::nullopt; }
    // Once, with every page of the document, after the last was made.
    virtual void didFinishRenderingPages(VQPrintDocument &, const QList<VQPrintPageView *> &) {}
};

// One table of a document: rows of values by column identifier, shown in
// columns on pages of one size.
class VQPrintDocumentSection : public VQPrintDocumentSectionDelegate
{
public:
    VQPrintDocumentSection();
    ~VQPrintDocumentSection() override;

    VQPrintDocument *document() const { return m_document; }
    const QList<QVariantMap> &values() const { return m_values; }
    void setValues(QList<QVariantMap> values) { m_values = std::move(values); }
    // Columns of values into rows: row i holds element i of every array
    // that long; values that are no arrays are left out.
    void setValuesDictionary(const QVariantMap &columns);
    const QList<VQPrintColumn> &columns() const { return m_columns; }
    // Columns without margins of their own get the section's column margins.
    void setColumns(QList<VQPrintColumn> columns);

    QSizeF pageSize;
    VQPrintMargins pageMargins = VQPrintMargins::margins(20);
    // 2 points on all sides when none was set.
    std::shared_ptr<VQPrintMargins> columnMargins() const;
    void setColumnMargins(std::shared_ptr<VQPrintMargins> margins) { m_columnMargins = std::move(margins); }
    QRectF innerRect() const;
    // The pages made for this section, owned by the document's view.
    QList<VQPrintPageView *> pages;

private:
    friend class VQPrintDocument;
    VQPrintDocument *m_document = nullptr;
    QList<QVariantMap> m_values;
    QList<VQPrintColumn> m_columns;
    std::shared_ptr<VQPrintMargins> m_columnMargins;
};

// The progress window of queued prints and saves; the widgets layer
// supplies it.
class VQPrintBusyWindow
{
public:
    virtual ~VQPrintBusyWindow() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Counts the pages turned into output.
    virtual void setProgress(int maximum, int value) = 0;
    // Whether its cancel was used since it was shown.
    virtual bool cancelRequested() const { return false; }
};

// What a document tells its owner; every call is optional.
class VQPrintDocumentDelegate
{
public:
    virtual ~VQPrintDocumentDelegate() = default;
    virtual void didFinishRenderingPages(VQPrintDocument &, const QList<VQPrintPageView *> &) {}
    // After a section's last page.
    virtual void didAddSection(VQPrintDocument &, VQPrintDocumentSection &) {}
    // True when the delegate showed the window itself.
    virtual bool presentProgressWindow(VQPrintDocument &, VQPrintBusyWindow &) { return false; }
    // True when the delegate put the window away itself.
    virtual bool dismissProgressWindow(VQPrintDocument &, VQPrintBusyWindow &) { return false; }
};

// A printable document of sections. It lays its pages out in the
// background as soon as its view is asked for, and prints or saves them
// on a queue of its own that waits until every page is made. Lives and is
// used on the main thread.
class VQPrintDocument : public QObject
{
    Q_OBJECT

public:
    explicit VQPrintDocument(VQPrintDocumentDelegate *delegate = nullptr);
    ~VQPrintDocument() override;

    const QList<std::shared_ptr<VQPrintDocumentSection>> &sections() const { return m_sections; }
    // Drops the pages, their PDF and a cancel; the next view renders anew.
    void setSections(QList<std::shared_ptr<VQPrintDocumentSection>> sections);

    VQPrintDocumentDelegate *delegate = nullptr;
    VQPrintMargins documentMargins = VQPrintMargins::margins(20);
    QColor shadowColor = QColor::fromRgbF(0, 0, 0, 0.5);
    double shadowBlurRadius = 3.0;
    QPointF shadowOffset{0, 1};
    QColor backgroundColor = QColor(0x9a, 0x9a, 0x9a);
    QFont font = QFont(QStringLiteral("Helvetica"), 8);
    // Rendering stops with an error past this many pages.
    int maxPages = 2000;

    // Made, and rendering, on first use.
    VQPrintDocumentView &documentView();
    std::shared_ptr<VQPrintDocumentView> documentViewPointer();
    // The view without making one.
    const VQPrintDocumentView *currentDocumentView() const { return m_view.get(); }
    bool hasPages() const;
    bool isCompleted() const { return m_completed; }
    bool isCancelled() const { return m_cancelled; }
    // Why rendering stopped short, when it did.
    QString renderError() const { return m_renderError; }

    // Queues a print onto the device the handler gives on the main thread
    // (none: no print). done hears the outcome on the main thread; after a
    // cancel ok is false and the error empty.
    using PrintTarget = std::function<QPagedPaintDevice *()>;
    using Outcome = std::function<void(bool ok, const QString &error)>;
    void printDocument(PrintTarget target, Outcome done = {});
    // Queues a save of the pages as one PDF file, replaced only when whole.
    void writeToURL(const QString &path, Outcome done = {});
    // Queues any other work behind the prints and saves.
    void addOperation(std::shared_ptr<VQPrintKitPrintOperation> operation);
    // Stops rendering before its next page; queued work never starts.
    void cancel();
    // Cancels what is queued, as the progress window's cancel does.
    void cancelOperations();

    VQPrintOperationQueue &operationQueue() { return *m_queue; }
    int operationCount() const { return m_operationCount; }
    VQPrintBusyWindow *busyWindowController() const { return m_busyWindow.get(); }
    // Makes the progress window; without one nothing is shown.
    std::function<std::unique_ptr<VQPrintBusyWindow>(VQPrintDocument &)> busyWindowFactory;

    // The pages as one PDF, once built.
    std::optional<QByteArray> PDFDocument() const;
    void setPDFDocument(std::optional<QByteArray> pdf);

Q_SIGNALS:
    void hasPagesChanged();
    void documentViewFrameChanged();

private:
    friend class VQPrintDocumentView;
    friend class VQPrintKitPrintOperation;
    void setCompleted(bool completed);
    void setRenderError(const QString &error) { m_renderError = error; }
    void setOperationCount(int count);
    void dismissProgressWindow();

    QList<std::shared_ptr<VQPrintDocumentSection>> m_sections;
    std::shared_ptr<VQPrintDocumentView> m_view;
    std::shared_ptr<VQPrintOperationQueue> m_queue;
    std::unique_ptr<VQPrintBusyWindow> m_busyWindow;
    std::optional<QByteArray> m_pdf;
    QString m_renderError;
    int m_operationCount = 0;
    bool m_completed = false;
    bool m_cancelled = false;
};

} // namespace tavrel::exports
