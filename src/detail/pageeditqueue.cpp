/*
 * Takes edited PDFs on the main thread, writes them to the library's storage on pool threads, and
 * comes back to the main thread to point each document at its new file. A store is parked in the
 * lane of its document; the lane's single worker takes it, stores the file and posts the result to
 * apply(), which changes and saves the record. The lanes and the worker count are shared between
 * the threads and are touched only under m_lock. The closing library calls finish(), which keeps
 * the event loop running so that posted results can arrive.
 */
#include "detail/pageeditqueue.h"

#include "detail/detailquestions.h"

#include "foundation/log.h"
#include "model/context/kvundomanager.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "storage/qzdocumentassets.h"
#include "storage/qzlibraryassets.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace tavrel::detail {

PageEditQueue::PageEditQueue(tavrel::library::SessionLink library,
                             std::shared_ptr<DetailQuestions> questions, QObject *parent)
    : QObject(parent), m_library(std::move(library)), m_questions(std::move(questions))
{
}

PageEditQueue::~PageEditQueue()
{
    // The waiting jobs are cleared before the wait, so a running worker finds its lane empty on
    // its next pass and ends. The wait releases the lock, which that worker needs to sign off.
    std::unique_lock guard(m_lock);
    for (auto it = m_lanes.begin(); it != m_lanes.end(); ++it)
        if (it->waiting) {
            QZ_LOG_WARNING(QStringLiteral("#detail edited pages dropped unstored for %1").arg(it.key()));
            it->waiting.reset();
        }
    m_idle.wait(guard, [this] { return m_workers == 0; });
}

void PageEditQueue::store(const QString &uid, const QString &title, QByteArray pdf, const QString &assetName)
{
    // The record is read here, on the calling thread; the worker gets only the asset's name,
    // copied into the job. It stays unset when the document has no asset or cannot be found.
    std::optional<QString> current;
    if (const auto library = m_library.session())
        if (const auto moc = library->storeContext())
            if (auto *doc = tavrel::model::DocumentSchema::qzGetRecord(moc.get(), uid); doc && !doc->asset().isEmpty())
                current = doc->asset();
    bool start = false;
    {
        std::lock_guard guard(m_lock);
        Lane &lane = m_lanes[uid];
        // A waiting store holds fewer edits than this one: it is replaced.
        if (lane.waiting)
            --lane.unapplied;
        lane.waiting = Job{title, std::move(pdf), tavrel::storage::QzDocumentAssets::qzPdfAssetFileName(
                                     assetName.isEmpty() ? std::nullopt : std::optional<QString>(assetName)), current};
        // Counts results still owed, not files written. Of three quick stores the first is running
        // (1), the second waits (2) and the third replaces it (2 - 1 + 1 = 2).
        ++lane.unapplied;
        if (!lane.running) {
            lane.running = true;
            // Counted before the pool starts the task, so the destructor also waits for a worker
            // that is queued but has not begun.
            ++m_workers;
            start = true;
        }
    }
    if (start)
        QThreadPool::globalInstance()->start([this, uid] { runLane(uid); });
}

int PageEditQueue::pendingCount() const
{
    std::lock_guard guard(m_lock);
    int count = 0;
    for (const Lane &lane : m_lanes)
        count += lane.unapplied;
    return count;
}

void PageEditQueue::runLane(const QString &uid)
{
    for (;;) {
        Job job;
        {
            std::lock_guard guard(m_lock);
            Lane &lane = m_lanes[uid];
            // Looking for a job and giving up the lane happen under one lock. A store coming in
            // meanwhile is either seen here or finds running false and starts a new worker;
            // otherwise it could be left waiting with nobody to take it.
            if (!lane.waiting) {
                lane.running = false;
                --m_workers;
                m_idle.notify_all();
                return;
            }
            job = std::move(*lane.waiting);
            // The emptied slot lets a newer edit wait while this one is written; the count stays
            // up until apply() has run.
            lane.waiting.reset();
        }
        std::optional<QString> url;
        QString failure;
        const auto library = m_library.session();
        if (!library || library->isClosed()) {
            failure = tr("The library was closed.");
        } else if (const auto assets = library->libraryAssets()) {
            url = assets->qzAssetStoreInLibrary(job.pdf, job.assetName, QStringLiteral("application/pdf"), job.currentAsset);
            if (!url)
                failure = tr("The library's storage refused the file.");
        } else {
            failure = tr("The library has no storage.");
        }
        // The main thread points the document at the new file; the lane's
        // next store waits for nothing but this thread, so stores of one
        // document are applied in the order they were stored.
        QMetaObject::invokeMethod(
            this, [this, uid, title = job.title, url, failure] { apply(uid, title, url, failure); },
            Qt::QueuedConnection);
    }
}

void PageEditQueue::apply(const QString &uid, const QString &title, const std::optional<QString> &url,
                          const QString &failure)
{
    {
        std::lock_guard guard(m_lock);
        // Lowered for a failed store too, or finish() would wait for it until its deadline.
        --m_lanes[uid].unapplied;
    }
    if (!url) {
        fail(uid, title, 1, failure);
        return;
    }
    // The library may have closed, or the document been deleted, between the worker's write and
    // this call, so both are looked up again.
    const auto library = m_library.session();
    const auto moc = library && !library->isClosed() ? library->storeContext() : nullptr;
    auto *doc = moc ? tavrel::model::DocumentSchema::qzGetRecord(moc.get(), uid) : nullptr;
    if (!doc) {
        fail(uid, title, 1, moc ? tr("The document is gone.") : tr("The library was closed."));
        return;
    }
    // One undo step per stored edit: undoing it points the document at the
    // file before the edit, which the library still holds.
    tavrel::model::KVUndoManager *undo = moc->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    doc->setAsset(*url);
    if (undo) {
        undo->endUndoGrouping();
        undo->setActionName(title.isEmpty() ? tr("Edit Pages") : tr("Edit Pages of “%1”").arg(title));
    }
    if (!moc->qzSaveAndHandleError()) {
        fail(uid, title, 1, tr("The record store refused the change."));
        return;
    }
    emit stored(uid, *url);
}

void PageEditQueue::fail(const QString &uid, const QString &title, int count, const QString &reason)
{
    QZ_LOG_WARNING(QStringLiteral("#detail %1 page edit(s) not stored for %2: %3").arg(count).arg(uid, reason));
    if (m_questions)
        m_questions->pageEditsNotStored(title, count, reason);
    emit storeFailed(uid, reason);
}

bool PageEditQueue::finish(std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    // Waits on the unapplied count rather than on the workers, since a written file still needs
    // apply() on this thread.
    while (pendingCount() > 0 && !timer.hasExpired()) {
        // The stores reach their documents through the main loop: it runs
        // here, woken by each result and at least every 20 ms.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        connect(this, &PageEditQueue::stored, &loop, &QEventLoop::quit);
        connect(this, &PageEditQueue::storeFailed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    std::vector<std::pair<QString, QString>> dropped;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_lanes.begin(); it != m_lanes.end(); ++it)
            if (it->waiting) {
                dropped.emplace_back(it.key(), it->waiting->title);
                it->waiting.reset();
                // Only waiting stores are given up. With one running and one waiting at the
                // deadline the count goes from 2 to 1, and the result is false.
                --it->unapplied;
            }
    }
    // Reported after the lock is released: a slot connected to storeFailed may call back into the
    // queue, and std::mutex cannot be locked twice by one thread.
    for (const auto &[uid, title] : dropped)
        fail(uid, title, 1, tr("The library closed before the edited pages were stored."));
    return dropped.empty() && pendingCount() == 0;
}

} // namespace tavrel::detail
