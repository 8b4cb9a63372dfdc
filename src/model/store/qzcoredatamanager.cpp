/*
 * Sets up a library's main context over its record store, and counts the direct operations running
 * on it so that closing can wait for them. An operation passes enter(), runs its body, is saved by
 * saveAfterDirect() and then leaves the count. close() first bars new operations, then waits for
 * the count to reach zero and takes the store down, unless its wait on the main thread ran out.
 * m_counter and m_closed are shared between threads, and the scheme rests on the order in which
 * the two are written and read.
 */
#include "model/store/qzcoredatamanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "foundation/log.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/kvundomanager.h"
#include "model/store/recordstore.h"

namespace tavrel::model {

QzCoreDataManager::QzCoreDataManager(std::shared_ptr<ManagedObjectContext> moc) : m_moc(std::move(moc)) {}

QzCoreDataManager::~QzCoreDataManager() = default;

CoreDataSetupResult QzCoreDataManager::qzSetupCoreDataStack(const QString &sqlitePath,
                                                           std::shared_ptr<AppWorkspace> workspace)
{
    CoreDataSetupResult result;
    const QFileInfo info(sqlitePath);
    if (sqlitePath.isEmpty() || !QDir().mkpath(info.absolutePath())) {
        result.error = CoreDataError::problemsWithStore;
        result.errorString = QStringLiteral("cannot make the folder of the store");
        QZ_LOG_WARNING(QStringLiteral("#model Record store set-up failed: ") + result.errorString);
        return result;
    }
    RecordStore::OpenError kind = RecordStore::OpenError::none;
    QString message;
    std::shared_ptr<RecordStore> store = RecordStore::open(info.absoluteFilePath(), &kind, &message);
    if (!store) {
        // Damaged or foreign files are reported so the library rebuilds the
        // store from its transaction files.
        result.error = CoreDataError::problemsWithStore;
        result.errorString = message;
        QZ_LOG_WARNING(QStringLiteral("#model Record store cannot be opened: ") + message);
        return result;
    }
    auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
    context->setPersistentStoreCoordinator(store);
    context->setWorkspace(std::move(workspace));
    context->setUndoManager(std::make_shared<KVUndoManager>());
    context->setAutomaticallyMergesChangesFromParent(true);
    result.context = context;
    return result;
}

bool QzCoreDataManager::enter(std::optional<QzCoreDataError> *error)
{
    // Counted before m_closed is read, while close() sets m_closed before it reads the count.
    // Whichever side comes second sees the other: either this call finds the manager closed and
    // takes its count back, or close() finds the count above zero and waits. Checking first and
    // counting afterwards would let an operation start on a store that is being closed.
    m_counter.fetch_add(1);
    if (m_closed.load()) {
        m_counter.fetch_sub(1);
        if (error)
            *error = QzCoreDataError::managerClosed;
        return false;
    }
    return true;
}

std::shared_ptr<ManagedObjectContext> QzCoreDataManager::contextForThisThread()
{
    if (m_moc->isOnQueue())
        return m_moc;
    return m_moc->qzNewPrivateContext();
}

// Saving a child context hands its changes to the parent, so the parent is saved as well, on its
// own queue. performAndWait() returns after the lambda ran, which keeps the captured references
// valid. One failed save is enough for false, and performDirectAndWait() then drops the body's
// result.
bool QzCoreDataManager::saveAfterDirect(ManagedObjectContext &context)
{
    QString error;
    bool ok = context.save(&error);
    if (ok && context.parentContext()) {
        // A background operation's changes reach the store like the main thread's.
        std::shared_ptr<ManagedObjectContext> parent = context.parentContext();
        parent->performAndWait([&] { ok = parent->save(&error); });
    }
    if (!ok)
        QZ_LOG_WARNING(QStringLiteral("CoreData operation failed: ") + error);
    return ok;
}

void QzCoreDataManager::close(std::chrono::milliseconds deadline)
{
    m_closed.store(true);
    if (m_counter.load() > 0) {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            // A running operation may wait for the main context: keep serving
            // the main queue while looking again every 0.1 s. Input stays
            // queued, so no user action runs inside the closing.
            QElapsedTimer waited;
            waited.start();
            QEventLoop loop;
            QTimer poll;
            // A deadline below 100 ms shortens the interval too. The deadline is looked at on a
            // tick: with 250 ms the ticks near 100 and 200 let the wait go on and the one near 300
            // ends it.
            poll.setInterval(std::min<std::chrono::milliseconds>(deadline, std::chrono::milliseconds(100)));
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (m_counter.load() <= 0 || waited.elapsed() >= deadline.count())
                    loop.quit();
            });
            poll.start();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            if (m_counter.load() > 0) {
                // Closing the store under a running operation would pull its
                // connection away mid-write; it stays open for them instead.
                QZ_LOG_WARNING(QStringLiteral("#model Closing stopped waiting for %1 running operations; the store stays open for them")
                                   .arg(m_counter.load()));
                return;
            }
        } else {
            // Off the main thread the deadline plays no part: this ends when the count is down to
            // zero.
            while (m_counter.load() > 0)
                QThread::msleep(100);
        }
    }
    if (std::shared_ptr<RecordStore> store = m_moc ? m_moc->persistentStoreCoordinator() : nullptr)
        store->close();
}

} // namespace tavrel::model
