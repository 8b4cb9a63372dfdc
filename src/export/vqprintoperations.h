#pragma once

#include "export/vqprintdocument.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;

namespace tavrel::exports {

// Runs its operations one at a time on a thread of its own, in the order
// they came; while suspended none starts.
class VQPrintOperationQueue
{
public:
    VQPrintOperationQueue();
    // Queued operations are cancelled; one that runs ends on its own.
    ~VQPrintOperationQueue();
    void addOperation(std::shared_ptr<VQPrintKitPrintOperation> operation);
    void setSuspended(bool suspended);
    bool isSuspended() const;
    void cancelAllOperations();
    int operationCount() const;
    // Told of every change of the count, on the thread that changed it.
    void setCountObserver(std::function<void(int)> observer);

private:
    struct State;
    std::shared_ptr<State> d;
};

// Prints the pages of a page-stack view onto the device its target gives
// on the main thread. Its steps with views run on the main thread while
// the queue's thread waits.
class VQPrintKitPrintOperation : public std::enable_shared_from_this<VQPrintKitPrintOperation>
{
public:
    explicit VQPrintKitPrintOperation(std::shared_ptr<VQPrintDocumentView> view);
    virtual ~VQPrintKitPrintOperation();

    std::shared_ptr<VQPrintDocumentView> printDocumentView;
    VQPrintDocument::PrintTarget target;
    VQPrintDocument::Outcome done;

    bool isCancelled() const { return m_cancelled.load(); }
    void cancel() { m_cancelled = true; }

    // The work, on the queue's thread.
    virtual void main();
    // The pages as one PDF: the document's when it has one, else built
    // page by page and kept there. None once cancelled or failed.
    std::optional<QByteArray> PDFDocument(QString *error);
    void dismissProgressWindow();
    // Hides the progress window and tells done, on the main thread.
    void finish(bool ok, const QString &error);

protected:
    // Draws every page onto the device (set to 72 dots per inch), each on
    // the main thread; false
    // with an empty error when cancelled.
    bool drawPages(const std::function<QPagedPaintDevice *()> &device, QString *error);
private:
    std::atomic<bool> m_cancelled{false};
};

// Writes the pages as a PDF file, whole or not at all.
class VQPrintKitSaveOperation : public VQPrintKitPrintOperation
{
public:
    VQPrintKitSaveOperation(std::shared_ptr<VQPrintDocumentView> view, QString url);
    QString URL;
    void main() override;
};

// Other work queued behind a document's prints and saves, such as joining
// a saved report with further files; it is told whether it was cancelled.
class VQPrintKitBlockOperation : public VQPrintKitPrintOperation
{
public:
    using Work = std::function<void(VQPrintKitBlockOperation &)>;
    VQPrintKitBlockOperation(std::shared_ptr<VQPrintDocumentView> view, Work work);
    void main() override;

private:
    Work m_work;
};

} // namespace tavrel::exports
