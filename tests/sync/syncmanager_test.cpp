/*
 * Checks the sync manager on two levels. The first tests drive installations by hand through open,
 * save and sync, and look at the store, the status file and the folders on disk: how two devices
 * converge, what survives a reopen, and which damage leads to a repair or to a full rebuild. The
 * later ones open the library as a document whose schedule runs on a manual clock, and read from
 * the log which runs were started and for what reason. Devices share only the library folder, so a
 * change must be saved on one side before a sync on the other can see it.
 */
#include "sync/qzsyncmanager.h"
#include "sync/syncvalues.h"

#include "foundation/qzid.h"
#include "storage/qzcrypto.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "synclibraryfake.h"
#include "synctestutil.h"

#include "model/records/tagschema.h"
#include "sync/librarysynctriggers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavrel::sync;
using synctest::Installation;

namespace {

// Two devices on one library, each with its own data folder. The members are built in the order
// declared, and `root`, `a` and `b` use the ones before them. Nothing is opened here, since the
// tests differ in when they open each device.
class ManagerTest : public ::testing::Test
{
protected:
    ManagerTest()
        : base(testsupport::freshDir("manager")), root(synctest::makeLibrary(base + "/lib")),
          a(root, base + "/devA", "devA"), b(root, base + "/devB", "devB")
    {
    }
    QString base;
    QString root;
    Installation a;
    Installation b;
};

} // namespace

TEST_F(ManagerTest, FirstOpenBuildsFreshAndAnchorsTheChainAtTheInfoFile)
{
    a.open();
    EXPECT_TRUE(a.manager->freshBuild());
    const SyncStatus status = a.manager->state().status.copy();
    EXPECT_EQ(status.localClientId.size(), 26);
    // No transaction file of its own exists yet, so the previous hash is the checksum of the info
    // file, and the client's first file links to that.
    EXPECT_EQ(status.localPreviousHash, a.files->infoFileChecksum());
    a.sync();
    // The fresh mark lasts until the first sync has finished. The same sync sets
    // initialSyncComplete.
    EXPECT_FALSE(a.manager->freshBuild());
    EXPECT_TRUE(a.manager->state().status.copy().initialSyncComplete.value_or(false));
}

TEST_F(ManagerTest, TwoInstallationsConvergeOnEditsConflictsAndTags)
{
    a.open();
    b.open();
    a.sync();
    b.sync();
    SyncRecord *doc = a.store->insert("DocumentSchema", "d1");
    doc->setValue("title", "from a", true);
    doc->setValue("tagsJson", "{\"Y\":true}", true);
    a.save();
    b.sync();
    ASSERT_TRUE(b.store->find("d1"));
    // Both edit the title at the same version, a adds tag X, b removes tag Y.
    a.store->set("d1", "title", "a wins?");
    // Neither side syncs between these edits, so both change d1 without knowing of the other's
    // change.
    a.store->set("d1", "tagsJson", "{\"X\":true,\"Y\":true}");
    a.save();
    b.store->set("d1", "title", "b wins?");
    b.store->set("d1", "tagsJson", "{}");
    b.save();
    a.sync();
    b.sync();
    EXPECT_EQ(a.store->snapshot(false), b.store->snapshot(false))
        << QJsonDocument(a.store->snapshot(false)).toJson().toStdString() << QJsonDocument(b.store->snapshot(false)).toJson().toStdString();
    // With equal versions the title of the smaller client id wins. The ids differ from run to run,
    // so the expected title is worked out here and not fixed.
    const QString expectedTitle = a.clientId() < b.clientId() ? "a wins?" : "b wins?";
    EXPECT_EQ(a.store->find("d1")->value("title").toString(), expectedTitle);
    // Tags are merged one by one: X was added by a and Y was removed by b, so X alone is left.
    // Taking either text whole would give X and Y, or nothing.
    EXPECT_EQ(jsonObjectFromText(a.store->find("d1")->value("tagsJson").toString()), QStringList{"X"});
    // The next local change is stamped above everything seen.
    EXPECT_GE(b.store->find("d1")->syncTime(), 2);
}

// After a clean close the status and the store agree, so reopening must neither rebuild nor take a
// new client id.
TEST_F(ManagerTest, CleanReopenKeepsClientAndStore)
{
    a.open();
    a.sync();
    a.store->insert("TagSchema", "t")->setValue("title", "T", true);
    a.save();
    const QString client = a.clientId();
    a.close();
    a.open();
    EXPECT_FALSE(a.manager->freshBuild());
    EXPECT_EQ(a.clientId(), client);
    EXPECT_EQ(a.store->find("t")->value("title").toString(), "T");
}

TEST_F(ManagerTest, StatusThatMissedOwnFilesIsRepairedAndNoIndexIsReused)
{
    a.open();
    a.sync();
    a.store->insert("TagSchema", "t")->setValue("title", "one", true);
    a.save();
    // Both paths are asked for now, because the manager that knows them is dropped further down.
    const QString statusPath = a.manager->config().statusFilePath;
    const QString storePath = a.manager->localDatabasePath();
    // The copies are made when only file 0 exists. The status put back later therefore knows
    // nothing of file 1, which holds "two".
    QFile::copy(statusPath, base + "/old-status.json");
    QFile::copy(storePath, base + "/old-store.json");
    a.store->set("t", "title", "two");
    a.save();
    // The process died after storing file 1 but before the store and the
    // status reached the disk.
    a.manager.reset();
    a.store.reset();
    // QFile::copy does not overwrite an existing file, so the newer files must go before the old
    // copies can take their place.
    QFile::remove(statusPath);
    QFile::remove(storePath);
    QFile::copy(base + "/old-status.json", statusPath);
    QFile::copy(base + "/old-store.json", storePath);
    a.open();
    EXPECT_FALSE(a.manager->freshBuild());
    // The old status ended before file 1. Finding that file in its own folder must move the next
    // index on to 2, or the next save would write over file 1.
    EXPECT_EQ(a.manager->state().status.copy().localIndex, 2);
    EXPECT_EQ(a.store->find("t")->value("title").toString(), "two") << "own file applied again";
    a.store->set("t", "title", "three");
    a.save();
    // The save above became file 2. Device b starts from nothing and reads files 0, 1 and 2, so
    // its count for this client must have reached 3. A reused index would leave it at 2.
    b.open();
    b.sync();
    EXPECT_EQ(b.store->find("t")->value("title").toString(), "three");
    EXPECT_FALSE(b.manager->state().status.copy().remoteClientIndex.value(a.clientId()) < 3);
}

// The status file's folder is named by the hash of the library URL, and the
// status records that URL: the name checks against what the file holds,
// whichever form of the URL the library was opened with.
TEST_F(ManagerTest, StatusRecordsTheUrlItsFolderNameIsTheHashOf)
{
    const struct
    {
        const char *name;
        QUrl url;
    } rows[] = {
        {"URL without a slash", QUrl::fromLocalFile(root)},
        {"URL with a slash", QUrl::fromLocalFile(root + "/")},
    };
    QStringList folders;
    for (const auto &row : rows) {
        QzSyncManager::Options options = a.options(false);
        options.libraryUrl = row.url;
        // The pointer difference is the row number, so the rows use dev-0 and dev-1. With separate
        // data folders, equal folder names can only come from the URL itself.
        options.dataFolder = base + "/dev-" + QString::number(&row - rows);
        QzSyncManager manager(options);
        ASSERT_TRUE(manager.saveStatusToDisk()) << row.name;
        const auto status = readSyncStatus(manager.config().statusFilePath);
        ASSERT_TRUE(status) << row.name;
        const QString folder = QFileInfo(manager.config().deviceFolderPath).fileName();
        // The name is the workspace id, a dot, and the base32 text of the SHA-256 of the recorded
        // URL. It is computed from the status read back from disk, not from the URL that was
        // passed in.
        EXPECT_EQ(folder, manager.config().workspaceId + "."
                              + tavrel::foundation::qzBase32String(tavrel::storage::qzSha256(status->libraryUrl.toUtf8())))
            << row.name << ": " << status->libraryUrl.toStdString();
        folders << folder;
    }
    EXPECT_EQ(folders.value(0), folders.value(1)) << "one location, one folder";
}

// A status written by an older version, with the URL recorded without the
// "/": the library reopens with it as before (same client, no rebuild), and
// the next write records the URL that was hashed.
TEST_F(ManagerTest, OlderStatusWithTheUrlWithoutItsSlashReopensAndIsMended)
{
    a.open();
    a.sync();
    a.store->insert("TagSchema", "t")->setValue("title", "T", true);
    a.save();
    const QString client = a.clientId();
    const QString statusPath = a.manager->config().statusFilePath;
    a.close();
    // The status is changed while the library is closed, so that no open manager holds a copy of
    // it.
    auto older = readSyncStatus(statusPath);
    ASSERT_TRUE(older);
    older->libraryUrl = QUrl::fromLocalFile(root).toString(QUrl::FullyEncoded);
    // Guards the setup: if the URL already ended in a slash, the rest of the test would prove
    // nothing.
    ASSERT_FALSE(older->libraryUrl.endsWith('/'));
    ASSERT_TRUE(writeSyncStatus(statusPath, *older));

    a.open();
    EXPECT_FALSE(a.manager->freshBuild());
    EXPECT_EQ(a.clientId(), client);
    EXPECT_EQ(a.store->find("t")->value("title").toString(), "T");
    a.close();
    const auto mended = readSyncStatus(statusPath);
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->libraryUrl, older->libraryUrl + "/");
}

// Each row spoils one thing a reopen depends on and expects the same outcome: a fresh build under
// a new client id, with the old store kept beside it.
TEST_F(ManagerTest, RebuildCases)
{
    struct Row
    {
        const char *name;
        std::function<void(Installation &)> damage;
    };
    const Row rows[] = {
        {"older store version",
         [](Installation &i) {
             auto s = *readSyncStatus(i.manager->config().statusFilePath);
             // Only the recorded version is changed. The store and the transaction files stay
             // intact, so the number alone has to cause the rebuild.
             s.databaseVersion = 17;
             writeSyncStatus(i.manager->config().statusFilePath, s);
         }},
        {"status missing", [](Installation &i) { QFile::remove(i.manager->config().statusFilePath); }},
        {"store unreadable",
         [](Installation &i) {
             QFile f(i.manager->localDatabasePath());
             // WriteOnly without Append empties the file first, so the broken text is all that
             // remains of the store.
             f.open(QIODevice::WriteOnly);
             f.write("{broken");
         }},
        {"own last file gone",
         [](Installation &i) {
             QDir(i.libraryRoot + "/transactions/" + i.clientId()).removeRecursively();
         }},
    };
    int n = 0;
    for (const Row &row : rows) {
        // `n` goes up here, so the first row uses folder dev0 but record r1. The library folder is
        // shared by the rows, and each device gets a data folder of its own.
        Installation i(root, base + QStringLiteral("/dev%1").arg(n++), "devR");
        i.open();
        i.sync();
        i.store->insert("TagSchema", QStringLiteral("r%1").arg(n))->setValue("title", "kept", true);
        i.save();
        const QString oldClient = i.clientId();
        const QString store = i.manager->localDatabasePath();
        i.close();
        // This manager is built but not opened. It only gives the damage step the paths to work
        // on, and it is dropped again before open().
        i.manager = std::make_unique<QzSyncManager>(QzSyncManager::Options{
            QUrl::fromLocalFile(root), i.files.get(), i.dataFolder, i.deviceId, false, nullptr, {}, nullptr, nullptr, {}});
        row.damage(i);
        i.manager.reset();
        i.open();
        EXPECT_TRUE(i.manager->freshBuild()) << row.name;
        // A rebuilt store must not go on writing under the old id, whose chain of files it can no
        // longer continue.
        EXPECT_NE(i.clientId(), oldClient) << row.name;
        const QStringList aside = QDir(i.dataFolder).entryList({"*.replaced-*"}, QDir::Dirs);
        EXPECT_EQ(aside.size(), 1) << row.name << ": the old store is moved aside, not deleted";
        if (!aside.isEmpty()) {
            const QDir moved(i.dataFolder + "/" + aside.first());
            // The store is found in the moved folder under its own name, or, when it could not be
            // read, as a file renamed to "unreadable".
            EXPECT_TRUE(moved.exists(QFileInfo(store).fileName()) || !moved.entryList({"*.unreadable-*"}).isEmpty())
                << row.name;
        }
        i.sync();
        // In the other rows the record is still in the library's transaction files and comes back
        // with the sync. In this one those files were deleted, so there is nothing to restore it
        // from.
        if (QString(row.name) != "own last file gone") {
            EXPECT_TRUE(i.store->find(QStringLiteral("r%1").arg(n))) << row.name << ": rebuilt from the files";
        }
        i.close();
    }
}

namespace {

// Two installations opened as documents whose schedules run on manual clocks.
class ScheduleTest : public ::testing::Test
{
public:
    // Opens both devices and completes a first run on each, so the tests begin with an idle
    // schedule. EXPECT is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    ScheduleTest()
        : base(testsupport::freshDir("schedule")), root(synctest::makeLibrary(base + "/lib")),
          a(root, base + "/devA", "devA"), b(root, base + "/devB", "devB")
    {
        a.open();
        b.open();
        EXPECT_TRUE(a.syncNow("Initial setup"));
        EXPECT_TRUE(b.syncNow("Initial setup"));
    }
    // The reasons of the runs started so far, in order. Tests note the size beforehand and compare
    // only what was added with mid().
    QStringList executed() const { return log.after("#sync Execute: "); }
    // Lets queued main-thread work (presenter notices) run.
    static void settle() { testsupport::spinUntil([] { return false; }, 50); }

    // Public, because the lambdas in the rows reach these members through a ScheduleTest
    // reference, which protected access would not allow from a test's derived class. The log comes
    // first so that it is there before the devices open and until after they are gone.
    testsupport::LogCapture log;
    QString base;
    QString root;
    synctest::LibraryInstallation a;
    synctest::LibraryInstallation b;
};

} // namespace

TEST_F(ScheduleTest, FileEventsOutsideOwnFolderStartARun)
{
    const QString transactions = root + "/transactions/";
    const QString otherClientFile = transactions + "someoneelse/1/0.dat";
    struct Row
    {
        const char *name;
        QString path;
        bool ignoreFileChanges;
        bool expectRun;
    };
    // Only a path inside another client's folder below "transactions" counts. "transactionsX"
    // begins with the same letters, so comparing the text without the separator would wrongly
    // accept it.
    const Row rows[] = {
        {"own folder", transactions + b.clientId() + "/1/0.dat", false, false},
        {"own folder itself", transactions + b.clientId(), false, false},
        {"library folder", root, false, false},
        {"info file", root + "/info.json", false, false},
        {"beside the transactions folder", root + "/transactionsX/a/0.dat", false, false},
        {"another client's file", otherClientFile, false, true},
        {"another client's file as a file URL", QUrl::fromLocalFile(otherClientFile).toString(), false, true},
        {"another client's file, file changes ignored", otherClientFile, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Written in every row, since the setting would otherwise carry over from the row before.
        b.defaults.setValue("SyncIgnoreFileChanges", row.ignoreFileChanges);
        const int before = b.completedRuns;
        const qsizetype executedBefore = executed().size();
        b.manager()->presenterDidChange("presentedSubitemDidAppear", row.path);
        // The notice is handled on the main thread later on, so settle() has to run before the
        // request can be seen.
        settle();
        EXPECT_EQ(b.manager()->triggerRequested(), row.expectRun);
        // The run starts 0.5 s after the event. Eight rows move the clock by 4 s in all, which
        // stays below the 8 s after which an idle schedule starts an "Interval" run by itself.
        b.advance(0.5);
        if (row.expectRun) {
            ASSERT_TRUE(b.waitForRuns(before + 1));
            EXPECT_EQ(executed().mid(executedBefore), QStringList{"presentedSubitemDidAppear at " + row.path});
        } else {
            settle();
            EXPECT_EQ(b.completedRuns, before);
        }
    }
}

// Each row holds a run at its start, sends triggers meanwhile, releases the run and then moves the
// clock. It shows what the schedule remembers: a direct trigger or file event gives one follow-up
// after 0.5 s, and without one the next run comes after 8 s. The rows with 7.9 and 0.4 test just
// below those limits.
TEST_F(ScheduleTest, RunsFollowTheirTriggers)
{
    struct Row
    {
        const char *name;
        // Runs on b while b's next run is held at its start.
        std::function<void(ScheduleTest &, tavrel::sync::LibrarySyncTriggers &)> duringRun;
        double waitAfterRun;
        QStringList expectedFollowUps;
    };
    using Triggers = tavrel::sync::LibrarySyncTriggers;
    const Row rows[] = {
        {"nothing: the next run follows 8 s later", [](ScheduleTest &, Triggers &) {}, 8.0, {"Interval"}},
        {"nothing: not before 8 s", [](ScheduleTest &, Triggers &) {}, 7.9, {}},
        {"two direct triggers: one follow-up with the later reason",
         [](ScheduleTest &, Triggers &t) {
             t.triggerSyncWindowActive();
             t.doSync();
         },
         0.5, {"Manual forced trigger"}},
        {"a remembered trigger: not before 0.5 s",
         [](ScheduleTest &, Triggers &t) { t.doSync(); }, 0.4, {}},
        {"a file event whose action had not fired: one follow-up, pending request",
         [](ScheduleTest &s, Triggers &) {
             s.b.manager()->presenterDidChange("presentedSubitemDidChange", s.root + "/transactions/other/1/0.dat");
             settle();
         },
         0.5, {"Pending request"}},
        {"an immediate trigger without reason",
         [](ScheduleTest &s, Triggers &) { s.b.manager()->triggerSyncImmediate(); }, 0.5, {"Immediate"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        b.library->ready = true;
        Triggers triggers(*b.library, {}, &b.defaults);
        // A first activation starts no run. Using it up here makes the one sent during the run
        // count as a real trigger.
        triggers.triggerSyncWindowActive(); // the first activation after opening
        const int before = b.completedRuns;
        // The gate must be armed before the run is triggered, or the run could pass its first step
        // before it can be held.
        b.library->holdNextRun();
        b.manager()->triggerSyncExecute("Held");
        ASSERT_TRUE(testsupport::spinUntil([&] { return b.library->runIsHeld(); }));
        // Taken once the run is held, so its own "Held" line is already counted and does not show
        // up among the follow-ups.
        const qsizetype executedBefore = executed().size();
        row.duringRun(*this, triggers);
        EXPECT_EQ(executed().size(), executedBefore) << "nothing starts during a run";
        b.library->release();
        ASSERT_TRUE(b.waitForRuns(before + 1));
        // The delays count from the end of the run, so the clock moves only after the run is
        // reported complete.
        b.advance(row.waitAfterRun);
        if (!row.expectedFollowUps.isEmpty()) {
            ASSERT_TRUE(b.waitForRuns(before + 2));
        }
        settle();
        EXPECT_EQ(executed().mid(executedBefore), row.expectedFollowUps);
        if (!row.expectedFollowUps.isEmpty()) {
            EXPECT_FALSE(b.manager()->triggerRequested());
        }
        // Whatever is still due runs, so the next row starts from a quiet schedule.
        const int settled = b.completedRuns;
        // 60 s is well past the 8 s interval, so at least one more run is due in every row,
        // including those that expected no follow-up. Waiting for it keeps it out of the next
        // row's list.
        b.advance(60);
        ASSERT_TRUE(b.waitForRuns(settled + 1));
    }
}

// The clock is never advanced here, so an expected run has to start from the trigger itself and
// not from the schedule.
TEST_F(ScheduleTest, WindowActivationAndManualTriggers)
{
    using Triggers = tavrel::sync::LibrarySyncTriggers;
    struct Row
    {
        const char *name;
        bool ready;
        bool ignoreWindowActive;
        std::function<void(Triggers &)> act;
        QStringList expected;
    };
    const Row rows[] = {
        {"first activation", true, false, [](Triggers &t) { t.triggerSyncWindowActive(); }, {}},
        {"second activation", true, false,
         [](Triggers &t) {
             t.triggerSyncWindowActive();
             t.triggerSyncWindowActive();
         },
         {"Window active"}},
        {"second activation, window activation ignored", true, true,
         [](Triggers &t) {
             t.triggerSyncWindowActive();
             t.triggerSyncWindowActive();
         },
         {}},
        {"manual sync", true, false, [](Triggers &t) { t.doSync(); }, {"Manual forced trigger"}},
        {"manual sync before the first sync finished", false, false, [](Triggers &t) { t.doSync(); }, {}},
        {"full rebuild before the first sync finished", false, false, [](Triggers &t) { t.doSyncFull(); }, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        b.library->ready = row.ready;
        b.defaults.setValue("SyncIgnoreWindowActive", row.ignoreWindowActive);
        const qsizetype executedBefore = executed().size();
        const int before = b.completedRuns;
        {
            // A new object per row, because it remembers whether an activation has already been
            // seen. It is gone before the run is waited for, so a run once started must not need
            // it.
            Triggers triggers(*b.library, {}, &b.defaults);
            row.act(triggers);
            // No row may ask for the library to be reopened or closed. That includes a full
            // rebuild requested before the first sync has finished, which is ignored.
            EXPECT_FALSE(triggers.reopenLibraryAt());
        }
        if (!row.expected.isEmpty()) {
            ASSERT_TRUE(b.waitForRuns(before + 1));
        }
        settle();
        EXPECT_EQ(executed().mid(executedBefore), row.expected);
        EXPECT_EQ(b.library->closeCalls, 0);
    }
}

TEST_F(ScheduleTest, AfterShutdownNoRunStartsEvenWhenTheRunInProgressEndsLater)
{
    b.library->holdNextRun();
    b.manager()->triggerSyncExecute("Held");
    ASSERT_TRUE(testsupport::spinUntil([&] { return b.library->runIsHeld(); }));
    // Arrives while a run is in progress, so it is remembered for a follow-up. Shutdown has to
    // drop it.
    b.manager()->triggerSyncImmediate("Remembered");
    const qsizetype executedBefore = executed().size();
    // The run ends while shutdown waits for it.
    QTimer::singleShot(50, [&] { b.library->release(); });
    // The release comes from a timer on this thread, so shutdown must keep handling events while
    // it waits. If it simply blocked, the held run would never be let go.
    b.manager()->shutdown();
    const QStringList operations = log.after("#sync Operation ");
    ASSERT_EQ(operations.size(), 1);
    // The run was held at its check for closing, so on release it sees that shutdown has begun and
    // aborts before doing its work.
    EXPECT_TRUE(operations.first().endsWith(": Library is closing, abort")) << operations.first().toStdString();
    EXPECT_FALSE(b.manager()->triggerRequested());
    // First the 0.5 s of a remembered trigger, then far more than the 8 s interval: neither may
    // start a run, and nor may the direct call that follows.
    b.advance(0.5);
    b.advance(60);
    b.manager()->triggerSyncExecute("After shutdown");
    settle();
    EXPECT_EQ(executed().mid(executedBefore), QStringList{});
    EXPECT_EQ(b.manager()->syncQueue().operationCount(), 0);
}

// The same path with real model records: a saves a tag, and b gets it through a run of its
// manager, with no direct call to the reader.
TEST_F(ScheduleTest, AppliedChangesArriveThroughScheduledRuns)
{
    tavrel::model::TagSchema::qzInsert(a.moc(), "t1", QStringLiteral("urgent"));
    ASSERT_TRUE(a.save());
    ASSERT_TRUE(b.syncNow());
    EXPECT_TRUE(tavrel::model::TagSchema::qzGetRecord(b.moc(), "t1"));
}
