/*
 * Turns batches of files, web addresses, bytes and records into operations on one queue and
 * reports their progress and end. submit() queues a batch's items, then a barrier and a closing
 * step whose completion ends the batch on the main thread. resumeImports() queues a set-up step
 * that widens the queue and starts the observed sources, and then lets a suspended queue run. Work
 * on other threads reaches the coordinator through the main loop and a guarded pointer, since it
 * may be gone by then. Once detachLibrary() has dropped the session, new submissions are turned
 * away.
 */
#include "import/queue/kvimport.h"
#include "import/importcontract.h"

#include "import/queue/importmodules.h"
#include "import/queue/importnotifier.h"
#include "import/operation/importtypes.h"
#include "import/operation/kvimportoperation.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/qzfiles.h"
#include "foundation/qzjson.h"
#include "foundation/qztypes.h"
#include "foundation/userdefaults.h"
#include "model/json/documentjsonreader.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/kvundomanager.h"
#include "model/context/managedobjectcontext.h"
#include "storage/syncinfofile.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel::import {


struct KVImport::Impl
{
    Impl(const tavrel::foundation::QzModifierKeySource &keys, std::shared_ptr<const WebContentRenderer> web)
        : keys(keys), web(std::move(web))
    {
    }

    // Held by reference: the key source must outlive the coordinator.
    const tavrel::foundation::QzModifierKeySource &keys;
    const std::shared_ptr<const WebContentRenderer> web;
    // Read and reset only under libraryLock; session() hands out a copy, so a caller's session
    // stays alive across a detachLibrary().
    std::shared_ptr<tavrel::library::LibrarySession> session;
    std::mutex libraryLock;
    // Shared with the blocks that wait on it, which may outlive the coordinator.
    std::shared_ptr<tavrel::foundation::QzOperationQueue> queuePtr =
        std::make_shared<tavrel::foundation::QzOperationQueue>(QString(contract::queueName), 1, true);
    tavrel::foundation::QzOperationQueue &queue = *queuePtr;
    // The highest number of files seen waiting since the queue was last empty, not the total ever
    // queued.
    std::int64_t progressMax = 0;
    std::int64_t progressValue = 0;
    // Each batch's barrier and closing step, and the set-up step queued at
    // the opening, sit in the queue beside the files; the progress counts
    // files, so these are taken off the count.
    std::vector<std::weak_ptr<tavrel::foundation::QzOperation>> batchSteps;
    // Guards batchSteps, which submit() and resumeImports() extend and pendingBatchSteps() prunes.
    std::mutex batchStepsLock;
    std::shared_ptr<ImportNotifier> notifier;
    std::function<void(const QUrl &)> openLibrary;
    TrackedFolderOffer trackedFolderOffer;
    std::function<void()> kickOffHandler;
    // Lets blocks that outlive the coordinator see that it is gone.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    // An update of the operation count is waiting for the main loop.
    std::shared_ptr<std::atomic<bool>> countPosted = std::make_shared<std::atomic<bool>>(false);
};

KVImport::KVImport(std::shared_ptr<tavrel::library::LibrarySession> session, const tavrel::foundation::QzModifierKeySource &keys,
                   std::shared_ptr<const WebContentRenderer> web)
    : d(std::make_unique<Impl>(keys, std::move(web)))
{
    d->session = std::move(session);
    QPointer<KVImport> self(this);
    // The observer itself touches only the two shared flags, which live as long as it does.
    // Everything in the coordinator is read later, on the main thread.
    d->queue.setOperationCountObserver([self, alive = d->alive, posted = d->countPosted](int) {
        if (!alive->load())
            return;
        // A batch queues and ends its files faster than the main loop turns:
        // one update waits at a time, and reads the count when it runs.
        if (posted->exchange(true))
            return;
        tavrel::foundation::qzRunOnMainAsync([self, posted] {
            // The count is read again here: counts arrive in the order of
            // the main loop, and only the latest one matters.
            posted->store(false);
            // The flag is cleared before the count is read, so a change arriving in between posts
            // another update instead of being lost.
            if (self)
                self->updateOperationCount(self->d->queue.operationCount(), self->pendingBatchSteps());
        });
    });
}

KVImport::~KVImport()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit KVImport"));
    // Cleared first: a count change or a waiting stopAll() thread that checks the flag from here
    // on does nothing more. The observer goes before the cancelling, which would otherwise report
    // counts to it.
    d->alive->store(false);
    d->queue.setOperationCountObserver({});
    detachLibrary();
    d->queue.cancelAllOperations();
}

tavrel::foundation::QzOperationQueue &KVImport::importQueue() { return d->queue; }
std::shared_ptr<tavrel::library::LibrarySession> KVImport::session() const
{
    std::lock_guard guard(d->libraryLock);
    return d->session;
}

std::shared_ptr<tavrel::library::KVTavrelLibrary> KVImport::library() const
{
    const std::shared_ptr<tavrel::library::LibrarySession> open = session();
    return open ? open->library() : nullptr;
}

// Stricter than session(): a session whose library is already gone gives null here.
std::shared_ptr<tavrel::library::LibrarySession> KVImport::openSession() const
{
    std::shared_ptr<tavrel::library::LibrarySession> open = session();
    return open && open->library() ? open : nullptr;
}

const tavrel::foundation::QzModifierKeySource &KVImport::modifierKeys() const { return d->keys; }
const std::shared_ptr<const WebContentRenderer> &KVImport::webContentRenderer() const { return d->web; }
std::int64_t KVImport::progressMax() const { return d->progressMax; }
std::int64_t KVImport::progressValue() const { return d->progressValue; }

void KVImport::setNotifier(std::shared_ptr<ImportNotifier> notifier) { d->notifier = std::move(notifier); }
std::shared_ptr<ImportNotifier> KVImport::notifier()
{
    // Made at the first request unless setNotifier() gave one before. This default gets no
    // delivered callback, so the ids of its notifications are not passed on.
    if (!d->notifier)
        d->notifier = makeFreedesktopImportNotifier();
    return d->notifier;
}

void KVImport::setOpenLibrary(std::function<void(const QUrl &)> open) { d->openLibrary = std::move(open); }

void KVImport::setTrackedFolderOffer(TrackedFolderOffer offer) { d->trackedFolderOffer = std::move(offer); }

namespace {

// The queue's width: the imports doing their work (importWorkers()) and
// those whose save waits for the main thread's write, which hold no thread.
// A save waits longer than a file's work (the main thread takes the saves
// waiting in turns, between its own work), so three waiting saves for each
// working import keep the threads from running dry; twice as many gained
// nothing more.
int importQueueWidth()
{
    // With 4 workers the width is 16: four imports working and twelve waiting for their save.
    return 4 * importWorkers();
}

void offerTrackedFolder(const TrackedFolderOffer &offer, const std::shared_ptr<tavrel::library::LibrarySession> &library,
                        const QUrl &folder)
{
    if (!offer.ask || !library)
        return;
    tavrel::foundation::QzUserDefaults &defaults = offer.defaults ? *offer.defaults : tavrel::foundation::QzUserDefaults::standard();
    if (defaults.boolForKey(QString::fromLatin1(kObservedFolderReminderOff)))
        return;
    const TrackedFolderAnswer answer = offer.ask(folder);
    // Kept whatever the other answer is, so it holds even if the folder is declined or the library
    // closed during the question.
    if (answer.neverAskAgain)
        defaults.setValue(QString::fromLatin1(kObservedFolderReminderOff), true);
    // The question ran its own loop: the library may have closed meanwhile.
    if (!answer.track || library->isClosed())
        return;
    if (ImportModules *modules = ImportModules::of(*library))
        modules->sources().addTrackedFolder(folder);
}

} // namespace

void KVImport::detachLibrary()
{
    std::lock_guard guard(d->libraryLock);
    d->session.reset();
}

bool KVImport::waitForImports(std::chrono::milliseconds deadline)
{
    return d->queue.waitUntilAllOperationsAreFinished(deadline);
}

void KVImport::setKickOffHandler(std::function<void()> handler)
{
    d->kickOffHandler = std::move(handler);
}

void KVImport::resumeImports()
{
    QPointer<KVImport> self(this);
    const std::weak_ptr<tavrel::foundation::QzOperationQueue> weakQueue = d->queuePtr;
    // Goes through the queue like an import, but must not count as a file, so it is entered in
    // batchSteps below. It holds the queue weakly, because the queue holds the step and a strong
    // pointer would form a cycle.
    const auto setup = d->queue.addOperation([self, weakQueue, alive = d->alive] {
        const auto queue = weakQueue.lock();
        if (!queue)
            return;
        if (!alive->load())
            return;
        // An empty list or a cancelled last operation means that the imports were stopped
        // meanwhile; the sources are then not started.
        const auto operations = queue->operations();
        if (operations.empty() || operations.back()->isCancelled())
            return;
        tavrel::foundation::qzRunOnMainAsync([self] {
            if (!self)
                return;
            QZ_LOG_INFO(QStringLiteral("Start Source Tracking Setup"));
            // Empties the undo history before the sources start, so nothing recorded up to this
            // point can be undone afterwards.
            if (const auto library = self->openSession())
                if (const auto moc = library->storeContext())
                    if (auto *undo = moc->undoManager())
                        undo->removeAllActions();
            // Widened before the handler runs, so that the batches it submits find the full width.
            self->d->queue.setMaxConcurrentOperationCount(importQueueWidth());
            if (self->library() && self->d->kickOffHandler)
                self->d->kickOffHandler();
            QZ_LOG_INFO(QStringLiteral("Finished Source Tracking Setup"));
        });
    });
    {
        // Not a file either.
        std::lock_guard guard(d->batchStepsLock);
        d->batchSteps.push_back(setup);
    }
    // Posted after the set-up step is queued, so the step is already in place when the queue
    // starts to run.
    if (d->queue.isSuspended())
        tavrel::foundation::qzRunOnMainAsync([self] {
            if (self)
                self->d->queue.setSuspended(false);
        });
}

int KVImport::pendingBatchSteps() const
{
    std::lock_guard guard(d->batchStepsLock);
    // Forgets steps that have finished or been destroyed; the list therefore shrinks only when it
    // is counted. The pointers are weak so that the list keeps no operation alive.
    std::erase_if(d->batchSteps, [](const auto &step) {
        const auto operation = step.lock();
        return !operation || operation->isFinished();
    });
    return int(d->batchSteps.size());
}

void KVImport::updateOperationCount(int count, int steps)
{
    QZ_LOG_DEBUG(QStringLiteral("Operation count %1").arg(count));
    tavrel::model::KVUndoManager *undo = nullptr;
    if (const auto library = this->openSession())
        if (const auto moc = library->storeContext())
            undo = moc->undoManager();
    // An empty queue ends the run: both figures return to 0, so the next batch starts its own
    // progress, and the long undo group is closed.
    if (count <= 0) {
        d->progressMax = 0;
        d->progressValue = 0;
        if (undo)
            undo->endLongGroup();
        QZ_LOG_INFO(QStringLiteral("Progress: Finished progress"));
    } else {
        // A count of 12 with 2 steps gives 10 files: 0 of 10. At count 7 it is 5 of 10. If a batch
        // of 8 files and its 2 steps joins then, 17 less 4 gives 13 files, so the maximum becomes
        // 13 and the value falls back to 0.
        const std::int64_t files = std::max<std::int64_t>(0, count - steps);
        d->progressMax = std::max<std::int64_t>(d->progressMax, files);
        d->progressValue = d->progressMax - files;
        // Called at each update while work remains, not just the first, whereas the end is called
        // at a count of 0; the calls do not pair up one to one.
        if (undo)
            undo->beginLongGroup();
        QZ_LOG_INFO(QStringLiteral("Progress: %1 of %2").arg(d->progressValue).arg(d->progressMax));
    }
    emit progressChanged(qint64(d->progressValue), qint64(d->progressMax));
}

bool KVImport::stopAll(std::function<void()> completion)
{
    QZ_LOG_DEBUG(QStringLiteral("Stop all imports ") + d->queue.name());
    // Only asks the operations to end; running ones may still be at work when this returns. Use
    // the completion or waitForImports() to learn that the queue is empty.
    d->queue.cancelAllOperations();
    if (completion) {
        // Waits on a thread of its own, because imports may need the main thread for their saves
        // and would stall if it were blocked here. The completion runs on that thread, not the
        // main one, and is dropped if the coordinator has gone. The thread shares ownership of the
        // queue, so the wait outlives the coordinator.
        std::thread([queue = d->queuePtr, alive = d->alive, completion = std::move(completion)] {
            if (!alive->load())
                return;
            queue->waitUntilAllOperationsAreFinished();
            if (alive->load())
                completion();
        }).detach();
    }
    return true;
}

void KVImport::addImportOperation(const std::shared_ptr<KVImportOperation> &operation)
{
    const ImportSessionPtr session = operation->importSession;
    // Counted before the operation is queued, since it may finish at once and its outcome would
    // then be noted before its start.
    if (session)
        session->noteQueued();
    QPointer<KVImport> self(this);
    // The operation owns the handler below, so a strong pointer in it would keep the operation
    // alive for good.
    const std::weak_ptr<KVImportOperation> weakOperation = operation;
    operation->onOutcome = [self, session, weakOperation](ImportOutcome outcome) {
        const auto op = weakOperation.lock();
        const QString uid = op ? op->documentUID().value_or(QString()) : QString();
        const QString entry = op ? op->errorEntry().value_or(QString()) : QString();
        if (outcome == ImportOutcome::imported && session)
            session->incrementImportCount();
        // A cancelled or stopped import does not settle its URL, while a failed one does, as the
        // outcome is not asked here.
        if (session && op && op->url && !op->isCancelled() && !op->wasStopped())
            session->noteSettled(*op->url);
        // Taken here, at the moment of the outcome, and carried to the main thread, so each signal
        // reports the figures of its own file even if others finish meanwhile. Without a session
        // the id is empty and the progress is the default one.
        const auto progress = session ? session->noteFinished(outcome == ImportOutcome::failed) : KVImportSession::Progress{};
        const QString id = session ? session->id() : QString();
        tavrel::foundation::qzRunOnMainAsync([self, id, progress, uid, entry] {
            if (!self)
                return;
            emit self->importFinished(id, uid, entry);
            emit self->batchProgress(id, progress.done, progress.failed, progress.left);
        });
    };
    // The queue tells of the documents its operations kept.
    operation->onDocumentImported = [self](const QString &uid, bool chosen, bool shown) {
        if (self)
            emit self->documentImported(uid, chosen, shown);
    };
    // Queued last, because the operation may start at once and both handlers must be in place by
    // then.
    d->queue.addOperation(operation);
}

void KVImport::addImport(const QByteArray &data, const QString &uti, ImportSessionPtr session)
{
    if (data.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("No data to import"));
        return;
    }
    const auto open = this->session();
    // Data that is empty or comes without an open library is logged and dropped: no operation is
    // made, so no importFinished signal follows for it.
    if (!open || !open->isOpen()) {
        QZ_LOG_WARNING(QStringLiteral("No library set for import"));
        return;
    }
    const auto operation = std::make_shared<KVImportOperation>(open, d->web);
    operation->importSession = session;
    operation->importData = data;
    operation->importUTI = uti;
    addImportOperation(operation);
}

bool KVImport::isLibraryURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    // A folder counts as a library when its info.json can be read. Anything else is judged by its
    // suffix alone, whatever its case and whether or not it exists: "Work.TavrelHub" passes, a
    // file "Work.tavrelhub.zip" does not.
    if (QFileInfo(path).isDir() && QFileInfo::exists(path + QStringLiteral("/info.json")) &&
        tavrel::storage::readInfoFile(path))
        return true;
    return QFileInfo(path).suffix().compare(QLatin1String("tavrelhub"), Qt::CaseInsensitive) == 0;
}

void KVImport::addImport(const QList<QUrl> &urls, ImportSessionPtr session)
{
    ImportBatch batch;
    batch.urls = urls;
    // A session with a sourceID belongs to an observed folder, so its files do not count as handed
    // in by the user.
    batch.handedIn = !session || !session->sourceID;
    submit(batch, std::move(session));
}

namespace {

// The files a batch's URLs stand for: a folder's visible files, existing
// files and web addresses; local PDFs first.
QList<QUrl> importCandidates(const QList<QUrl> &urls)
{
    // A local URL that is neither an existing folder nor an existing file matches no branch and is
    // left out.
    QList<QUrl> candidates;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            candidates << url;
        } else if (tavrel::foundation::qzIsExistingFolder(url)) {
            for (const QUrl &file : tavrel::foundation::qzListAllVisibleFiles(url))
                candidates << file;
        } else if (tavrel::foundation::qzIsExistingFile(url)) {
            candidates << url;
        }
    }
    // Splits without reordering within each part: a.txt, b.pdf, a web address, c.pdf become b.pdf,
    // c.pdf, a.txt, the web address.
    QList<QUrl> ordered;
    QList<QUrl> others;
    for (const QUrl &url : candidates)
        (url.isLocalFile() && importtypes::conforms(tavrel::foundation::qzContentType(url).name(), importtypes::pdf)
             ? ordered
             : others)
            << url;
    return ordered << others;
}

} // namespace

void KVImport::submit(const ImportBatch &batch, ImportSessionPtr session, BatchEnded ended)
{
    const auto library = this->openSession();
    // An empty batch is accepted only with an ended callback; it then queues just the barrier and
    // the closing step and so waits for the work queued before it.
    if (!library || (batch.isEmpty() && !ended)) {
        QZ_LOG_WARNING(QStringLiteral("Invalid import files %1").arg(batch.urls.size()));
        return;
    }
    const bool asNamed = batch.asNamed || batch.replacing;
    for (const QUrl &url : batch.urls) {
        // One library among the URLs decides for the whole batch: it is handed to the opener and
        // nothing is queued. The check comes before the session and the signal, so neither is made
        // for such a batch.
        if (!asNamed && isLibraryURL(url)) {
            if (d->openLibrary)
                d->openLibrary(url);
            return;
        }
    }
    if (!session) {
        session = std::make_shared<KVImportSession>(d->keys);
        session->isManualMode = true;
    }
    if (batch.handedIn)
        emit importsHandedIn();
    // A folder handed in may be worth watching; an observed folder's own
    // batches never ask.
    if (!asNamed && !session->sourceID)
        for (const QUrl &url : batch.urls)
            if (url.isLocalFile() && tavrel::foundation::qzIsExistingFolder(url))
                offerTrackedFolder(d->trackedFolderOffer, library, url);
    const QList<QUrl> urls = asNamed ? batch.urls : importCandidates(batch.urls);
    if (!batch.urls.isEmpty() && urls.isEmpty())
        QZ_LOG_DEBUG(QStringLiteral("No valid candidates found for import"));
    // Ends here when nothing is left to import and nobody waits. With an ended callback the steps
    // below are still queued, so that it hears of the end.
    if (urls.isEmpty() && batch.data.isEmpty() && batch.records.isEmpty() && !ended)
        return;
    QZ_LOG_DEBUG(QStringLiteral("Candidates for import: %1").arg(urls.size()));
    for (const QUrl &url : std::as_const(urls))
        addImport(url, session, batch.replacing);
    for (const auto &[bytes, type] : batch.data)
        addImport(bytes, type, session);
    for (const tavrel::foundation::QzJSONValue &records : batch.records)
        addImport(records, session, batch.recordsByUid);
    // The closing step follows a barrier: everything queued so far, this
    // batch included, has ended. Its completion runs also when the queue is
    // stopped, so that whoever waits for the batch hears of its end.
    auto closing = std::make_shared<tavrel::foundation::QzBlockOperation>([] {});
    {
        // Known as steps before the queue counts them.
        std::lock_guard guard(d->batchStepsLock);
        d->batchSteps.push_back(closing);
    }
    const auto barrier = d->queue.addBarrierBlock([] { QZ_LOG_INFO(QString(contract::logBatchDrained)); });
    {
        std::lock_guard guard(d->batchStepsLock);
        d->batchSteps.push_back(barrier);
    }
    const std::weak_ptr<tavrel::foundation::QzBlockOperation> weakClosing = closing;
    QPointer<KVImport> self(this);
    // The block belongs to the closing step, hence the weak pointer to it. It is set before the
    // step is queued, because the step could otherwise end without it.
    closing->setCompletionBlock([self, session, weakClosing, ended = std::move(ended)] {
        const auto operation = weakClosing.lock();
        const bool stopped = operation && operation->isCancelled();
        tavrel::foundation::qzRunOnMainAsync([self, session, stopped, ended] {
            // The waiting caller is told first and even if the coordinator is gone; only then is
            // the session finished, which does need the coordinator.
            if (ended)
                ended(stopped);
            // A stopped batch is closed only for the one who waits for it.
            if (self && (!stopped || ended))
                self->finishImportSession(session);
        });
    });
    // Must follow the barrier: queued before it, the closing step could run while files of this
    // batch are still being imported.
    d->queue.addOperation(closing);
}

} // namespace tavrel::import
