/*
 * Queues print, save and other work for a document and turns its pages into printer or PDF output.
 * A detached worker thread takes one operation at a time and runs its main, which hops to the main
 * thread for each step that touches views, the document or the painter. Printing and PDF building
 * share drawPages; saving goes through PDFDocument, which reuses the document's PDF when there is
 * one. Cancelling sets a flag that is tested before an operation starts and between pages. The
 * queue's mutex is never held while an operation's main, a done callback or the count observer
 * runs, so these may call back into the queue.
 */
#include "export/vqprintoperations.h"

#include "export/vqprintviews.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrel::exports {

// The worker holds the state, not the queue: a document dropped while an
// operation waits on the main thread never waits for the worker.
struct VQPrintOperationQueue::State
{
    // Guards every other field here; count and tell expect it to be held.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<VQPrintKitPrintOperation>> pending;
    std::shared_ptr<VQPrintKitPrintOperation> running;
    std::function<void(int)> observer;
    bool suspended = false;
    bool stopped = false;
    bool started = false;

    // The running operation still counts. With three queued, taking one gives 2 + 1 = 3, so the
    // observer is told only when it ends and the count falls to 2.
    int count() const { return int(pending.size()) + (running ? 1 : 0); }
    // Calls a copy of the observer with the lock released, as the mutex is not recursive and the
    // observer may ask the queue something. The lock is held again on return, but the state may
    // have changed in between.
    void tell(std::unique_lock<std::mutex> &lock)
    {
        const auto told = observer;
        const int now = count();
        lock.unlock();
        if (told)
            told(now);
        lock.lock();
    }
    static void work(std::shared_ptr<State> self)
    {
        std::unique_lock lock(self->mutex);
        for (;;) {
            // Stopping is tested before anything else, so it also ends a suspended worker.
            self->wake.wait(lock, [&] { return self->stopped || (!self->suspended && !self->pending.empty()); });
            if (self->stopped)
                return;
            self->running = self->pending.front();
            self->pending.pop_front();
            const auto operation = self->running;
            // Released for the whole run, so that others can add or cancel meanwhile; the local
            // pointer keeps the operation alive.
            lock.unlock();
            if (!operation->isCancelled())
                operation->main();
            else
                operation->finish(false, QString());
            lock.lock();
            self->running.reset();
            self->tell(lock);
        }
    }
};

VQPrintOperationQueue::VQPrintOperationQueue() : d(std::make_shared<State>()) {}

// Does not wait for the worker, which returns when it next sees stopped. Operations still pending
// are dropped without a call to their done, unlike in cancelAllOperations.
VQPrintOperationQueue::~VQPrintOperationQueue()
{
    std::unique_lock lock(d->mutex);
    for (const auto &operation : d->pending)
        operation->cancel();
    if (d->running)
        d->running->cancel();
    d->pending.clear();
    d->observer = nullptr;
    d->stopped = true;
    d->wake.notify_all();
}

void VQPrintOperationQueue::addOperation(std::shared_ptr<VQPrintKitPrintOperation> operation)
{
    std::unique_lock lock(d->mutex);
    if (d->stopped)
        return;
    d->pending.push_back(std::move(operation));
    // The thread starts with the first operation, so a queue that is never used has none. It takes
    // its own reference to the state and can therefore outlive the queue.
    if (!d->started) {
        d->started = true;
        std::thread(&State::work, d).detach();
    }
    d->tell(lock);
    d->wake.notify_all();
}

// Holds back only the next start; an operation already running goes on. The wake-up makes the
// worker test its condition again after a resume.
void VQPrintOperationQueue::setSuspended(bool suspended)
{
    std::unique_lock lock(d->mutex);
    d->suspended = suspended;
    d->wake.notify_all();
}

bool VQPrintOperationQueue::isSuspended() const
{
    std::unique_lock lock(d->mutex);
    return d->suspended;
}

// The running operation is only flagged and reports its own end. With one running and two pending
// the count goes from 3 to 1 at once, and to 0 when the first ends. The done callbacks run
// directly on the calling thread, so call this on the main thread to keep their promise.
void VQPrintOperationQueue::cancelAllOperations()
{
    std::unique_lock lock(d->mutex);
    if (d->running)
        d->running->cancel();
    // Those that never start still tell their owners they did not run.
    std::deque<std::shared_ptr<VQPrintKitPrintOperation>> dropped;
    dropped.swap(d->pending);
    d->tell(lock);
    lock.unlock();
    for (const auto &operation : dropped) {
        operation->cancel();
        if (operation->done)
            operation->done(false, QString());
    }
}

int VQPrintOperationQueue::operationCount() const
{
    std::unique_lock lock(d->mutex);
    return d->count();
}

void VQPrintOperationQueue::setCountObserver(std::function<void(int)> observer)
{
    std::unique_lock lock(d->mutex);
    d->observer = std::move(observer);
}

VQPrintKitPrintOperation::VQPrintKitPrintOperation(std::shared_ptr<VQPrintDocumentView> view) : printDocumentView(std::move(view)) {}

VQPrintKitPrintOperation::~VQPrintKitPrintOperation() = default;

void VQPrintKitPrintOperation::dismissProgressWindow()
{
    vqRunOnMainThread([this] {
        VQPrintDocument *doc = printDocumentView ? printDocumentView->document.data() : nullptr;
        if (doc)
            doc->dismissProgressWindow();
    });
}

// The lambda captures the arguments by reference, which holds because the call waits for the main
// thread. The window goes away before done is told, and done is told even when the document is
// null.
void VQPrintKitPrintOperation::finish(bool ok, const QString &error)
{
    vqRunOnMainThread([&] {
        VQPrintDocument *doc = printDocumentView ? printDocumentView->document.data() : nullptr;
        if (doc)
            doc->dismissProgressWindow();
        if (done)
            done(ok, error);
    });
}

// A missing handler or a null device gives false and leaves the error as it was, which callers see
// as an empty error.
bool VQPrintKitPrintOperation::drawPages(const std::function<QPagedPaintDevice *()> &device, QString *error)
{
    if (!device)
        return false;
    QPainter painter;
    QPagedPaintDevice *target = nullptr;
    int count = 0;
    bool failed = false;
    const auto layoutFor = [](QSizeF size) {
        // Pages wider than high go out turned, on the paper's portrait size.
        const bool landscape = size.width() > size.height();
        // A page of 842 by 595 becomes paper of 595 by 842 with landscape orientation. ExactMatch
        // keeps an unusual size from being swapped for a similar standard one.
        const QSizeF portrait = landscape ? size.transposed() : size;
        return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    };
    vqRunOnMainThread([&] {
        VQPrintDocument *doc = printDocumentView->document.data();
        if (!doc)
            return;
        // Rendering that stopped short leaves an incomplete set of pages, so none of them is
        // drawn.
        if (!doc->renderError().isEmpty()) {
            *error = doc->renderError();
            failed = true;
            return;
        }
        count = int(printDocumentView->pages.size());
        target = device();
        if (!target)
            return;
        const QSizeF first = doc->sections().isEmpty() ? QSizeF(595, 842) : doc->sections().first()->pageSize;
        // Set before begin, which opens the first page with this layout. With no pages the loop
        // below does not run, and the result is still true unless cancelled.
        target->setPageLayout(count ? layoutFor(printDocumentView->pages.first()->frame.size()) : layoutFor(first));
        if (!painter.begin(target)) {
            *error = QStringLiteral("The pages could not be drawn");
            failed = true;
            return;
        }
    });
    if (failed || !target)
        return false;
    // A point is a unit of the device: the targets are set to 72 dots per
    // inch, where fonts and lengths agree.
    bool ok = true;
    for (int n = 0; n < count && ok; ++n) {
        if (isCancelled()) {
            ok = false;
            break;
        }
        // One hop for each page gives the main thread back between pages, so it can handle other
        // events, such as a cancel.
        vqRunOnMainThread([&] {
            VQPrintDocument *doc = printDocumentView->document.data();
            if (doc && doc->busyWindowController()) {
                if (doc->busyWindowController()->cancelRequested()) {
                    // This page is left undrawn while ok stays true; the operation's cancel flag,
                    // tested before the next page and after the loop, decides the result.
                    doc->cancelOperations();
                    return;
                }
                // Counts the pages finished so far: ten pages report 0 to 9.
                doc->busyWindowController()->setProgress(count, n);
            }
            const VQPrintPageView *page = printDocumentView->pages.value(n);
            if (!page)
                return;
            if (n > 0) {
                // The layout has to precede newPage to apply to the page it opens; page 0 got its
                // own before begin.
                target->setPageLayout(layoutFor(page->frame.size()));
                if (!target->newPage()) {
                    *error = QStringLiteral("A new page could not be started");
                    ok = false;
                    return;
                }
            }
            painter.save();
            // Frames lie in the coordinates of the page stack. A frame at (20, 900) is shifted by
            // (-20, -900) to start at the device's origin, and the restore keeps the shifts from
            // adding up.
            painter.translate(-page->frame.topLeft());
            page->display(painter);
            painter.restore();
        });
    }
    // Ends on the main thread, where it began, also after a cancel or a failed page, and before
    // the caller lets go of the device.
    vqRunOnMainThread([&] { painter.end(); });
    // A cancel outranks an error met on the way, so callers can tell the two apart by the empty
    // text.
    if (isCancelled())
        error->clear();
    return ok && !isCancelled();
}

std::optional<QByteArray> VQPrintKitPrintOperation::PDFDocument(QString *error)
{
    std::optional<QByteArray> cached;
    vqRunOnMainThread([&] {
        if (VQPrintDocument *doc = printDocumentView->document.data())
            cached = doc->PDFDocument();
    });
    if (cached)
        return cached;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::unique_ptr<QPdfWriter> writer;
    const bool ok = drawPages(
        [&]() -> QPagedPaintDevice * {
            writer = std::make_unique<QPdfWriter>(&buffer);
            // At 72 dots per inch one device unit is one point, the unit of the page frames.
            writer->setResolution(72);
            writer->setCreator(QStringLiteral("Tavrel"));
            return writer.get();
        },
        error);
    writer.reset();
    if (!ok)
        return std::nullopt;
    // If the document has moved on to another view meanwhile, the bytes still go to the caller but
    // are not kept.
    vqRunOnMainThread([&] {
        VQPrintDocument *doc = printDocumentView->document.data();
        // Kept only for the pages it was made of.
        if (doc && doc->currentDocumentView() == printDocumentView.get())
            doc->setPDFDocument(bytes);
    });
    return bytes;
}

void VQPrintKitPrintOperation::main()
{
    QString error;
    const bool ok = drawPages(target, &error);
    finish(ok, error);
}

VQPrintKitSaveOperation::VQPrintKitSaveOperation(std::shared_ptr<VQPrintDocumentView> view, QString url)
    : VQPrintKitPrintOperation(std::move(view)), URL(std::move(url))
{
}

void VQPrintKitSaveOperation::main()
{
    QString error;
    const std::optional<QByteArray> pdf = PDFDocument(&error);
    if (!pdf) {
        finish(false, error);
        return;
    }
    // Written beside the file and moved over it only when whole.
    QSaveFile file(URL);
    // The tests run in order and stop at the first failure. Comparing the count catches a short
    // write, and the target file is replaced only by commit, so an earlier file survives a
    // failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(*pdf) != pdf->size() || !file.commit()) {
        file.cancelWriting();
        finish(false, QStringLiteral("%1 could not be written").arg(URL));
        return;
    }
    finish(true, QString());
}

VQPrintKitBlockOperation::VQPrintKitBlockOperation(std::shared_ptr<VQPrintDocumentView> view, Work work)
    : VQPrintKitPrintOperation(std::move(view)), m_work(std::move(work))
{
}

// Does not call finish: the work receives the operation and has to call it for done to be heard.
// If cancelled before its start, the work never runs and the queue calls finish instead.
void VQPrintKitBlockOperation::main()
{
    if (m_work)
        m_work(*this);
}

} // namespace tavrel::exports
