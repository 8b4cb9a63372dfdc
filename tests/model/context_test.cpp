#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <optional>
#include <chrono>
#include <thread>

#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/store/recordstore.h"
#include "model/store/recordstore_p.h"
#include "model/store/recordstoreconnection_p.h"
#include "model/records/sourceschema.h"
#include "model/records/tagschema.h"
#include "storetestsupport.h"

using namespace tavrel::model;
using tavrel::foundation::Decimal;

namespace {

// Runs work on a thread of its own while the main thread keeps its event loop
// turning, as the application does while background work hops to it.
void onBackgroundThread(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(testsupport::spinUntil([&] { return done.load(); }, 10000));
    t.join();
}

// Workers on threads of their own, each saving perWorker child contexts one
// after the other, filled by fill(child, worker, i) on the child's queue;
// told(worker, i, saved) hears what each save returned. finished counts the
// workers done. With goOn, a worker does not wait for its saves
// (qzSaveToParentThen): told hears of each later, on the main thread.
std::vector<std::thread> saveChildrenAtOnce(const std::shared_ptr<ManagedObjectContext> &main, int workers, int perWorker,
                                            const std::function<void(ManagedObjectContext &, int, int)> &fill,
                                            const std::function<void(int, int, bool)> &told, std::atomic<int> &finished,
                                            bool goOn = false)
{
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([=, &finished] {
            for (int i = 0; i < perWorker; ++i) {
                auto child = main->qzNewPrivateContext();
                child->performAndWait([&] { fill(*child, w, i); });
                if (goOn) {
                    child->qzSaveToParentThen([child, told, w, i](bool saved) {
                        if (told)
                            told(w, i, saved);
                    });
                    continue;
                }
                const bool saved = child->qzSaveToParent();
                if (told)
                    told(w, i, saved);
            }
            ++finished;
        });
    }
    return threads;
}

class Contexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = storetest::storePath(QStringLiteral("contexts"));
        main = storetest::openMain(path);
        ASSERT_TRUE(main);
        auto *doc = DocumentSchema::qzInsert(main.get(), QStringLiteral("doc"), QStringLiteral("Original"));
        doc->setNotes(QStringLiteral("main notes"));
        doc->setGross(Decimal(10));
        ASSERT_TRUE(main->save());
    }
    QString path;
    std::shared_ptr<ManagedObjectContext> main;
};

} // namespace

TEST_F(Contexts, ChildSaveWinsPropertyByPropertyAndOnlyTheMainSaveWritesTheStore)
{
    auto *mainDoc = DocumentSchema::qzGetRecord(main.get(), QStringLiteral("doc"));
    mainDoc->setNotes(QStringLiteral("edited in main"));  // unsaved in main
    auto child = main->qzNewPrivateContext();
    EXPECT_EQ(child->parentContext(), main);
    EXPECT_EQ(child->undoManager(), nullptr);
    EXPECT_EQ(child->mergePolicy(), MergePolicy::propertyObjectTrump);
    child->performAndWait([&] {
        auto *doc = DocumentSchema::qzGetRecord(child.get(), QStringLiteral("doc"));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->notes(), QStringLiteral("edited in main"));  // sees the parent's unsaved change
        doc->setTitle(QStringLiteral("From child"));
        TagSchema::qzInsert(child.get(), QStringLiteral("tag"), QStringLiteral("New tag"));
        EXPECT_TRUE(child->save());
    });
    EXPECT_EQ(mainDoc->title(), QStringLiteral("From child"));
    EXPECT_EQ(mainDoc->notes(), QStringLiteral("edited in main"));
    auto fresh = storetest::openMain(path);
    EXPECT_EQ(TagSchema::qzGetRecord(fresh.get(), QStringLiteral("tag")), nullptr);  // not in the store yet
    ASSERT_TRUE(main->save());
    fresh = storetest::openMain(path);
    auto *stored = DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("doc"));
    EXPECT_EQ(stored->title(), QStringLiteral("From child"));
    EXPECT_EQ(stored->notes(), QStringLiteral("edited in main"));
    EXPECT_NE(TagSchema::qzGetRecord(fresh.get(), QStringLiteral("tag")), nullptr);
}

TEST_F(Contexts, ChildFetchesSeeTheParentsUnsavedChanges)
{
    DocumentSchema::qzInsert(main.get(), QStringLiteral("unsaved"), QStringLiteral("Unsaved"));
    DocumentSchema::qzGetRecord(main.get(), QStringLiteral("doc"))->setQzIsDeleted(true);
    auto child = main->qzNewPrivateContext();
    QStringList live;
    child->performAndWait([&] {
        for (BaseSchema *r : child->qzFetch(u"DocumentSchema", qzPredicateNotDeleted()))
            live.append(r->uid());
    });
    EXPECT_EQ(live, QStringList{QStringLiteral("unsaved")});
}

TEST_F(Contexts, SaveAnnouncesWhatChanged)
{
    QSignalSpy spy(main.get(), &ManagedObjectContext::didSave);
    auto *doc = DocumentSchema::qzGetRecord(main.get(), QStringLiteral("doc"));
    auto *source = SourceSchema::qzInsert(main.get(), QStringLiteral("src"));
    ASSERT_TRUE(main->save());
    ASSERT_EQ(spy.size(), 1);
    spy.clear();

    doc->setTitle(QStringLiteral("Renamed"));
    doc->setGross(Decimal(10));  // unchanged value: no change
    auto *tag = TagSchema::qzInsert(main.get(), QStringLiteral("t"), QStringLiteral("T"));
    main->deleteObject(source);
    ASSERT_TRUE(main->save());
    ASSERT_EQ(spy.size(), 1);
    const SaveNotification note = spy.at(0).at(0).value<SaveNotification>();
    ASSERT_EQ(note.updated.size(), 1);
    EXPECT_EQ(note.updated[0].uid, QStringLiteral("doc"));
    EXPECT_EQ(note.updated[0].entityName, QStringLiteral("DocumentSchema"));
    EXPECT_EQ(note.updated[0].changedKeys, QStringList{QStringLiteral("title")});
    EXPECT_EQ(note.updated[0].values.value(QStringLiteral("title")).toString(), QStringLiteral("Renamed"));
    ASSERT_EQ(note.inserted.size(), 1);
    EXPECT_EQ(note.inserted[0].record, tag);
    EXPECT_TRUE(note.inserted[0].changedKeys.contains(QStringLiteral("title")));
    ASSERT_EQ(note.deleted.size(), 1);
    EXPECT_EQ(note.deleted[0].uid, QStringLiteral("src"));
    EXPECT_EQ(note.deleted[0].record, nullptr);
    EXPECT_EQ(main->qzCount(u"SourceSchema"), 0);  // removed from the store
    EXPECT_FALSE(main->hasChanges());
    EXPECT_TRUE(main->qzSaveAndHandleError());     // nothing to save
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(Contexts, MergingChildrenSeeSavedChangesButKeepTheirOwn)
{
    auto child = main->qzNewPrivateContext();
    child->setAutomaticallyMergesChangesFromParent(true);
    DocumentSchema *childDoc = nullptr;
    child->performAndWait([&] {
        childDoc = DocumentSchema::qzGetRecord(child.get(), QStringLiteral("doc"));
        childDoc->setNotes(QStringLiteral("child's own"));
    });
    auto *doc = DocumentSchema::qzGetRecord(main.get(), QStringLiteral("doc"));
    doc->setTitle(QStringLiteral("Saved in main"));
    doc->setNotes(QStringLiteral("main's notes"));
    ASSERT_TRUE(main->save());
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return child->performAndWaitResult([&] { return childDoc->title(); }) == QStringLiteral("Saved in main");
    }));
    EXPECT_EQ(child->performAndWaitResult([&] { return childDoc->notes(); }), QStringLiteral("child's own"));
}

TEST_F(Contexts, SaveToParentFromABackgroundThreadReachesTheStore)
{
    onBackgroundThread([&] {
        auto child = main->qzNewPrivateContext();
        child->performAndWait([&] {
            DocumentSchema::qzGetRecord(child.get(), QStringLiteral("doc"))->setTitle(QStringLiteral("Imported"));
        });
        child->qzSaveToParent();
    });
    auto fresh = storetest::openMain(path);
    EXPECT_EQ(DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("doc"))->title(), QStringLiteral("Imported"));
}

TEST_F(Contexts, SaveToParentSavesTheParentEvenWithoutChildChanges)
{
    DocumentSchema::qzGetRecord(main.get(), QStringLiteral("doc"))->setTitle(QStringLiteral("Pending in main"));
    auto child = main->qzNewPrivateContext();
    child->qzSaveToParent();
    EXPECT_FALSE(main->hasChanges());
    auto fresh = storetest::openMain(path);
    EXPECT_EQ(DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("doc"))->title(), QStringLiteral("Pending in main"));
}

TEST_F(Contexts, StoreIdentityOnlyOnceSaved)
{
    auto child = main->qzNewPrivateContext();
    TagSchema *tag = nullptr;
    child->performAndWait([&] {
        tag = TagSchema::qzInsert(child.get(), QStringLiteral("t"));
        EXPECT_FALSE(tag->qzObjectID());
        child->save();
        EXPECT_FALSE(tag->qzObjectID());  // in the parent, not in the store
    });
    ASSERT_TRUE(main->save());
    const std::optional<ObjectID> id = child->performAndWaitResult([&] { return tag->qzObjectID(); });
    ASSERT_TRUE(id);
    auto other = main->qzNewPrivateContext();
    other->performAndWait([&] {
        BaseSchema *found = other->existingObject(*id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->uid(), QStringLiteral("t"));
    });
}

TEST_F(Contexts, PerformAndWaitFromAnotherThreadRunsOnTheContextsQueue)
{
    QThread *mainThread = QThread::currentThread();
    QThread *ranOn = nullptr;
    onBackgroundThread([&] { main->performAndWait([&] { ranOn = QThread::currentThread(); }); });
    EXPECT_EQ(ranOn, mainThread);
    auto child = main->qzNewPrivateContext();
    bool nestedInline = false;
    child->performAndWait([&] {
        child->performAndWait([&] { nestedInline = child->isOnQueue(); });  // no self-deadlock
    });
    EXPECT_TRUE(nestedInline);
}

TEST(StoreManager, DirectOperationsCountAndStopWhenClosed)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("manager")));
    QzCoreDataManager manager(moc);
    std::optional<QzCoreDataError> error;
    const std::optional<QString> uid = manager.performDirectAndWait(
        [](ManagedObjectContext &c) { return TagSchema::qzInsert(&c, QStringLiteral("direct"))->uid(); }, &error);
    EXPECT_EQ(uid, QStringLiteral("direct"));
    EXPECT_FALSE(error);
    EXPECT_FALSE(moc->hasChanges());  // saved
    EXPECT_EQ(manager.atomicCounter(), 0);

    std::optional<QString> fromThread;
    onBackgroundThread([&] {
        fromThread = manager.performDirectAndWait([](ManagedObjectContext &c) {
            return TagSchema::qzGetRecord(&c, QStringLiteral("direct"))->uid();
        });
    });
    EXPECT_EQ(fromThread, QStringLiteral("direct"));

    manager.close();
    EXPECT_TRUE(manager.closed());
    bool ran = false;
    EXPECT_FALSE(manager.performDirectAndWait([&](ManagedObjectContext &) { return ran = true; }, &error));
    EXPECT_FALSE(ran);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QzCoreDataError::managerClosed);
    EXPECT_EQ(manager.atomicCounter(), 0);
    EXPECT_FALSE(moc->persistentStoreCoordinator()->hasValidStores());
}

// Closing waits for running direct operations; one of them waiting for the
// main context must not be starved by that wait.
TEST(StoreManager, ClosingWhileAnOperationWaitsForTheMainThreadDoesNotDeadlock)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("closing")));
    QzCoreDataManager manager(moc);
    std::atomic<bool> inside{false};
    std::optional<int> result;
    std::thread worker([&] {
        result = manager.performDirectAndWait([&](ManagedObjectContext &c) {
            inside = true;
            QThread::msleep(150);
            // Needs the main thread, which is busy closing.
            moc->performAndWait([] {});
            TagSchema::qzInsert(&c, QStringLiteral("late"));
            return 7;
        });
    });
    while (!inside.load())
        QThread::msleep(1);
    manager.close();
    worker.join();
    EXPECT_EQ(result, 7);
    EXPECT_EQ(manager.atomicCounter(), 0);
}

// Closing on the main thread does not wait for ever: past its deadline it
// leaves the store open to the operation still running, which then ends and
// saves as it would have.
TEST(StoreManager, ClosingStopsAtItsDeadlineAndLeavesTheStoreToARunningOperation)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("closingdeadline")));
    QzCoreDataManager manager(moc);
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::optional<QString> result;
    std::thread worker([&] {
        result = manager.performDirectAndWait([&](ManagedObjectContext &c) {
            inside = true;
            while (!release.load())
                QThread::msleep(1);
            return TagSchema::qzInsert(&c, QStringLiteral("after"))->uid();
        });
        finished = true;
    });
    while (!inside.load())
        QThread::msleep(1);
    manager.close(std::chrono::milliseconds(50));
    EXPECT_TRUE(manager.closed());
    EXPECT_EQ(manager.atomicCounter(), 1);
    EXPECT_TRUE(moc->persistentStoreCoordinator()->hasValidStores());
    release = true;
    // The operation's save goes through the main context.
    EXPECT_TRUE(testsupport::spinUntil([&] { return finished.load(); }, 10000));
    worker.join();
    EXPECT_EQ(result, QStringLiteral("after"));
    EXPECT_TRUE(TagSchema::qzGetRecord(moc.get(), QStringLiteral("after")));
}

// Four imports at once, each in its own child context, saving into the main
// context and the store while the main thread also edits and saves.
TEST_F(Contexts, ParallelChildSavesLoseNothing)
{
    constexpr int workers = 4;
    constexpr int perWorker = 25;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads = saveChildrenAtOnce(
        main, workers, perWorker,
        [](ManagedObjectContext &child, int w, int i) {
            auto *doc = DocumentSchema::qzInsert(&child, QStringLiteral("w%1-%2").arg(w).arg(i));
            doc->setGross(Decimal(i));
            DocumentSchema::qzGetRecord(&child, QStringLiteral("doc"))->setTitle(QStringLiteral("by %1").arg(w));
        },
        {}, finished);
    auto *doc = DocumentSchema::qzGetRecord(main.get(), QStringLiteral("doc"));
    int edits = 0;
    EXPECT_TRUE(testsupport::spinUntil([&] {
        doc->setNotes(QStringLiteral("edit %1").arg(++edits));
        main->qzSaveAndHandleError();
        return finished.load() == workers;
    }, 20000));
    for (std::thread &t : threads)
        t.join();
    auto fresh = storetest::openMain(path);
    EXPECT_EQ(fresh->qzCount(u"DocumentSchema"), 1 + workers * perWorker);
    // The children's title and the main thread's notes both reach the store.
    auto *stored = DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("doc"));
    EXPECT_TRUE(stored->title().startsWith(QStringLiteral("by ")));
    EXPECT_EQ(stored->notes(), doc->notes());
}

namespace {

// Imports finishing at once wait for the main thread together and share one
// store write. Each still learns whether its own save reached the store;
// when the library takes the store down between two writes, the saves still
// waiting are refused, and what each was told is what the store holds. A
// save told later (the workers go on meanwhile) learns the same.
struct SavesAtOnceCase
{
    const char *name;
    int closeAfterWrites;  // -1: the store stays open
    bool toldLater = false;
};

class ChildSavesAtOnce : public ::testing::TestWithParam<SavesAtOnceCase>
{
};

TEST_P(ChildSavesAtOnce, EachSaveIsToldWhatTheStoreHolds)
{
    const SavesAtOnceCase &c = GetParam();
    const QString path = storetest::storePath(QStringLiteral("savesatonce-") + QString::fromLatin1(c.name));
    std::shared_ptr<ManagedObjectContext> main = storetest::openMain(path);
    ASSERT_TRUE(main);
    constexpr int workers = 4;
    constexpr int perWorker = 10;
    for (int w = 0; w < workers; ++w)
        DocumentSchema::qzInsert(main.get(), QStringLiteral("last-%1").arg(w));
    ASSERT_TRUE(main->save());

    int writes = 0;
    QObject::connect(main.get(), &ManagedObjectContext::didSave, main.get(), [&] { ++writes; });
    // told[w][i]: what worker w's i-th save returned.
    std::vector<std::vector<char>> told(workers, std::vector<char>(perWorker, 0));
    std::atomic<int> finished{0};
    std::atomic<int> answers{0};
    std::vector<std::thread> threads = saveChildrenAtOnce(
        main, workers, perWorker,
        [](ManagedObjectContext &child, int w, int i) {
            DocumentSchema::qzInsert(&child, QStringLiteral("w%1-%2").arg(w).arg(i));
            if (auto *last = DocumentSchema::qzGetRecord(&child, QStringLiteral("last-%1").arg(w)))
                last->setNotes(QString::number(i));
        },
        [&](int w, int i, bool saved) {
            told[size_t(w)][size_t(i)] = saved;
            ++answers;
        },
        finished, c.toldLater);
    if (c.toldLater) {
        // Every save is asked for while the main thread takes none of them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (finished.load() < workers && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(finished.load(), workers);
        EXPECT_EQ(answers.load(), 0);
    }
    bool closed = false;
    EXPECT_TRUE(testsupport::spinUntil([&] {
        if (c.closeAfterWrites >= 0 && writes >= c.closeAfterWrites && !closed) {
            main->persistentStoreCoordinator()->close();
            closed = true;
        }
        return finished.load() == workers && answers.load() == workers * perWorker;
    }, 30000));
    for (std::thread &t : threads)
        if (t.joinable())
            t.join();

    auto fresh = storetest::openMain(path);
    ASSERT_TRUE(fresh);
    int stored = 0;
    for (int w = 0; w < workers; ++w) {
        int lastStored = -1;
        for (int i = 0; i < perWorker; ++i) {
            const bool inStore = DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("w%1-%2").arg(w).arg(i));
            EXPECT_EQ(bool(told[size_t(w)][size_t(i)]), inStore) << "worker " << w << ", save " << i;
            if (inStore) {
                ++stored;
                lastStored = i;
            }
        }
        // Each worker's changes of one record reach the store in the order made.
        const auto *last = DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("last-%1").arg(w));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->notes(), lastStored < 0 ? QString() : QString::number(lastStored)) << "worker " << w;
    }
    if (c.closeAfterWrites < 0) {
        EXPECT_EQ(stored, workers * perWorker);
        EXPECT_LT(writes, workers * perWorker) << "saves waiting at the same moment share one write";
    } else if (c.closeAfterWrites == 0) {
        EXPECT_EQ(stored, 0);
    } else {
        EXPECT_GT(stored, 0);
        EXPECT_LT(stored, workers * perWorker);
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, ChildSavesAtOnce,
                         ::testing::Values(SavesAtOnceCase{"storeStaysOpen", -1},
                                           SavesAtOnceCase{"libraryClosesBetweenWrites", 3},
                                           SavesAtOnceCase{"toldLaterStoreStaysOpen", -1, true},
                                           SavesAtOnceCase{"toldLaterLibraryClosesBeforeTheTurn", 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The store's connection held by a thread of its own, as a long commit of
// another save holds it, until finish() or a deadline of 5 s: what waits for
// the connection gets it only then.
class HeldConnection
{
public:
    explicit HeldConnection(RecordStore &store)
        : m_thread([this, &store] {
              std::lock_guard busy(store.impl().lock);
              m_holding = true;
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
              while (!m_done.load() && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::yield();
              m_released = true;
          })
    {
        while (!m_holding.load())
            std::this_thread::yield();
    }
    HeldConnection(const HeldConnection &) = delete;
    HeldConnection &operator=(const HeldConnection &) = delete;
    ~HeldConnection()
    {
        finish();
        m_thread.join();
    }
    void finish() { m_done = true; }
    bool released() const { return m_released.load(); }

private:
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread; // last: it starts once the flags are there
};

// While the store's connection is held by another thread (the main thread
// committing a save, whose sync to the disk takes milliseconds), a worker's
// read goes on beside it: it reads the last commit and the unsaved changes
// of its context's parents, and does not wait for the commit to end.
struct ReadBesideACommitCase
{
    const char *name;
    bool pendingInMain;  // the main context holds an unsaved document too
    std::function<QStringList(ManagedObjectContext &)> read;
};

class ReadsBesideACommit : public ::testing::TestWithParam<ReadBesideACommitCase>
{
};

QStringList titlesOf(const QList<DocumentSchema *> &docs)
{
    QStringList titles;
    for (const DocumentSchema *doc : docs)
        titles << doc->title();
    titles.sort();
    return titles;
}

TEST_P(ReadsBesideACommit, ReadTheLastCommitWithoutWaitingForIt)
{
    const ReadBesideACommitCase &c = GetParam();
    auto main = storetest::openMain(storetest::storePath(QStringLiteral("readsbeside-") + QString::fromLatin1(c.name)));
    ASSERT_TRUE(main);
    DocumentSchema::qzInsert(main.get(), QStringLiteral("stored"), QStringLiteral("Stored"));
    ASSERT_TRUE(main->save());
    if (c.pendingInMain)
        DocumentSchema::qzInsert(main.get(), QStringLiteral("pending"), QStringLiteral("Pending"));
    auto child = main->qzNewPrivateContext();

    bool whileHeld = false;
    QStringList read;
    {
        HeldConnection held(*main->persistentStoreCoordinator());
        read = child->performAndWaitResult([&] { return c.read(*child); });
        whileHeld = !held.released();
    }
    EXPECT_TRUE(whileHeld) << "the read waited for the commit";
    EXPECT_EQ(read, c.pendingInMain ? QStringList({QStringLiteral("Pending"), QStringLiteral("Stored")})
                                    : QStringList{QStringLiteral("Stored")});
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, ReadsBesideACommit,
    ::testing::Values(
        ReadBesideACommitCase{"fetchWithUnsavedChanges", true,
                              [](ManagedObjectContext &c) {
                                  return titlesOf(c.qzFetchRecords<DocumentSchema>(Predicate::truePredicate()));
                              }},
        ReadBesideACommitCase{"faultsFilledLater", false,
                              [](ManagedObjectContext &c) {
                                  FetchRequest request(DocumentSchema::staticEntityName());
                                  request.returnsObjectsAsFaults = true;
                                  QList<DocumentSchema *> docs;
                                  for (BaseSchema *r : c.qzFetchRequest(request))
                                      docs << static_cast<DocumentSchema *>(r);
                                  return titlesOf(docs);
                              }},
        ReadBesideACommitCase{"countWithUnsavedChanges", true,
                              [](ManagedObjectContext &c) {
                                  const qint64 n = c.qzCount(DocumentSchema::staticEntityName());
                                  return n == 2 ? QStringList({QStringLiteral("Pending"), QStringLiteral("Stored")})
                                                : QStringList{QString::number(n)};
                              }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Off the main thread a read leaves the connection to the saves, which run
// on the main thread: a save does not wait for a read on another thread.
TEST(ReadsOffTheMainThread, LeaveTheConnectionToTheSaves)
{
    auto main = storetest::openMain(storetest::storePath(QStringLiteral("readsoffmain")));
    ASSERT_TRUE(main);
    DocumentSchema::qzInsert(main.get(), QStringLiteral("stored"), QStringLiteral("Stored"));
    ASSERT_TRUE(main->save());
    RecordStore &store = *main->persistentStoreCoordinator();
    std::atomic<bool> reading{false};
    std::atomic<bool> saved{false};
    bool savedDuringRead = false;
    QString readError;
    std::thread reader([&] {
        store.impl().readRows(QStringLiteral("SELECT uid FROM records"), {}, readError, [&](sqlite3_stmt *) {
            reading = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!saved && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            savedDuringRead = saved.load();
        });
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return reading.load(); }, 10000));
    DocumentSchema::qzInsert(main.get(), QStringLiteral("later"), QStringLiteral("Later"));
    EXPECT_TRUE(main->save());
    saved = true;
    reader.join();
    EXPECT_TRUE(readError.isEmpty()) << readError.toStdString();
    EXPECT_TRUE(savedDuringRead) << "the save waited for a read on another thread";
}

// A save whose outcome its caller does not act on (an import's first save of
// its busy document) goes on before the store write; the write follows in
// the main context's next turn, and the changes reach the store.
TEST(ChildHandOver, GoesOnBeforeTheStoreWriteAndTheChangesReachTheStore)
{
    const QString path = storetest::storePath(QStringLiteral("handover"));
    auto main = storetest::openMain(path);
    ASSERT_TRUE(main);
    std::atomic<bool> handed{false};
    bool result = false;
    bool beforeTheWrite = false;
    {
        HeldConnection held(*main->persistentStoreCoordinator());
        std::thread worker([&] {
            auto child = main->qzNewPrivateContext();
            child->performAndWait(
                [&] { DocumentSchema::qzInsert(child.get(), QStringLiteral("handed"), QStringLiteral("Busy")); });
            result = child->qzHandToParent();
            beforeTheWrite = !held.released();
            handed = true;
            held.finish();
        });
        EXPECT_TRUE(testsupport::spinUntil(
            [&] { return handed.load() && main->persistentStoreCoordinator()->containsUid(QStringLiteral("handed")); }, 10000));
        worker.join();
    }
    EXPECT_TRUE(result);
    EXPECT_TRUE(beforeTheWrite) << "the hand-over waited for the store write";
    auto fresh = storetest::openMain(path);
    const auto *stored = DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("handed"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->title(), QStringLiteral("Busy"));
}

// A hand-over waits for nothing on the main thread: the child goes on while
// the main context has not taken its changes yet, and until it has, the
// child finds what it handed over (looking a tag up by its title before
// making one must not make a second).
TEST(ChildHandOver, GoesOnWithoutTheMainThreadAndFindsWhatItHandedOverMeanwhile)
{
    const QString path = storetest::storePath(QStringLiteral("handoverasync"));
    auto main = storetest::openMain(path);
    ASSERT_TRUE(main);
    std::atomic<bool> handed{false};
    bool result = false;
    bool foundByUid = false;
    bool foundByTitle = false;
    std::thread worker([&] {
        auto child = main->qzNewPrivateContext();
        child->performAndWait([&] {
            DocumentSchema::qzInsert(child.get(), QStringLiteral("handed"), QStringLiteral("Busy"));
            TagSchema::qzInsert(child.get(), QStringLiteral("tag"), QStringLiteral("Handed tag"));
        });
        result = child->qzHandToParent();
        foundByUid = DocumentSchema::qzGetRecord(child.get(), QStringLiteral("handed")) != nullptr;
        foundByTitle = TagSchema::qzGetRecordWithTitle(child.get(), QStringLiteral("Handed tag")) != nullptr;
        handed = true;
    });
    // The main thread turns no events until the worker went on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!handed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool wentOnAlone = handed.load();
    EXPECT_TRUE(wentOnAlone) << "the hand-over waited for the main thread";
    EXPECT_TRUE(testsupport::spinUntil([&] { return handed.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(foundByUid);
    EXPECT_TRUE(foundByTitle);
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return !main->hasChanges() && main->persistentStoreCoordinator()->containsUid(QStringLiteral("tag")); }, 10000));
    auto fresh = storetest::openMain(path);
    const auto *stored = DocumentSchema::qzGetRecord(fresh.get(), QStringLiteral("handed"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->title(), QStringLiteral("Busy"));
}

// What a child does after a hand-over reaches the store after it, whether
// its hand-over was taken in by then or both are taken in one turn: an
// import finishing its busy document, or discarding it.
TEST(ChildHandOver, WhatTheChildSavesAfterwardsFollowsIt)
{
    struct Case
    {
        const char *name;
        std::function<void(KVPrivateManagedObjectContext &, DocumentSchema &)> afterwards;
        std::optional<QString> storedTitle;
    };
    const std::vector<Case> cases{
        {"changed", [](KVPrivateManagedObjectContext &, DocumentSchema &doc) { doc.setTitle(QStringLiteral("Done")); },
         QStringLiteral("Done")},
        {"removed", [](KVPrivateManagedObjectContext &child, DocumentSchema &doc) { child.deleteObject(&doc); }, std::nullopt},
    };
    for (const bool mainTookItFirst : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mainTookItFirst ? ", taken in first" : ", one turn"));
            const QString path = storetest::storePath(QStringLiteral("handoverthen%1%2").arg(QLatin1String(c.name)).arg(mainTookItFirst));
            auto main = storetest::openMain(path);
            ASSERT_TRUE(main);
            auto child = main->qzNewPrivateContext();
            DocumentSchema *doc = nullptr;
            child->performAndWait([&] { doc = DocumentSchema::qzInsert(child.get(), QStringLiteral("doc"), QStringLiteral("Busy")); });
            ASSERT_NE(doc, nullptr);
            std::atomic<bool> handed{false};
            std::atomic<bool> go{false};
            bool saved = false;
            std::thread worker([&] {
                child->qzHandToParent();
                handed = true;
                while (!go)
                    std::this_thread::yield();
                child->performAndWait([&] { c.afterwards(*child, *doc); });
                saved = child->qzSaveToParent();
            });
            ASSERT_TRUE(testsupport::spinUntil([&] { return handed.load(); }, 10000));
            if (mainTookItFirst) {
                EXPECT_TRUE(testsupport::spinUntil(
                    [&] { return main->persistentStoreCoordinator()->containsUid(QStringLiteral("doc")); }, 10000));
            }
            go = true;
            onBackgroundThread([&] { worker.join(); });
            EXPECT_TRUE(saved);
            auto fresh = storetest::openMain(path);
            const auto *stored = DocumentSchema::qzGetRecordIncludingDeleted(fresh.get(), QStringLiteral("doc"));
            if (c.storedTitle) {
                ASSERT_NE(stored, nullptr);
                EXPECT_EQ(stored->title(), *c.storedTitle);
            } else {
                EXPECT_EQ(stored, nullptr);
            }
        }
    }
}

// What the save's observers do after the write (the sync collecting the
// changes) is nothing a waiting child save depends on: it is told once the
// store holds its changes.
TEST(ChildSave, IsToldOnceTheStoreHoldsItsChangesBeforeTheSaveObserversRun)
{
    const QString path = storetest::storePath(QStringLiteral("toldbeforeobservers"));
    auto main = storetest::openMain(path);
    ASSERT_TRUE(main);
    std::atomic<bool> returned{false};
    std::atomic<bool> result{false};
    bool returnedWhileObserving = false;
    bool storedWhileObserving = false;
    const auto connection = QObject::connect(main.get(), &ManagedObjectContext::didSave, main.get(),
                                             [&](const SaveNotification &) {
                                                 const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                                                 while (!returned && std::chrono::steady_clock::now() < deadline)
                                                     std::this_thread::yield();
                                                 returnedWhileObserving = returned.load();
                                                 storedWhileObserving =
                                                     main->persistentStoreCoordinator()->containsUid(QStringLiteral("told"));
                                             });
    onBackgroundThread([&] {
        auto child = main->qzNewPrivateContext();
        child->performAndWait([&] { DocumentSchema::qzInsert(child.get(), QStringLiteral("told"), QStringLiteral("Saved")); });
        result = child->qzSaveToParent();
        returned = true;
    });
    QObject::disconnect(connection);
    EXPECT_TRUE(result.load());
    EXPECT_TRUE(returnedWhileObserving) << "the child's save waited for the save's observers";
    EXPECT_TRUE(storedWhileObserving);
}

namespace {

// uid → notes as the store file holds them, read through a connection of
// its own.
QHash<QString, QString> storedNotes(const QString &path)
{
    QHash<QString, QString> notes;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT uid, notes FROM records", -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            notes.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return notes;
}

} // namespace

// Values a caller writes into the store itself, in parts on another thread:
// saves in between leave them out, a fetch keeps them against the store's
// older values, and once the write is ended the store holds them; unwritten,
// they are the next save's again.
TEST(DetachedValues, StayWithTheRecordsUntilWrittenOrGoBackToTheNextSave)
{
    struct Case
    {
        const char *name;
        bool write;
    };
    for (const Case &each : {Case{"written in parts", true}, Case{"never written", false}}) {
        SCOPED_TRACE(each.name);
        const QString path = storetest::storePath(QStringLiteral("detached"));
        auto main = storetest::openMain(path);
        ASSERT_TRUE(main);
        main->setSaveJournal([](const SaveNotification &) { return QByteArray("entry"); });
        QSignalSpy saved(main.get(), &ManagedObjectContext::didSave);
        std::vector<BaseSchema *> docs;
        for (int i = 0; i < 5; ++i)
            docs.push_back(DocumentSchema::qzInsert(main.get(), QStringLiteral("d%1").arg(i), QStringLiteral("doc")));
        ASSERT_TRUE(main->save());
        ASSERT_EQ(saved.size(), 1);
        const qint64 entry = saved.at(0).at(0).value<SaveNotification>().journalEntry;
        ASSERT_NE(entry, 0);
        saved.clear();

        for (BaseSchema *doc : docs)
            static_cast<DocumentSchema *>(doc)->setNotes(QStringLiteral("stamped"));
        const auto detached = main->detachValues(docs, {DocumentSchema::a_notes});
        ASSERT_TRUE(detached);
        EXPECT_TRUE(main->hasChanges()) << "the store lacks them still";
        EXPECT_TRUE(main->changedObjects().empty());

        // A fetch of loaded records and a save in between.
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.returnsObjectsAsFaults = false;
        ASSERT_EQ(main->execute(request).size(), 5);
        for (BaseSchema *doc : docs)
            EXPECT_EQ(static_cast<DocumentSchema *>(doc)->notes(), QStringLiteral("stamped"));
        static_cast<DocumentSchema *>(docs[0])->setTitle(QStringLiteral("renamed"));
        ASSERT_TRUE(main->save());
        ASSERT_EQ(saved.size(), 1);
        const SaveNotification between = saved.at(0).at(0).value<SaveNotification>();
        ASSERT_EQ(between.updated.size(), 1);
        EXPECT_EQ(between.updated[0].changedKeys, QStringList{QStringLiteral("title")});
        EXPECT_EQ(storedNotes(path).value(QStringLiteral("d1")), QString());
        saved.clear();

        bool wrote = false;
        if (each.write) {
            QString error;
            onBackgroundThread([&] { wrote = main->writeDetached(*detached, {entry}, &error, 2); });
            EXPECT_TRUE(wrote) << error.toStdString();
        }
        main->endDetached(detached, wrote);
        const QHash<QString, QString> stored = storedNotes(path);
        if (each.write) {
            EXPECT_FALSE(main->hasChanges());
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(stored.value(QStringLiteral("d%1").arg(i)), QStringLiteral("stamped")) << i;
            for (const RecordStore::JournalEntry &left : main->persistentStoreCoordinator()->journalEntries())
                EXPECT_NE(left.id, entry) << "left with the last part";
        } else {
            EXPECT_EQ(main->changedObjects().size(), 5u);
            EXPECT_EQ(stored.value(QStringLiteral("d1")), QString());
            ASSERT_TRUE(main->save());
            ASSERT_EQ(saved.size(), 1);
            const SaveNotification after = saved.at(0).at(0).value<SaveNotification>();
            EXPECT_EQ(after.updated.size(), 5);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(storedNotes(path).value(QStringLiteral("d%1").arg(i)), QStringLiteral("stamped")) << i;
        }
        // The records read the store again.
        ASSERT_EQ(main->execute(request).size(), 5);
        EXPECT_EQ(static_cast<DocumentSchema *>(docs[2])->notes(), QStringLiteral("stamped"));
        main.reset();
    }
}
