/*
 * Runs sync operations against library installations that share one library folder but keep
 * separate device folders, then compares records, sent lines, status files and log output.
 * Typically one installation saves records, which become numbered transaction files, and another
 * picks them up with `syncNow()`. A hook on the duplicates object lets a test act in the middle of
 * a run's apply step. The fixture builds its two installations without opening them, so a test
 * opens what it uses before syncing. Log lines and startup notifications accumulate within a test,
 * so table-driven tests take a baseline or reset the counter for each row.
 */
#include "sync/librarysynctriggers.h"
#include "sync/syncoperation.h"
#include "sync/syncstatus.h"
#include "sync/synctransaction.h"
#include "storage/qzlibraryassets.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "synclibraryfake.h"
#include "synctestutil.h"

#include "foundation/mainthread.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/records/documentschema.h"
#include "model/records/tagschema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>

using namespace tavrel::sync;
using synctest::LibraryInstallation;

namespace {

// The ids of the records this client's files name from index `from` on,
// with the fields each line carries (bookkeeping left out).
std::map<QString, QStringList> linesSince(LibraryInstallation &i, std::int64_t from)
{
    std::map<QString, QStringList> out;
    for (const QJsonObject &line : synctest::linesSince(*i.files, i.clientId(), from)) {
        QStringList keys = line.keys();
        keys.removeIf([](const QString &key) { return key.startsWith(QLatin1Char('_')); });
        keys.sort();
        // Appends instead of assigning: if two lines name the same record, their keys are joined.
        // A field sent twice therefore shows up twice and fails a comparison that expects it once.
        // Sorting happens per line, not over the joined list.
        out[line.value("_id").toString()] += keys;
    }
    return out;
}

std::int64_t localIndex(LibraryInstallation &i)
{
    return i.manager()->state().status.copy().localIndex;
}

class OperationTest : public ::testing::Test
{
protected:
    // The initialisers depend on the declaration order of the members: `base` must exist before
    // `root`, and `root` before `a` and `b`. The observer is registered in the body, when
    // `startupPosts` is already initialised.
    OperationTest()
        : base(testsupport::freshDir("operation")), root(synctest::makeLibrary(base + "/lib")),
          a(root, base + "/devA", "devA"), b(root, base + "/devB", "devB")
    {
        startup = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
            tavrel::foundation::qz_didFinishStartupSync, tavrel::foundation::QzNotificationQueue::posting,
            [this](const tavrel::foundation::QzNotification &) { ++startupPosts; });
    }
    // The observer's lambda captures `this`, so it has to be gone before the fixture's members are
    // destroyed.
    ~OperationTest() override { tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(startup); }

    testsupport::LogCapture log;
    QString base;
    QString root;
    LibraryInstallation a;
    LibraryInstallation b;
    tavrel::foundation::QzNotificationCenter::Token startup;
    std::atomic<int> startupPosts{0};
};

} // namespace

// Two directions are checked at once. What b receives from a must not reappear in b's own files,
// while whatever the user changes at b in the middle of that run must be sent, and only with the
// fields that were changed.
TEST_F(OperationTest, AppliedChangesDoNotTravelBackButUserEditsDuringTheRunDo)
{
    struct Case
    {
        const char *name;
        // Run on b's main thread while b's run applies a's changes.
        std::function<void(LibraryInstallation &)> duringApply;
        // Field names per record id after bookkeeping is removed; an empty map means b sent
        // nothing of substance.
        std::map<QString, QStringList> expectedLines;
    };
    const std::vector<Case> cases{
        {"nothing pending", [](LibraryInstallation &) {}, {}},
        {"another field of the applied record",
         [](LibraryInstallation &b) { tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d0")->setNotes("b's note"); },
         {{"d0", {"notes"}}}},
        {"a new record",
         [](LibraryInstallation &b) { tavrel::model::TagSchema::qzInsert(b.moc(), "tb", QStringLiteral("from b")); },
         {{"tb", {"created", "title"}}}},
        {"an edit saved while the run applies",
         [](LibraryInstallation &b) {
             tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d0")->setNotes("saved by b");
             b.moc()->save();
         },
         {{"d0", {"notes"}}}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QString dir = testsupport::freshDir("writeback");
        const QString library = synctest::makeLibrary(dir + "/lib");
        // These hide the fixture's `a` and `b`. Each case gets a fresh library, so records and
        // file indexes of one case cannot influence the next.
        LibraryInstallation a(library, dir + "/devA", "devA");
        LibraryInstallation b(library, dir + "/devB", "devB");
        a.open();
        b.open();
        ASSERT_TRUE(a.syncNow());
        ASSERT_TRUE(b.syncNow());
        // The record starts at b, so a's next file holds both a change to a record b already has
        // (d0) and a record new to it (d1).
        tavrel::model::DocumentSchema::qzInsert(b.moc(), "d0", QStringLiteral("from b"));
        ASSERT_TRUE(b.save());
        ASSERT_TRUE(a.syncNow());
        tavrel::model::DocumentSchema::qzGetRecord(a.moc(), "d0")->setTitle("edited at a");
        tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("from a"));
        ASSERT_TRUE(a.save());

        // Taken after b has saved its insert of d0, so that file is not counted among the lines
        // sent during or after the run.
        const std::int64_t before = localIndex(b);
        bool done = false;
        // The hook may be called more than once in a run, so `done` limits the edit to the first
        // call. It also proves later that the hook was reached; otherwise the first case would
        // pass without testing anything. The edit goes through the main thread because it touches
        // the main context.
        b.duplicates.hook = [&] {
            if (done)
                return;
            done = true;
            tavrel::foundation::qzRunOnMainSync([&] { each.duringApply(b); });
        };
        ASSERT_TRUE(b.syncNow());
        b.duplicates.hook = nullptr;
        // What is still unsaved goes out with the next save.
        b.save();
        EXPECT_TRUE(done);
        std::map<QString, QStringList> lines = linesSince(b, before);
        // Sync bookkeeping of a saved record may travel with it; only fields count.
        for (auto it = lines.begin(); it != lines.end();) {
            it->second.removeAll("dateUpdated");
            it->second.removeAll("hide");
            // A record whose only remaining keys were bookkeeping drops out entirely, so a lone
            // `dateUpdated` line for d0 still equals the empty expectation. `erase` returns the
            // next iterator, which keeps the loop valid.
            it = it->second.isEmpty() ? lines.erase(it) : std::next(it);
        }
        EXPECT_EQ(lines, each.expectedLines);
        // The title from a must survive b's edit to the notes of the same record: the two changes
        // are merged by field, neither replacing the whole record.
        EXPECT_EQ(tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d0")->title(), "edited at a");
        EXPECT_TRUE(tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d1"));
    }
}

// A run whose save carries edits still pending in the main context leaves
// them unstamped until their file is stored; once it is, the status claims
// the run's files.
TEST_F(OperationTest, ARunThatSavesPendingEditsClaimsItsFilesOnceTheirFileIsStored)
{
    a.open();
    b.open();
    ASSERT_TRUE(a.syncNow());
    ASSERT_TRUE(b.syncNow());
    tavrel::model::TagSchema::qzInsert(b.moc(), "t1", QStringLiteral("from b"));
    ASSERT_TRUE(b.save());
    // Deliberately left unsaved, so it is the run itself that has to save it while also applying
    // b's file.
    tavrel::model::TagSchema::qzInsert(a.moc(), "t2", QStringLiteral("pending at a"));
    ASSERT_TRUE(a.syncNow());
    EXPECT_FALSE(a.moc()->hasChanges());
    const auto status = readSyncStatus(a.manager()->config().statusFilePath);
    ASSERT_TRUE(status);
    // b saved once after its first sync, so its only file has index 1. The run's own save of t2
    // likewise produces a's file 1, and the status on disk must show both.
    EXPECT_EQ(status->remoteClientIndex.value(b.clientId()), 1);
    EXPECT_EQ(status->localIndex, 1);
}

// An aborted run must leave neither records nor progress behind. If the status claimed the file
// while the record was missing, later runs would skip the file and the record would never arrive.
TEST_F(OperationTest, ClosingDuringTheApplyKeepsTheRunsChangesAndProgressOut)
{
    a.open();
    b.open();
    ASSERT_TRUE(a.syncNow());
    ASSERT_TRUE(b.syncNow());
    tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("from a"));
    ASSERT_TRUE(a.save());

    // Closing begins while the changes are being applied. The operation notices it after that step
    // and aborts, yet `syncNow()` still reports true, so the abort is verified through the store
    // and the log.
    b.duplicates.hook = [&] { b.library->beginClosing(); };
    ASSERT_TRUE(b.syncNow());
    b.duplicates.hook = nullptr;
    // The lookup that includes deleted records is the stricter one: d1 must not exist at all, not
    // merely be hidden.
    EXPECT_FALSE(tavrel::model::DocumentSchema::qzGetRecordIncludingDeleted(b.moc(), "d1"));
    const QStringList operations = log.after("#sync Operation ");
    ASSERT_FALSE(operations.isEmpty());
    EXPECT_TRUE(operations.last().endsWith(": Library is closing after applyRemoteChanges, abort"))
        << operations.last().toStdString();

    // The status written at close must not claim a's file: the next opening
    // reads it again and gets the record.
    const QString statusPath = b.manager()->config().statusFilePath;
    b.close();
    // The default of 0 treats a missing entry for a the same as an entry of 0; both mean that none
    // of its files is claimed.
    EXPECT_EQ(readSyncStatus(statusPath)->remoteClientIndex.value(a.clientId(), 0), 0);
    b.open();
    ASSERT_TRUE(b.syncNow());
    EXPECT_TRUE(tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d1"));
}

// Each row makes two runs and checks totals over both, so an expected 1 also says that the work
// was not repeated. The rows separate two conditions: migration is expected for a newly built
// store even at a later run number, while the set-up with its notification is not.
TEST_F(OperationTest, FirstRunCompletesTheSetUpOnce)
{
    struct Row
    {
        const char *name;
        bool forceRebuild;
        // Written to the library's `opCount` before the first sync; 3 makes that sync look like a
        // later run of the same library object.
        std::int64_t firstNumber;
        bool needsDownload;
        int expectedMigrations;
        int expectedSetUps;
        int expectedDialogs;
    };
    const Row rows[] = {
        {"first and second run", false, 0, false, 1, 1, 0},
        // Not the first run of the library object, but the store was built anew.
        {"fresh build on a later run", true, 3, false, 1, 0, 0},
        // The store is still to be built when the second run comes.
        {"files still in the cloud", false, 0, true, 1, 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = testsupport::freshDir("firstrun");
        LibraryInstallation i(synctest::makeLibrary(dir + "/lib"), dir + "/dev", "dev");
        i.open(row.forceRebuild);
        i.library->opCount = row.firstNumber;
        i.library->needsDownload = row.needsDownload;
        startupPosts = 0;
        // The log covers all rows, so only the lines added since this point count for the current
        // one.
        const int setUpLines = log.countExactly("Library initial setup complete");
        ASSERT_TRUE(i.syncNow("Initial setup"));
        ASSERT_TRUE(i.syncNow("Window active"));
        EXPECT_EQ(i.library->migrateCalls, row.expectedMigrations);
        EXPECT_EQ(i.library->finishLoadingCalls, row.expectedSetUps);
        EXPECT_EQ(startupPosts.load(), row.expectedSetUps);
        EXPECT_EQ(i.library->dialogCalls, row.expectedDialogs);
        EXPECT_EQ(log.countExactly("Library initial setup complete") - setUpLines, row.expectedSetUps);
    }
}

// The order of choice is the settings currency, then the locale's, then USD. An absent setting and
// an empty one must behave alike, and the warning appears whenever the settings give no currency,
// even if the locale supplies one.
TEST_F(OperationTest, DefaultCurrencyOfTheInitialSetUp)
{
    struct Row
    {
        const char *name;
        std::optional<QString> settings;
        QString locale;
        QString expected;
        bool warned;
    };
    const Row rows[] = {
        {"settings currency", QString("EUR"), "CHF", "EUR", false},
        {"no settings currency: the locale's", std::nullopt, "CHF", "CHF", true},
        {"empty settings currency: the locale's", QString(""), "CHF", "CHF", true},
        {"no currency anywhere", std::nullopt, "", "USD", true},
        {"empty currency and none for the locale", QString(""), "", "USD", true},
    };
    a.open();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        a.library->currency = row.settings;
        a.library->locale = row.locale;
        // A marker no row expects. Without it, a value left by the previous row could satisfy the
        // next: two consecutive rows expect CHF, so the second would pass even if nothing were
        // set.
        a.library->workspace->setDefaultCurrency("XXX");
        const int warnings = log.countExactly("Settings currency empty, using system default");
        SyncOperation(a.library, "abcdef", 0).completeInitialSetup();
        EXPECT_EQ(a.library->workspace->defaultCurrency(), row.expected);
        EXPECT_EQ(log.countExactly("Settings currency empty, using system default") > warnings, row.warned);
    }
}

// A bare fake library without an installation has no managed object context. The operation must
// still finish, or the wait on the queue would not return, and it must have recorded its start
// without reaching the set-up.
TEST_F(OperationTest, RunWithoutContextEndsEarly)
{
    auto library = std::make_shared<synctest::FakeLibrary>();
    auto operation = std::make_shared<SyncOperation>(library, "abcdef", 0);
    tavrel::foundation::QzOperationQueue queue(QString(), 1);
    queue.addOperation(operation);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.countExactly("#sync Operation abcdef: No MOC available"), 1);
    EXPECT_EQ(library->finishLoadingCalls, 0);
    EXPECT_TRUE(operation->startedAt());
}

// A rebuild hands what it has applied on to be stored every few files; the
// store it ends with is the one a single hand-over makes, nothing applied
// travels back, an edit made meanwhile does, and the status claims the files
// once all are stored.
TEST_F(OperationTest, ARebuildStoringItsRecordsInPartsEndsAsOneThatStoresThemOnce)
{
    b.open();
    ASSERT_TRUE(b.syncNow());
    for (int file = 0; file < 4; ++file) {
        // File 0 creates d0 to d2, file 1 creates d3 to d5, and so on up to d11. From file 1 on,
        // each also adds notes to one record of file 0: file 1 changes d0, file 2 changes d1 and
        // file 3 changes d2.
        for (int i = 0; i < 3; ++i)
            tavrel::model::DocumentSchema::qzInsert(b.moc(), QStringLiteral("d%1").arg(file * 3 + i),
                                                    QStringLiteral("file %1").arg(file));
        // Later files change records that earlier parts stored.
        if (file > 0)
            tavrel::model::DocumentSchema::qzGetRecord(b.moc(), QStringLiteral("d%1").arg(file - 1))
                ->setNotes(QStringLiteral("changed in file %1").arg(file));
        ASSERT_TRUE(b.save());
    }
    tavrel::model::TagSchema::qzInsert(b.moc(), "t0", QStringLiteral("tag"));
    ASSERT_TRUE(b.save());

    struct Case
    {
        const char *name;
        // Number of files between hand-overs. `1 << 30` is far above the five files saved here, so
        // everything is handed over once at the end.
        int saveInterval;
        bool editDuringApply;
    };
    const std::vector<Case> cases{
        {"one hand-over at the end", 1 << 30, false},
        {"a hand-over after every file", 1, false},
        {"every file, with an edit meanwhile", 1, true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // The position in the vector gives each case its own device folder, `rebuild-0` to
        // `rebuild-2`, so every case starts without a store and has to build one from the same
        // library.
        const QString device = base + "/rebuild-" + QString::number(&each - cases.data());
        LibraryInstallation c(root, device, "devC");
        c.open();
        ASSERT_TRUE(c.manager()->freshBuild());
        // Must be set before `syncNow()`, since that run does the rebuild and reads its records
        // in.
        c.manager()->state().rebuildSaveInterval = each.saveInterval;
        bool edited = false;
        c.duplicates.hook = [&] {
            if (!each.editDuringApply || edited)
                return;
            edited = true;
            tavrel::foundation::qzRunOnMainSync(
                [&] { tavrel::model::TagSchema::qzInsert(c.moc(), "tc", QStringLiteral("made during the rebuild")); });
        };
        ASSERT_TRUE(c.syncNow());
        c.duplicates.hook = nullptr;
        c.save();
        EXPECT_EQ(edited, each.editDuringApply);

        // Used right after the rebuild and again after reopening. A failed `ASSERT` inside the
        // lambda leaves only the lambda, so the rest of the case still runs.
        const auto check = [&](LibraryInstallation &i) {
            for (int d = 0; d < 12; ++d) {
                const auto *doc = tavrel::model::DocumentSchema::qzGetRecord(i.moc(), QStringLiteral("d%1").arg(d));
                ASSERT_TRUE(doc) << d;
                // Integer division gives the file that created the record: d7 comes from file 2.
                // For the notes, d0 to d2 were changed one file later than their number, so d2
                // reads "changed in file 3"; the others have none.
                EXPECT_EQ(doc->title(), QStringLiteral("file %1").arg(d / 3)) << d;
                EXPECT_EQ(doc->notes(), d < 3 ? QStringLiteral("changed in file %1").arg(d + 1) : QString()) << d;
            }
            // Guards against records inserted twice when a later part meets a record that an
            // earlier part has already stored.
            EXPECT_EQ(i.moc()->qzCount(tavrel::model::DocumentSchema::staticEntityName()), 12);
            EXPECT_TRUE(tavrel::model::TagSchema::qzGetRecord(i.moc(), "t0"));
        };
        check(c);
        std::map<QString, QStringList> sent = linesSince(c, 0);
        // Unlike the first test, records left without keys stay in the map. A line carrying
        // nothing but bookkeeping therefore still fails the comparison with the empty map.
        for (auto &[uid, keys] : sent)
            keys.removeIf([](const QString &key) { return key == "dateUpdated" || key == "hide"; });
        if (each.editDuringApply)
            EXPECT_EQ(sent, (std::map<QString, QStringList>{{"tc", {"created", "title"}}}));
        else
            EXPECT_EQ(sent, (std::map<QString, QStringList>{}));
        const auto status = readSyncStatus(c.manager()->config().statusFilePath);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->initialSyncComplete.value_or(false));
        // Claiming b's latest index is only right once every part has been stored, as files up to
        // that index will not be read again.
        EXPECT_EQ(status->remoteClientIndex.value(b.clientId(), 0), localIndex(b));

        // Opened again, the store is kept and holds every record.
        c.close();
        c.open();
        EXPECT_FALSE(c.manager()->freshBuild());
        check(c);
    }
}

// Covers the whole cycle: the library closes, its device folder is renamed, it is reopened after a
// pause, and the next opening rebuilds from the transaction files and clears the renamed folder.
TEST_F(OperationTest, FullRebuildMovesTheDeviceFolderAsideAndReopens)
{
    a.open();
    ASSERT_TRUE(a.syncNow());
    tavrel::model::TagSchema::qzInsert(a.moc(), "t1", QStringLiteral("kept"));
    ASSERT_TRUE(a.save());
    // Both names are read now because closing drops `a.library`, and they are needed afterwards to
    // find the renamed folder.
    const QString deviceFolder = QFileInfo(a.manager()->localDatabasePath()).absolutePath();
    const QString databaseName = QFileInfo(a.manager()->localDatabasePath()).fileName();

    std::optional<QUrl> reopened;
    // The reopen callback only records the URL, which leaves the test free to inspect the folders
    // before it opens the library itself.
    auto triggers = std::make_unique<LibrarySyncTriggers>(
        *a.library, LibrarySyncTriggers::Reopen{a.dataFolder, [&](const QUrl &url) { reopened = url; }}, &a.defaults);
    a.library->ready = true;
    // Closing destroys the triggers object while its own `doSyncFull()` is still running. The
    // method must therefore not use its members once it has asked the library to close, and `raw`
    // dangles after the call.
    a.library->onClose = [&] { triggers.reset(); a.close(); };
    LibrarySyncTriggers *raw = triggers.get();
    // The document object outlives its own close call.
    const std::shared_ptr<synctest::FakeLibrary> closing = a.library;
    raw->doSyncFull();
    EXPECT_EQ(closing->closeCalls, 1);
    EXPECT_FALSE(a.library);
    EXPECT_FALSE(reopened) << "reopened only after a pause";
    ASSERT_TRUE(testsupport::spinUntil([&] { return reopened.has_value(); }, 3000));
    EXPECT_EQ(*reopened, QUrl::fromLocalFile(root));
    EXPECT_FALSE(QFileInfo::exists(deviceFolder));
    const QStringList aside =
        QFileInfo(deviceFolder).dir().entryList({QFileInfo(deviceFolder).fileName() + ".replaced-*"}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    // The old database must still be inside the renamed folder: at this stage the store is set
    // aside, not deleted.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(deviceFolder).dir().filePath(aside.first()) + "/" + databaseName));

    // Opened again, the library is built from the transaction files, and
    // the old store is removed once the new one is open.
    a.open();
    EXPECT_TRUE(a.manager()->freshBuild());
    EXPECT_EQ(QFileInfo(deviceFolder).dir().entryList({QFileInfo(deviceFolder).fileName() + ".replaced-*"}, QDir::Dirs),
              QStringList());
    ASSERT_TRUE(a.syncNow());
    EXPECT_TRUE(tavrel::model::TagSchema::qzGetRecord(a.moc(), "t1"));
}

// The folder to move is derived from the workspace id in the info file, so an id that is not a
// plain name must not lead to any other folder. Whether or not the move succeeds, the library is
// opened exactly once.
TEST_F(OperationTest, ForcedOpenTouchesOnlyTheDeviceFolderOfThatLibrary)
{
    struct Row
    {
        const char *name;
        QString infoFile; // empty: none
        QString expectedError;
        bool moved;
    };
    const auto infoNaming = [](const QString &workspaceId) {
        return QStringLiteral(R"({"apiVersion":5,"createDate":1767225600,"workspaceId":"%1","workspaceType":"tavrel2"})")
            .arg(workspaceId);
    };
    const Row rows[] = {
        {"own workspace", infoNaming("ws1"), "", true},
        {"no info file", "", "Could not read info file from ", false},
        {"workspace id leaving the data folder", infoNaming("../../victim"),
         "Error removing database: ", false},
        {"workspace id naming a subfolder", infoNaming("a/b"), "Error removing database: ",
         false},
        {"workspace id of dots", infoNaming(".."), "Error removing database: ", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = testsupport::freshDir("forcedopen");
        const QString library = dir + "/lib";
        QDir().mkpath(library);
        if (!row.infoFile.isEmpty()) {
            QFile info(library + "/info.json");
            ASSERT_TRUE(info.open(QIODevice::WriteOnly));
            info.write(row.infoFile.toUtf8());
        }
        const QUrl url = QUrl::fromLocalFile(library);
        const QString data = dir + "/app/data";
        // Computed from "ws1" in every row, also where the info file names something else or is
        // absent. In those rows this folder must stay where it is.
        const QString own = data + "/" + tavrel::storage::qzLocationHash("ws1", url);
        QDir().mkpath(own);
        // Real targets for the odd ids: from the data folder, `../../victim` leads to this folder
        // and `a/b` leads into `a`. They have to exist, or the checks that they survive would
        // prove nothing.
        QDir().mkpath(dir + "/victim");
        QDir().mkpath(data + "/a");
        const QStringList before = QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        int opens = 0;
        // Earlier rows expect the same message, so the count before the call is kept and exactly
        // one more is required afterwards.
        const int errors = row.expectedError.isEmpty() ? 0 : log.after(row.expectedError).size();
        openTavrelLibrary(url, true, data, [&](const QUrl &opened) {
            ++opens;
            EXPECT_EQ(opened, url);
        });
        EXPECT_EQ(opens, 1) << "the library is opened in every case";
        EXPECT_TRUE(QFileInfo::exists(dir + "/victim"));
        EXPECT_TRUE(QFileInfo::exists(data + "/a"));
        EXPECT_EQ(!QFileInfo::exists(own), row.moved);
        if (row.moved) {
            EXPECT_EQ(QDir(data).entryList({QFileInfo(own).fileName() + ".replaced-*"}, QDir::Dirs).size(), 1);
        } else {
            // Comparing the full listing catches a folder that was renamed, removed or added
            // anywhere directly under the data folder.
            EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
        }
        if (!row.expectedError.isEmpty()) {
            EXPECT_EQ(log.after(row.expectedError).size(), errors + 1);
        }
    }
}
