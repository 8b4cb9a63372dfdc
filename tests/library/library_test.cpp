#include "support/libraryfixture.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "library/librarysession.h"
#include "foundation/qzid.h"
#include "model/records/baseschema.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentvalues.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "storage/assetinfo.h"
#include "storage/libraryverification.h"
#include "storage/qzfileio.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"
#include "storage/transactionfile.h"
#include "storage/syncinfofile.h"
#include "sync/librarysynctriggers.h"
#include "sync/qzsyncmanager.h"

#include <QDir>
#include <QDirIterator>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>
#include <future>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace librarytest;
using tavrel::library::DocumentReadError;
using tavrel::library::KVTavrelLibrary;
using tavrel::library::LoadingStatus;

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using testsupport::fileBytes;

namespace {

QStringList titles(KVTavrelLibrary &library)
{
    QStringList out;
    for (tavrel::model::DocumentSchema *doc :
         library.moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateNotDeleted()))
        out << doc->title();
    out.sort();
    return out;
}

LibrarySpec sealedSpec(const QString &password)
{
    LibrarySpec spec;
    spec.password = password;
    return spec;
}

QString storePath(KVTavrelLibrary &library)
{
    return library.sync()->localDatabasePath();
}

} // namespace

// ---------------------------------------------------------------- reading

struct ReadCase
{
    const char *name;
    LibrarySpec spec;
    std::optional<DocumentReadError> error;
};

class LibraryRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(LibraryRead, ChecksTheInfoFile)
{
    Device device(QStringLiteral("read"));
    const QString root = makeLibraryFolder(QStringLiteral("read-lib"), GetParam().spec);
    OpenedLibrary opened = openLibrary(device, root);
    if (!GetParam().error) {
        ASSERT_FALSE(opened.readError);
        EXPECT_TRUE(opened.library->isReady());
        opened.library->close();
        return;
    }
    ASSERT_TRUE(opened.readError);
    EXPECT_TRUE(opened.readError->isReadError(*GetParam().error)) << opened.readError->description().toStdString();
    // Nothing was set up below the device's data folder.
    EXPECT_TRUE(QDir(device.dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryRead,
    ::testing::Values(ReadCase{"version5", {}, std::nullopt},
                      ReadCase{"version6", {std::nullopt, std::nullopt, 6, QStringLiteral("tavrel2")},
                               DocumentReadError::newerVersionRequired},
                      ReadCase{"otherType", {std::nullopt, std::nullopt, 5, QStringLiteral("tavrel")},
                               DocumentReadError::invalidFormat},
                      ReadCase{"emptyWorkspace", {std::nullopt, QString(), 5, QStringLiteral("tavrel2")},
                               DocumentReadError::invalidFormat},
                      // The workspace id names folders that are later moved
                      // aside or removed: a path in it must never be accepted.
                      ReadCase{"workspaceIsPath", {std::nullopt, QStringLiteral("../../../victim"), 5,
                                                   QStringLiteral("tavrel2")},
                               DocumentReadError::invalidFormat},
                      ReadCase{"workspaceNotUid", {std::nullopt, QStringLiteral("ws1"), 5, QStringLiteral("tavrel2")},
                               DocumentReadError::invalidFormat}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LibraryRead, OlderFormatAsksToMigrateAndRefuses)
{
    Device device(QStringLiteral("old"));
    const QString root = makeLibraryFolder(QStringLiteral("old-lib"));
    QFile old(root + QStringLiteral("/Database.sqlite"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    OpenedLibrary opened = openLibrary(device, root);
    ASSERT_TRUE(opened.readError);
    EXPECT_TRUE(opened.readError->isReadError(DocumentReadError::shouldNotOpen));
    EXPECT_EQ(device.migrationAsked.size(), 1);

    // A folder of that name is no old library.
    QFile::remove(root + QStringLiteral("/Database.sqlite"));
    QDir(root).mkdir(QStringLiteral("Database.sqlite"));
    OpenedLibrary again = openLibrary(device, root);
    EXPECT_FALSE(again.readError);
    EXPECT_TRUE(again.library->isReady());
    // Dropped without an explicit close: it closes itself and goes.
    std::weak_ptr<KVTavrelLibrary> weak = again.library;
    again.library.reset();
    EXPECT_TRUE(testsupport::spinUntil([&] { return weak.expired(); }));
}

// ---------------------------------------------------------------- loading

using LibraryLoadPlain = FreshLibraryTest;

TEST_F(LibraryLoadPlain, PassesEveryPhaseAndBecomesCurrent)
{
    EXPECT_EQ(*opened.phases, (QStringList{LoadingStatus::phaseSync, LoadingStatus::phaseDatabase,
                                          LoadingStatus::phaseModules, LoadingStatus::phaseLoading}));
    EXPECT_EQ(opened.window->finishLoadingCalls, 1);
    EXPECT_EQ(opened.window->prompts, 0);
    EXPECT_EQ(KVTavrelLibrary::currentLibrary(), opened.library);
    EXPECT_EQ(opened.library->uid().size(), 20);
    EXPECT_EQ(opened.library->displayName(), QFileInfo(root).fileName());

    opened.library->close();
    EXPECT_EQ(KVTavrelLibrary::currentLibrary(), nullptr);
    EXPECT_TRUE(opened.library->isClosed());
    // Nothing keeps a closed library alive.
    std::weak_ptr<KVTavrelLibrary> weak = opened.library;
    opened.library.reset();
    EXPECT_TRUE(testsupport::spinUntil([&] { return weak.expired(); }));
}

TEST(LibraryLoad, BusyDocumentsAreReleasedAfterTheFirstSync)
{
    Device device(QStringLiteral("busy"));
    const QString root = makeLibraryFolder(QStringLiteral("busy-lib"));
    {
        OpenedLibrary first = openLibrary(device, root);
        ASSERT_TRUE(first.library->isReady());
        addDocument(*first.library, QStringLiteral("live"));
        const QString busyUid = addDocument(*first.library, QStringLiteral("interrupted"));
        tavrel::model::DocumentSchema::qzGetRecord(first.library->moc().get(), busyUid)->setBusy(true);
        first.library->moc()->qzSaveAndHandleError();
        first.library->close();
    }
    OpenedLibrary second = openLibrary(device, root);
    ASSERT_TRUE(second.library->isReady());
    EXPECT_EQ(second.library->moc()->qzCount(QStringLiteral("DocumentSchema"),
                                             tavrel::model::Predicate::format(QStringLiteral("busy == TRUE"))),
              0);
    EXPECT_EQ(second.library->count(), 2);
    second.library->close();
}

// An opening whose first run finds nothing new, and its close, leave the
// status file as it is: writing it waits for the disk, and the next opening
// reads the same. A run that brings something, or an edit of this
// installation's, still writes it.
TEST(LibraryLoad, StatusIsWrittenOnlyWhenItChanged)
{
    const QDateTime planted(QDate(2001, 1, 1), QTime(12, 0), Qt::UTC);
    const struct
    {
        const char *name;
        // Before the opening, with the other installation's device.
        std::function<void(Device &, const QString &)> before;
        // With the library open and ready.
        std::function<void(KVTavrelLibrary &)> meanwhile;
        bool writtenByReady;
        bool writtenByClose;
    } rows[] = {
        {"nothing new", {}, {}, false, false},
        {"a file of another installation",
         [](Device &other, const QString &root) {
             OpenedLibrary b = openLibrary(other, root);
             ASSERT_TRUE(b.library->isReady());
             addDocument(*b.library, QStringLiteral("from b"));
             b.library->close();
         },
         {}, true, true},
        {"an edit of its own", {},
         [](KVTavrelLibrary &library) { addDocument(library, QStringLiteral("own")); }, false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("status-") + QString::fromLatin1(row.name).replace(u' ', u'-');
        Device device(name + QStringLiteral("-a"));
        Device other(name + QStringLiteral("-b"));
        const QString root = makeLibraryFolder(name);
        QString statusPath;
        {
            OpenedLibrary first = openLibrary(device, root);
            ASSERT_TRUE(first.library->isReady());
            addDocument(*first.library, QStringLiteral("first"));
            statusPath = first.library->sync()->config().statusFilePath;
            first.library->close();
        }
        if (row.before)
            row.before(other, root);
        const auto modified = [&] { return QFileInfo(statusPath).lastModified().toUTC(); };
        {
            QFile file(statusPath);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(planted, QFileDevice::FileModificationTime));
        }
        ASSERT_EQ(modified(), planted);
        OpenedLibrary again = openLibrary(device, root);
        ASSERT_TRUE(again.library->isReady());
        EXPECT_EQ(modified() != planted, row.writtenByReady) << "at ready";
        const std::int64_t localIndex = again.library->sync()->state().status.copy().localIndex;
        if (row.meanwhile) {
            row.meanwhile(*again.library);
            EXPECT_TRUE(testsupport::spinUntil([&] { return modified() != planted; })) << "after the edit";
        }
        again.library->close();
        EXPECT_EQ(modified() != planted, row.writtenByClose) << "at close";
        // What the next opening reads is the state the library closed with.
        const std::optional<tavrel::sync::SyncStatus> status = tavrel::sync::readSyncStatus(statusPath);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->remoteClientIndex.size(), row.before ? 1 : 0);
        EXPECT_EQ(status->localIndex, row.meanwhile ? localIndex + 1 : localIndex);
    }
}

// The last: a file where the device folder belongs, so that neither the
// store nor its rebuild can be made there.
enum class StoreDamage { missing, otherVersion, damaged, beyondRepair };

class LibraryStoreRebuild : public ::testing::TestWithParam<StoreDamage>
{
};

TEST_P(LibraryStoreRebuild, RebuildsTheLocalStoreFromTheTransactions)
{
    Device device(QStringLiteral("rebuild"));
    const QString root = makeLibraryFolder(QStringLiteral("rebuild-lib"));
    QString store;
    {
        OpenedLibrary first = openLibrary(device, root);
        ASSERT_TRUE(first.library->isReady());
        for (const char *title : {"a", "b", "c"})
            addDocument(*first.library, QString::fromLatin1(title));
        store = storePath(*first.library);
        first.library->close();
    }
    ASSERT_TRUE(QFile::exists(store));
    switch (GetParam()) {
    case StoreDamage::missing:
        ASSERT_TRUE(QFile::remove(store));
        break;
    case StoreDamage::otherVersion: {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(store.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE store_meta SET value='999' WHERE key='version'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    case StoreDamage::damaged: {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'x'));
        file.close();
        break;
    }
    case StoreDamage::beyondRepair: {
        const QString folder = QFileInfo(store).absolutePath();
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        break;
    }
    }
    OpenedLibrary second = openLibrary(device, root);
    ASSERT_FALSE(second.readError);
    if (GetParam() == StoreDamage::beyondRepair) {
        EXPECT_TRUE(second.library->isClosed());
        ASSERT_TRUE(second.loadError->has_value());
        EXPECT_TRUE((*second.loadError)->isReadError(DocumentReadError::internalDatabaseNoRepair))
            << (*second.loadError)->description().toStdString();
        return;
    }
    ASSERT_TRUE(second.library->isReady());
    EXPECT_EQ(titles(*second.library), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(second.library->count(), 3);
    second.library->close();
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryStoreRebuild,
                         ::testing::Values(StoreDamage::missing, StoreDamage::otherVersion, StoreDamage::damaged,
                                           StoreDamage::beyondRepair));

namespace {

using librarytest::transactionFileCount;

// Two devices that share one new library folder.
struct SharedLibrary
{
    explicit SharedLibrary(const QString &name, const LibrarySpec &spec = {})
        : deviceA(name + QLatin1Char('A')), deviceB(name + QLatin1Char('B')),
          root(makeLibraryFolder(name + QStringLiteral("-lib"), spec))
    {
        // One person at both devices.
        deviceA.alerts = alerts;
        deviceB.alerts = alerts;
    }
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    Device deviceA;
    Device deviceB;
    QString root;
};

} // namespace

TEST(LibraryLoad, OverlayCountsTheTransactionFilesOfOtherInstallations)
{
    SharedLibrary shared(QStringLiteral("count"));
    Device &deviceA = shared.deviceA;
    Device &deviceB = shared.deviceB;
    const QString &root = shared.root;
    {
        OpenedLibrary a = openLibrary(deviceA, root);
        ASSERT_TRUE(a.library->isReady());
        for (const char *title : {"one", "two", "three"})
            addDocument(*a.library, QString::fromLatin1(title));
        a.library->close();
    }
    const int files = transactionFileCount(root);
    ASSERT_GE(files, 3);

    auto shown = std::make_shared<QList<int>>();
    OpenedLibrary b = openLibrary(deviceB, root);
    ASSERT_TRUE(b.library->isReady());
    KVTavrelLibrary *seen = b.library.get();
    // Every file A wrote, counted by the first run.
    EXPECT_EQ(seen->loadingStatus().transactionCount(), files);
    QObject::connect(&seen->loadingStatus(), &LoadingStatus::transactionCountChanged,
                     [shown](int count) { shown->append(count); });
    // A run that finds nothing new leaves the count as it was.
    QSignalSpy completed(seen->sync(), &tavrel::sync::QzSyncManager::syncCompleted);
    seen->sync()->triggerSyncExecute(QStringLiteral("Test"));
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_EQ(seen->loadingStatus().transactionCount(), files);

    // One more file of A: one more in the count, and the run that applied it
    // says how many changes it applied.
    OpenedLibrary a = openLibrary(deviceA, root);
    ASSERT_TRUE(a.library->isReady());
    const int before = transactionFileCount(root);
    addDocument(*a.library, QStringLiteral("four"));
    const int added = transactionFileCount(root) - before;
    ASSERT_GE(added, 1);
    completed.clear();
    EXPECT_TRUE(syncUntil(*seen, [&] { return titles(*seen).size() == 4; }));
    EXPECT_TRUE(testsupport::spinUntil([&] { return seen->loadingStatus().transactionCount() >= files + added; }));
    int applied = 0;
    for (const QList<QVariant> &run : completed)
        applied = std::max(applied, run.value(0).toInt());
    EXPECT_GE(applied, 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !shown->isEmpty() && shown->last() == files + added; }));
    a.library->close();
    b.library->close();
}

// ---------------------------------------------------------------- unlocking

struct UnlockCase
{
    const char *name;
    QStringList passwords;
    bool opens;
    int attempts;
};

class LibraryUnlock : public ::testing::TestWithParam<UnlockCase>
{
};

TEST_P(LibraryUnlock, PromptsUntilRightOrCancelled)
{
    LogScope log;
    Device device(QStringLiteral("sealed"));
    const QString root = makeLibraryFolder(QStringLiteral("sealed-lib"), sealedSpec(QStringLiteral("correct horse")));
    OpenedLibrary opened = openLibrary(device, root, GetParam().passwords);
    ASSERT_FALSE(opened.readError);
    EXPECT_EQ(opened.window->prompts, 1);
    EXPECT_EQ(opened.window->attempts, GetParam().attempts);
    if (GetParam().opens) {
        ASSERT_TRUE(opened.library->isReady());
        EXPECT_FALSE(opened.library->pendingEncryption());
        const QString uid = addDocument(*opened.library, QStringLiteral("sealed doc"));
        EXPECT_FALSE(uid.isEmpty());
        opened.library->close();
    } else {
        EXPECT_TRUE(opened.library->isClosed());
        EXPECT_FALSE(opened.library->isReady());
        EXPECT_FALSE(opened.library->moc());
        EXPECT_TRUE(log.log->contains(QStringLiteral("Library unlock cancelled by user")));
    }
    for (const QString &password : GetParam().passwords)
        EXPECT_FALSE(log.log->contains(password)) << "password logged";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryUnlock,
    ::testing::Values(UnlockCase{"right", {QStringLiteral("correct horse")}, true, 1},
                      UnlockCase{"wrongThenRight", {QStringLiteral("wrong one"), QStringLiteral("correct horse")},
                                 true, 2},
                      UnlockCase{"wrongThenCancel", {QStringLiteral("wrong one"), QStringLiteral("still wrong")}, false,
                                 2},
                      UnlockCase{"cancel", {}, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LibraryUnlock, PasswordBufferIsWipedOnSubmit)
{
    QString password = QStringLiteral("secret");
    tavrel::library::UnlockSession session({}, tavrel::storage::SyncEncryptionInfo{});
    session.submit(password);
    EXPECT_TRUE(password.isEmpty());
    QString empty;
    session.submit(empty);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !session.isUnlocking(); }));
}

TEST(LibraryUnlock, StrippedEncryptionBlockIsRefused)
{
    Device device(QStringLiteral("strip"));
    const QString root = makeLibraryFolder(QStringLiteral("strip-lib"), sealedSpec(QStringLiteral("pw")));
    {
        OpenedLibrary opened = openLibrary(device, root, {QStringLiteral("pw")});
        ASSERT_TRUE(opened.library->isReady());
        opened.library->close();
    }
    for (const QString &name : {QStringLiteral("info.json"), QStringLiteral(".info.json")}) {
        QFile file(root + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        info.remove(QStringLiteral("encryption"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(info).toJson());
    }
    OpenedLibrary again = openLibrary(device, root);
    ASSERT_TRUE(again.readError);
    EXPECT_EQ(again.readError->code(), int(tavrel::storage::QzStorageError::encryptionRemoved));
}

// ---------------------------------------------------------------- syncing

TEST(LibrarySync, SecondInstallationSeesChangesBothWays)
{
    Device deviceA(QStringLiteral("devA"));
    Device deviceB(QStringLiteral("devB"));
    const QString root = makeLibraryFolder(QStringLiteral("shared-lib"));
    OpenedLibrary a = openLibrary(deviceA, root);
    ASSERT_TRUE(a.library->isReady());
    addDocument(*a.library, QStringLiteral("from A"));
    a.library->close();

    OpenedLibrary b = openLibrary(deviceB, root);
    ASSERT_TRUE(b.library->isReady());
    EXPECT_EQ(titles(*b.library), QStringList{"from A"});
    addDocument(*b.library, QStringLiteral("from B"));

    OpenedLibrary a2 = openLibrary(deviceA, root);
    ASSERT_TRUE(a2.library->isReady());
    EXPECT_EQ(titles(*a2.library), (QStringList{"from A", "from B"}));
    addDocument(*a2.library, QStringLiteral("again A"));
    EXPECT_TRUE(syncUntil(*b.library, [&] { return titles(*b.library).size() == 3; }));
    EXPECT_EQ(titles(*b.library), (QStringList{"again A", "from A", "from B"}));
    a2.library->close();
    b.library->close();
}

TEST(LibrarySync, PermanentlyDeletedDocumentStaysGoneWhateverLinesFollowIt)
{
    SharedLibrary shared(QStringLiteral("purge"));
    const auto &presenter = shared.alerts;
    Device deviceC(QStringLiteral("purgeC"));
    const QString &root = shared.root;
    OpenedLibrary a = openLibrary(shared.deviceA, root);
    ASSERT_TRUE(a.library->isReady());
    const QString gone = addDocument(*a.library, QStringLiteral("gone"));
    tavrel::model::DocumentSchema::qzGetRecord(a.library->moc().get(), gone)->setArchived(true);
    a.library->moc()->qzSaveAndHandleError();
    a.library->sync()->waitForWrites();
    addDocument(*a.library, QStringLiteral("kept"));

    OpenedLibrary b = openLibrary(shared.deviceB, root);
    ASSERT_TRUE(b.library->isReady());
    const auto recordIn = [&](KVTavrelLibrary &library) {
        return tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(library.moc().get(), gone);
    };
    ASSERT_TRUE(recordIn(*b.library));
    // B edits the document before it learns that A removed it.
    static_cast<tavrel::model::DocumentSchema *>(recordIn(*b.library))->setTitle(QStringLiteral("edited on B"));
    b.library->moc()->qzSaveAndHandleError();
    b.library->sync()->waitForWrites();

    presenter->queueAnswer(true);
    ASSERT_EQ(a.library->doTrashDeletePermanentlyAll(), 1);
    a.library->sync()->waitForWrites();
    EXPECT_FALSE(recordIn(*a.library));

    // A reads B's edit after its removal, B reads the removal after its edit.
    const QString clientB = b.library->sync()->config().localClientId;
    const std::int64_t filesB = b.library->sync()->state().status.copy().localIndex;
    EXPECT_TRUE(syncUntil(*a.library, [&] {
        return a.library->sync()->state().status.copy().remoteClientIndex.value(clientB) >= filesB;
    }));
    EXPECT_FALSE(recordIn(*a.library)) << "a later line made the removed document again";
    EXPECT_TRUE(syncUntil(*b.library, [&] { return !recordIn(*b.library); }));
    EXPECT_EQ(titles(*b.library), QStringList{"kept"});

    // An installation that builds its store from every file ends the same.
    OpenedLibrary c = openLibrary(deviceC, root);
    ASSERT_TRUE(c.library->isReady());
    EXPECT_FALSE(recordIn(*c.library));
    EXPECT_EQ(titles(*c.library), QStringList{"kept"});
    EXPECT_EQ(c.library->moc()->qzCount(QStringLiteral("DocumentSchema")), 1);
    a.library->close();
    b.library->close();
    c.library->close();
}

TEST(LibraryAlerts, ALibraryAsksThroughThePresenterItWasHanded)
{
    Device device(QStringLiteral("handed-alerts"));
    const auto unhanded = device.scriptedAlerts;
    const auto handed = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    device.alerts = handed;
    OpenedLibrary opened = openLibrary(device, makeLibraryFolder(QStringLiteral("handed-alerts-lib")));
    ASSERT_TRUE(opened.library->isReady());
    const QString uid = addDocument(*opened.library, QStringLiteral("old"));
    tavrel::model::DocumentSchema::qzGetRecord(opened.library->moc().get(), uid)->setArchived(true);

    handed->queueAnswer(true);
    EXPECT_EQ(opened.library->doTrashDeletePermanentlyAll(), 1);
    ASSERT_EQ(handed->records().size(), 1u);
    EXPECT_EQ(handed->records().front().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::confirm);
    EXPECT_TRUE(unhanded->records().empty());
}

TEST(LibrarySync, EmptyingTheTrashRemovesTheDocumentsEverywhere)
{
    Device deviceA(QStringLiteral("trashA"));
    Device deviceB(QStringLiteral("trashB"));
    auto presenter = deviceA.scriptedAlerts;
    const QString root = makeLibraryFolder(QStringLiteral("trash-lib"));
    OpenedLibrary a = openLibrary(deviceA, root);
    ASSERT_TRUE(a.library->isReady());
    for (const char *title : {"t1", "t2", "t3"}) {
        const QString uid = addDocument(*a.library, QString::fromLatin1(title));
        tavrel::model::DocumentSchema::qzGetRecord(a.library->moc().get(), uid)->setArchived(true);
    }
    addDocument(*a.library, QStringLiteral("live1"));
    addDocument(*a.library, QStringLiteral("live2"));
    a.library->moc()->qzSaveAndHandleError();
    a.library->sync()->waitForWrites();

    OpenedLibrary b = openLibrary(deviceB, root);
    ASSERT_TRUE(b.library->isReady());
    ASSERT_EQ(titles(*b.library).size(), 5);

    presenter->queueAnswer(false);
    EXPECT_EQ(a.library->doTrashDeletePermanentlyAll(), 0);
    presenter->queueAnswer(true);
    EXPECT_EQ(a.library->doTrashDeletePermanentlyAll(), 3);
    EXPECT_EQ(a.library->moc()->qzCount(QStringLiteral("DocumentSchema")), 2);

    EXPECT_TRUE(syncUntil(*b.library, [&] { return titles(*b.library).size() == 2; }));
    EXPECT_EQ(titles(*b.library), (QStringList{"live1", "live2"}));
    // Removed from B's store too, not kept there as deleted.
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return b.library->moc()->qzCount(QStringLiteral("DocumentSchema")) == 2; }));
    a.library->close();
    b.library->close();
}

// What the shared folder says of a removal, plain or sealed: an emptied trash
// and a document deleted for good out of the trash each write only the keys
// of the transaction format. The emptied trash's line is the bare removal,
// which the other installation takes as one (the record leaves its store);
// the deletion for good keeps the archive flag beside "_deleted" and stays
// a deletion there.
TEST(LibrarySync, RemovalsWriteOnlyTheFormatsKeys)
{
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "sealed" : "plain");
        const QString name = sealed ? QStringLiteral("removal-keys-sealed") : QStringLiteral("removal-keys");
        LibrarySpec spec;
        if (sealed)
            spec.password = QStringLiteral("correct horse battery");
        SharedLibrary shared(name, spec);
        const QStringList passwords = sealed ? QStringList{*spec.password} : QStringList{};
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        auto *moc = a.library->moc().get();
        const QString emptied = addDocument(*a.library, QStringLiteral("emptied"));
        tavrel::model::DocumentSchema::qzGetRecord(moc, emptied)->setArchived(true);
        const QString deletedForGood = addDocument(*a.library, QStringLiteral("deleted for good"));
        tavrel::model::DocumentSchema::qzGetRecord(moc, deletedForGood)->setArchived(true);
        moc->qzSaveAndHandleError();
        a.library->sync()->waitForWrites();
        OpenedLibrary b = openLibrary(shared.deviceB, shared.root, passwords);
        ASSERT_TRUE(b.library && b.library->isReady());

        // Out of the trash: the one deleted for good first, the rest emptied.
        tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(moc, deletedForGood)->setQzIsDeleted(true);
        moc->qzSaveAndHandleError();
        shared.alerts->queueAnswer(true);
        ASSERT_EQ(a.library->doTrashDeletePermanentlyAll(), 1);
        a.library->sync()->waitForWrites();

        const auto storage = a.library->storage();
        ASSERT_TRUE(storage);
        std::map<QString, QJsonObject> deletionOf; // uid → its line carrying "_deleted" true
        for (const QString &client : storage->qzStorageClientIdList()) {
            const std::optional<qint64> last = storage->lastNumberedIndex(QStringLiteral("transactions"), client);
            for (qint64 index = 0; last && index <= *last; ++index) {
                const auto file = storage->readTransactionFile(client, index);
                ASSERT_TRUE(file);
                for (const QJsonValue &value : tavrel::storage::parseTransactionFile(file->first, false).lines) {
                    const QJsonObject line = value.toObject();
                    for (auto it = line.begin(); it != line.end(); ++it)
                        EXPECT_TRUE(!it.key().startsWith(QLatin1Char('_'))
                                    || QStringList({"_deleted", "_id", "_type", "_v"}).contains(it.key()))
                            << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
                    if (line.value(QStringLiteral("_deleted")).toBool())
                        deletionOf[line.value(QStringLiteral("_id")).toString()] = line;
                }
            }
        }
        const struct
        {
            QString uid;
            QStringList keys;
            bool keptAsDeleted;
        } rows[] = {
            {emptied, {"_deleted", "_id", "_type", "_v"}, false},
            {deletedForGood, {"_deleted", "_id", "_type", "_v", "hide"}, true},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.uid.toStdString());
            ASSERT_TRUE(deletionOf.count(row.uid));
            EXPECT_EQ(deletionOf[row.uid].keys().join(u','), row.keys.join(u','));
            const auto held = [&] {
                return tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(b.library->moc().get(), row.uid) != nullptr;
            };
            EXPECT_TRUE(syncUntil(*b.library, [&] {
                auto *record = tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(b.library->moc().get(), row.uid);
                return row.keptAsDeleted ? record && record->qzIsDeleted() : !record;
            }));
            EXPECT_EQ(held(), row.keptAsDeleted);
        }
        a.library->close();
        b.library->close();
    }
}

// ---------------------------------------------------------------- saving

using LibrarySave = FreshLibraryTest;

TEST_F(LibrarySave, FailedCommitKeepsTheDocumentUnsaved)
{
    const auto presenter = alertPresenter;
    tavrel::model::qzNewDocument(opened.library->moc().get())->setTitle(QStringLiteral("pending"));

    opened.window->commitResult = false;
    EXPECT_FALSE(opened.library->saveDocument());
    EXPECT_TRUE(opened.library->hasUnsavedChanges());
    EXPECT_FALSE(opened.library->canClose());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !presenter->records().empty(); }));

    opened.window->commitResult = true;
    EXPECT_TRUE(opened.library->saveDocument());
    // The sync engine's version stamps follow the save once its file is stored.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !opened.library->hasUnsavedChanges(); }));
    opened.library->close();
}

TEST_F(LibrarySave, SavedDocumentHasNoUnsavedChangesWhileItsVersionsAreStamped)
{
    tavrel::model::qzNewDocument(opened.library->moc().get())->setTitle(QStringLiteral("saved"));
    ASSERT_TRUE(opened.library->hasUnsavedChanges());
    ASSERT_TRUE(opened.library->saveDocument());
    // The engine's version stamps wait in the context for their file.
    EXPECT_TRUE(opened.library->moc()->hasChanges());
    bool unsaved = opened.library->hasUnsavedChanges();
    EXPECT_TRUE(testsupport::spinUntil([&] {
        unsaved = unsaved || opened.library->hasUnsavedChanges();
        return !opened.library->moc()->hasChanges();
    }));
    EXPECT_FALSE(unsaved) << "the save was reported unsaved while the stamps were pending";

    // A user's edit counts again, also while stamps are pending.
    tavrel::model::qzNewDocument(opened.library->moc().get())->setTitle(QStringLiteral("second"));
    ASSERT_TRUE(opened.library->saveDocument());
    tavrel::model::DocumentSchema *edited =
        opened.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateNotDeleted()).value(0);
    ASSERT_TRUE(edited);
    edited->setTitle(QStringLiteral("edited"));
    EXPECT_TRUE(opened.library->hasUnsavedChanges());
    ASSERT_TRUE(opened.library->saveDocument());
    EXPECT_FALSE(opened.library->hasUnsavedChanges());
    opened.library->close();
}

TEST(LibraryReference, NumbersSkipNumbersTheLibraryHolds)
{
    Device device(QStringLiteral("ref"));
    device.renderer = [](const QString &, const QVariantMap &values) -> std::optional<QString> {
        return QStringLiteral("R-%1").arg(values.value(QStringLiteral("counter")).toLongLong());
    };
    const QString root = makeLibraryFolder(QStringLiteral("ref-lib"));
    OpenedLibrary opened = openLibrary(device, root);
    ASSERT_TRUE(opened.library->isReady());
    tavrel::model::SettingsSchema *settings = opened.library->settingsShare();
    ASSERT_TRUE(settings);
    settings->setSTemplateReference(QStringLiteral("counter"));
    settings->setSReferenceCounter(41);
    opened.library->moc()->qzSaveAndHandleError();

    EXPECT_EQ(opened.library->nextReferenceNumber(), QStringLiteral("R-41"));
    EXPECT_EQ(opened.library->nextReferenceNumber(), QStringLiteral("R-41"));
    opened.library->updateNextReferenceNumber();
    EXPECT_EQ(settings->sReferenceCounter(), 42);

    // Another installation numbered a document R-42 before its counter reached us.
    addDocument(*opened.library, QStringLiteral("elsewhere"), QStringLiteral("R-42"));
    EXPECT_EQ(opened.library->nextReferenceNumber(), QStringLiteral("R-43"));
    addDocument(*opened.library, QStringLiteral("mine"), opened.library->nextReferenceNumber());
    opened.library->updateNextReferenceNumber();
    EXPECT_EQ(settings->sReferenceCounter(), 44);
    // The sync engine's version stamps follow each save once its file is stored.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !opened.library->hasUnsavedChanges(); }));

    settings->setSTemplateReference(QString());
    EXPECT_EQ(opened.library->nextReferenceNumber(), QString());
    opened.library->close();
}

// ---------------------------------------------------------------- session

// What the libraries above this one read of the library through its
// session, as the library stands: open, closed, and gone while the session
// is still held (as by an import the close stopped waiting for). A link made
// from the document before it loaded finds the session it made later.
TEST(LibrarySessionViews, AnswerAsTheLibraryStandsOpenClosedAndGone)
{
    Device device(QStringLiteral("views"));
    const QString root = makeLibraryFolder(QStringLiteral("views-lib"));
    OpenedLibrary opened = openLibrary(device, root, {}, false);
    ASSERT_TRUE(opened.library);
    const tavrel::library::SessionLink link(opened.library);
    EXPECT_EQ(link.session(), nullptr) << "no session before the library loads";
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.library->isReady(); }, 20000));
    const std::shared_ptr<tavrel::library::LibrarySession> session = link.session();
    ASSERT_TRUE(session);
    EXPECT_EQ(session, opened.library->session());
    EXPECT_EQ(tavrel::library::SessionLink(session).library(), opened.library);

    struct Seen
    {
        bool ready, closing, closed, context, settings, uid, owner, linked;
    };
    const auto seen = [&] {
        return Seen{session->isReady(),          session->isClosing(),
                    session->isClosed(),         session->storeContext() != nullptr,
                    session->settingsLocal() != nullptr, !session->uid().isEmpty(),
                    session->owner() != nullptr, link.session() == session};
    };
    const struct
    {
        const char *stage;
        std::function<void()> step;
        Seen expected;
    } rows[] = {
        {"open", [] {}, {true, false, false, true, true, true, true, true}},
        // Ready stays what the library reached.
        {"closed", [&] { opened.library->close(); }, {true, true, true, false, false, true, true, true}},
        {"gone",
         [&] {
             const std::weak_ptr<KVTavrelLibrary> held = opened.library;
             opened = OpenedLibrary();
             ASSERT_TRUE(testsupport::spinUntil([&] { return held.expired(); }));
         },
         {false, true, true, false, false, false, false, false}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stage);
        row.step();
        const Seen now = seen();
        EXPECT_EQ(now.ready, row.expected.ready);
        EXPECT_EQ(now.closing, row.expected.closing);
        EXPECT_EQ(now.closed, row.expected.closed);
        EXPECT_EQ(now.context, row.expected.context);
        EXPECT_EQ(now.settings, row.expected.settings);
        EXPECT_EQ(now.uid, row.expected.uid);
        EXPECT_EQ(now.owner, row.expected.owner);
        EXPECT_EQ(now.linked, row.expected.linked);
    }
    EXPECT_FALSE(session->saveDocument()) << "nothing is saved into a library that is gone";
}

// ---------------------------------------------------------------- closing

TEST(LibraryClose, RefusesWhileImportingThenClosesInOrderWithinTheDeadline)
{
    Device device(QStringLiteral("close"));
    auto presenter = device.scriptedAlerts;
    FakeModules *modules = nullptr;
    device.importDeadline = std::chrono::milliseconds(300);
    device.makeModules = [&modules](KVTavrelLibrary &) {
        auto made = std::make_unique<FakeModules>();
        modules = made.get();
        return made;
    };
    const QString root = makeLibraryFolder(QStringLiteral("close-lib"));
    OpenedLibrary opened = openLibrary(device, root);
    ASSERT_TRUE(opened.library->isReady());
    ASSERT_TRUE(modules);
    // Keeps running even when cancelled, like an import stuck in a slow read.
    modules->addHeldImport(false);
    EXPECT_FALSE(opened.library->windowShouldClose());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !presenter->records().empty(); }));

    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    const std::size_t saveObservers = center.observerCount(tavrel::foundation::qz_shouldSaveDocument);
    QElapsedTimer timer;
    timer.start();
    opened.library->close();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(opened.library->isClosed());
    EXPECT_EQ(opened.library->duplicatesCache().count(), 0);
    EXPECT_EQ(KVTavrelLibrary::currentLibrary(), nullptr);
    EXPECT_EQ(center.observerCount(tavrel::foundation::qz_shouldSaveDocument), saveObservers - 1);
    EXPECT_EQ(opened.library->modules(), nullptr);
    EXPECT_EQ(opened.window->closeWindowCalls, 1);
    // No action runs on a closed library.
    EXPECT_FALSE(opened.library->doNewEntry());
}

TEST(LibraryClose, LibraryWhoseLoadingFailedClosesAtOnce)
{
    LogScope log;
    Device device(QStringLiteral("nowin"));
    const QString root = makeLibraryFolder(QStringLiteral("nowin-lib"), sealedSpec(QStringLiteral("pw")));
    auto library = KVTavrelLibrary::create(device.environment());
    // A sealed library without a window controller cannot ask for its password.
    library->read(QUrl::fromLocalFile(root));
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->isClosed(); }));
    EXPECT_EQ(KVTavrelLibrary::currentLibrary(), nullptr);
    EXPECT_TRUE(log.log->contains(QStringLiteral(" no window controller for unlock")));
    EXPECT_TRUE(log.log->contains(QStringLiteral(" did close")));
}

TEST(LibraryClose, DeletedLibraryFolderClosesTheLibrary)
{
    Device device(QStringLiteral("gone"));
    const QString root = makeLibraryFolder(QStringLiteral("gone-lib"));
    OpenedLibrary opened = openLibrary(device, root);
    ASSERT_TRUE(opened.library->isReady());
    ASSERT_TRUE(QDir(root).removeRecursively());
    EXPECT_TRUE(testsupport::spinUntil([&] { return opened.library->isClosed(); }, 10000));
}

TEST(LibraryClose, FullRebuildReopensTheLocationOnceTheLibraryIsGone)
{
    Device device(QStringLiteral("full"));
    const QString root = makeLibraryFolder(QStringLiteral("full-lib"));
    tavrel::library::LibraryEnvironment env = device.environment();
    QList<QUrl> reopened;
    env.openLibrary = [&reopened](const QUrl &url) { reopened << url; };
    std::weak_ptr<KVTavrelLibrary> weak;
    {
        auto library = KVTavrelLibrary::create(env);
        auto window = std::make_shared<ScriptedWindow>();
        library->setWindowController(window);
        library->read(QUrl::fromLocalFile(root));
        ASSERT_TRUE(testsupport::spinUntil([&] { return library->isReady(); }));
        library->syncTriggers()->doSyncFull();
        EXPECT_TRUE(library->isClosed());
        weak = library;
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return reopened.size() == 1; }, 5000));
    ASSERT_EQ(reopened.size(), 1);
    EXPECT_EQ(reopened.first(), QUrl::fromLocalFile(root));
}

// Reopening a library that was closed in order sends nothing again: what its
// last session saved went out then, and nothing is left to send. The closed
// store keeps none of those change sets for sending either, also when the
// files of earlier saves were stored before a later save ended (so that the
// next opening need not read every one of them again).
TEST(LibrarySync, ReopeningSendsNothingAgain)
{
    const struct
    {
        const char *name;
        int documents;
        int perSave;
    } cases[] = {
        {"three saves", 3, 1},
        {"saves of many documents", 300, 30},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        Device device(QStringLiteral("again-") + QString::number(each.documents));
        const QString root = makeLibraryFolder(QStringLiteral("again-lib-") + QString::number(each.documents));
        auto filesIn = [&root] {
            QStringList files;
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
            return files;
        };
        {
            OpenedLibrary opened = openLibrary(device, root);
            ASSERT_TRUE(opened.library->isReady());
            // Saved in quick succession and closed at once, files still queued.
            tavrel::model::ManagedObjectContext *moc = opened.library->moc().get();
            for (int i = 0; i < each.documents; ++i) {
                tavrel::model::qzNewDocument(moc)->setTitle(QString::number(i));
                if ((i + 1) % each.perSave == 0)
                    moc->qzSaveAndHandleError();
            }
            opened.library->close();
        }
        QString store;
        QDirIterator stores(device.dataFolder, {QStringLiteral("database-*.sqlite")}, QDir::Files,
                            QDirIterator::Subdirectories);
        while (stores.hasNext())
            store = stores.next();
        ASSERT_FALSE(store.isEmpty());
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM journal", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 0) << "change sets left for sending";
        sqlite3_finalize(stmt);
        sqlite3_close(db);

        const QStringList before = filesIn();
        OpenedLibrary reopened = openLibrary(device, root);
        ASSERT_TRUE(reopened.library->isReady());
        EXPECT_EQ(titles(*reopened.library).size(), each.documents);
        reopened.library->close();
        EXPECT_EQ(filesIn(), before);
    }
}

// ---------------------------------------------------------------- assets after a crash

namespace {

// Stores bytes as a new asset of the library, off the main thread as imports do.
std::optional<QString> storeAsset(KVTavrelLibrary &library, const QByteArray &bytes, const QString &name)
{
    const auto assets = library.libraryAssets();
    return std::async(std::launch::async, [&] {
               return assets->qzAssetStoreInLibrary(bytes, name, QStringLiteral("application/pdf"), std::nullopt);
           }).get();
}

QString documentWithAsset(KVTavrelLibrary &library, const QString &title, const QString &assetUrl)
{
    tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(library.moc().get());
    doc->setTitle(title);
    doc->setAsset(assetUrl);
    library.moc()->qzSaveAndHandleError();
    library.sync()->waitForWrites();
    return doc->uid();
}

} // namespace

// The program ended after an asset and the transaction naming it were
// written, before the status file (which holds the asset counter) was: the
// status on disk is the one from before. The next start must give the next
// document a file of its own, plain and sealed.
class LibraryAssetsAfterACrash : public ::testing::TestWithParam<bool>
{
};

TEST_P(LibraryAssetsAfterACrash, NextAssetNeverTakesAStoredFile)
{
    const bool sealed = GetParam();
    const QString name = sealed ? QStringLiteral("crash-sealed") : QStringLiteral("crash-plain");
    Device device(name);
    const QString root = makeLibraryFolder(name + QStringLiteral("-lib"), sealed ? sealedSpec(QStringLiteral("pw")) : LibrarySpec{});
    const QStringList passwords = sealed ? QStringList{QStringLiteral("pw")} : QStringList{};
    QString statusPath;
    QByteArray statusBefore;
    QString firstUrl;
    {
        OpenedLibrary opened = openLibrary(device, root, passwords);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        statusPath = opened.library->sync()->config().statusFilePath;
        ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo::exists(statusPath); }));
        statusBefore = fileBytes(statusPath);
        const auto stored = storeAsset(*opened.library, "%PDF first document", QStringLiteral("first.pdf"));
        ASSERT_TRUE(stored);
        firstUrl = *stored;
        documentWithAsset(*opened.library, QStringLiteral("first"), firstUrl);
        opened.library->close();
    }
    ASSERT_FALSE(statusBefore.isEmpty());
    tavrel::storage::qzAtomicWriteFile(statusPath, statusBefore);

    OpenedLibrary reopened = openLibrary(device, root, passwords);
    ASSERT_TRUE(reopened.library && reopened.library->isReady());
    const auto second = storeAsset(*reopened.library, "%PDF second document", QStringLiteral("second.pdf"));
    ASSERT_TRUE(second);
    const auto firstInfo = tavrel::storage::assetInfoFromAssetUrl(firstUrl);
    const auto secondInfo = tavrel::storage::assetInfoFromAssetUrl(*second);
    ASSERT_EQ(secondInfo->clientId, firstInfo->clientId) << "the same installation stores again";
    EXPECT_GT(secondInfo->index, firstInfo->index);
    documentWithAsset(*reopened.library, QStringLiteral("second"), *second);
    // Both documents' files read back as they were stored, through a fresh cache.
    tavrel::storage::QzLibraryAssets reader(root);
    reader.setStorage(reopened.library->storage());
    EXPECT_EQ(reader.qzAssetDataForUrl(firstUrl), QByteArray("%PDF first document"));
    EXPECT_EQ(reader.qzAssetDataForUrl(*second), QByteArray("%PDF second document"));
    reopened.library->close();

    // And the library verifies.
    OpenedLibrary checked = openLibrary(device, root, passwords);
    ASSERT_TRUE(checked.library && checked.library->isReady());
    const auto result = verifyLibrary(*checked.library);
    EXPECT_TRUE(result.passed());
    EXPECT_TRUE(result.conflictingReferences.isEmpty());
    checked.library->close();
}

INSTANTIATE_TEST_SUITE_P(Access, LibraryAssetsAfterACrash, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "Sealed" : "Plain"); });

// ---------------------------------------------------------------- damaged transaction files

namespace {

// Where a client's transaction file lies (the first thousand of them).
QString transactionFilePath(const QString &root, const QString &client, std::int64_t index)
{
    return root + QStringLiteral("/transactions/") + client + QStringLiteral("/1/") + QString::number(index)
           + QStringLiteral(".dat");
}

// A sync client's damage that keeps the size: one bit of the last bytes,
// which a plain file holds in its body and a sealed one in its box.
bool flipByteNearTheEnd(const QString &path)
{
    QByteArray bytes = fileBytes(path);
    if (bytes.size() <= 40)
        return false;
    const qsizetype at = bytes.size() - 20;
    bytes[at] = char(bytes[at] ^ 0x01);
    tavrel::storage::qzAtomicWriteFile(path, bytes);
    return true;
}

// The plain bytes of a transaction file read by the format's own rules and
// no more: the header line's "c", "s", "t" and "v" present with their
// types, "did" and "p" texts when present, any other key passed over; the
// body of length "s" and digest "c"; every body line JSON. Empty when such
// a reader accepts the file, else what it refuses.
QString formatReaderRefusal(const QByteArray &plain, QJsonObject &header)
{
    qsizetype start = 0;
    while (start < plain.size() && plain[start] == '\n')
        ++start;
    const qsizetype end = plain.indexOf('\n', start);
    if (end < 0)
        return QStringLiteral("no line feed after the header");
    const QJsonDocument headerLine = QJsonDocument::fromJson(plain.mid(start, end - start));
    if (!headerLine.isObject())
        return QStringLiteral("the header is no JSON object");
    header = headerLine.object();
    if (!header.value(QLatin1String("c")).isString() || !header.value(QLatin1String("s")).isDouble()
        || !header.value(QLatin1String("t")).isDouble() || !header.value(QLatin1String("v")).isDouble())
        return QStringLiteral("the header lacks c, s, t or v of their types");
    for (const char *optional : {"did", "p"})
        if (header.contains(QLatin1String(optional)) && !header.value(QLatin1String(optional)).isString())
            return QStringLiteral("the header's %1 is no text").arg(QLatin1String(optional));
    const QByteArray body = plain.mid(end + 1);
    if (body.size() != header.value(QLatin1String("s")).toInteger())
        return QStringLiteral("the body's length is not s");
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (QString::fromLatin1(digest) != header.value(QLatin1String("c")).toString())
        return QStringLiteral("the body's digest is not c");
    for (const QByteArray &line : body.split('\n')) {
        QJsonParseError error{};
        if (!line.isEmpty() && (QJsonDocument::fromJson(line, &error).isNull() || error.error != QJsonParseError::NoError))
            return QStringLiteral("a line is no JSON: ") + QString::fromUtf8(line.left(80));
    }
    return {};
}

} // namespace

// A sync client changed bytes of one of A's transaction files. When the file
// keeps its size it is damaged, not on its way: B tells the user once which
// file of which installation and since when, instead of noting at
// information level that it is not complete. A plain file cut short is only
// waited for, as before. A sealed box tells nothing of its size: it counts as
// damaged once A has stored a later file that names other bytes for it, and
// is waited for while it is A's last.
struct DamagedFileCase
{
    const char *name;
    bool sealed;
    bool keepSize;
    bool lastFile;
    bool reported;
};

class LibrarySyncDamagedFile : public ::testing::TestWithParam<DamagedFileCase>
{
};

TEST_P(LibrarySyncDamagedFile, IsReportedOnTheReadingInstallationWhenWholeInSize)
{
    const DamagedFileCase &c = GetParam();
    SharedLibrary shared(QStringLiteral("damaged-") + QString::fromLatin1(c.name),
                         c.sealed ? sealedSpec(QStringLiteral("pw")) : LibrarySpec{});
    const QStringList passwords = c.sealed ? QStringList{QStringLiteral("pw")} : QStringList{};
    QString client;
    {
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        addDocument(*a.library, QStringLiteral("first"));
        addDocument(*a.library, QStringLiteral("second"));
        client = a.library->sync()->config().localClientId;
        a.library->close();
    }
    const auto ownFile = [&](std::int64_t index) { return transactionFilePath(shared.root, client, index); };
    std::int64_t index = 0;
    if (c.lastFile)
        while (QFileInfo::exists(ownFile(index + 1)))
            ++index;
    const QString path = ownFile(index);
    ASSERT_TRUE(c.lastFile || QFileInfo::exists(ownFile(index + 1)));
    QByteArray bytes = fileBytes(path);
    ASSERT_GT(bytes.size(), 20);
    if (c.keepSize)
        bytes[bytes.size() - 2] = bytes[bytes.size() - 2] == 'x' ? 'y' : 'x';
    else
        bytes.chop(10);
    tavrel::storage::qzAtomicWriteFile(path, bytes);

    LogScope log;
    OpenedLibrary b = openLibrary(shared.deviceB, shared.root, passwords);
    ASSERT_TRUE(b.library && b.library->isReady());
    // A second run reads the file again; the user is not told twice.
    int runs = 0;
    EXPECT_TRUE(syncUntil(*b.library, [&] { return ++runs > 1; }));
    const QString name = client + QLatin1Char('.') + QString::number(index);
    const QString report = QStringLiteral("Sync: The transaction file ") + name + QStringLiteral(" of installation ") + client;
    int reports = 0;
    for (const QString &line : log.log->lines())
        reports += line.contains(report) ? 1 : 0;
    EXPECT_EQ(reports, c.reported ? 1 : 0);
    EXPECT_EQ(log.log->contains(name + QStringLiteral(" is not complete yet")), !c.sealed && !c.keepSize);
    if (c.reported) {
        const QString since = QFileInfo(path).lastModified().toUTC().toString(Qt::ISODate);
        EXPECT_TRUE(log.log->contains(QStringLiteral("(since ") + since + QLatin1Char(')')));
    }
    b.library->close();
}

INSTANTIATE_TEST_SUITE_P(Damage, LibrarySyncDamagedFile,
                         ::testing::Values(DamagedFileCase{"BytesChanged", false, true, false, true},
                                           DamagedFileCase{"CutShort", false, false, false, false},
                                           DamagedFileCase{"SealedBytesChanged", true, true, false, true},
                                           DamagedFileCase{"SealedCutShort", true, false, false, true},
                                           DamagedFileCase{"SealedLastFileBytesChanged", true, true, true, false},
                                           DamagedFileCase{"SealedLastFileCutShort", true, false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A sync client changed bytes of one of A's files after B had read the
// files before it (plain: the body no longer matches its checksum; sealed:
// the box no longer opens). A, at its next opening, finds its own file
// damaged and writes what it carried again in a new file naming it; B, and a
// third installation that never saw the file whole, read on past it and end
// with every change of A, those of the damaged file and those after it. The
// damaged file may be the last A stored: A then keeps its store and its
// client rather than starting afresh without what the file carried. A may
// have found the file whole at an opening before the damage, and the sync
// client may have put back the file's modification time: A finds it all
// the same.
struct RestatedCase
{
    const char *name;
    bool sealed;
    bool lastFile;
    bool checkedBefore = false;
};

class LibrarySyncRestatedFile : public ::testing::TestWithParam<RestatedCase>
{
};

TEST_P(LibrarySyncRestatedFile, OtherInstallationsGetEveryChangeOnceTheWriterRestatesIt)
{
    const RestatedCase &row = GetParam();
    const bool sealed = row.sealed;
    const QString name = QStringLiteral("restated-") + QString::fromLatin1(row.name);
    SharedLibrary shared(name, sealed ? sealedSpec(QStringLiteral("pw")) : LibrarySpec{});
    const QStringList passwords = sealed ? QStringList{QStringLiteral("pw")} : QStringList{};
    QString client;
    QString damagedPath;
    const auto ownFile = [&](std::int64_t index) { return transactionFilePath(shared.root, client, index); };
    const auto nextIndex = [&] {
        std::int64_t index = 0;
        while (QFileInfo::exists(ownFile(index)))
            ++index;
        return index;
    };
    {
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        client = a.library->sync()->config().localClientId;
        addDocument(*a.library, QStringLiteral("one"));
        damagedPath = ownFile(nextIndex());
        addDocument(*a.library, QStringLiteral("two"));
        if (row.lastFile)
            damagedPath = ownFile(nextIndex());
        addDocument(*a.library, QStringLiteral("three"));
        a.library->close();
    }
    if (row.lastFile) {
        ASSERT_EQ(damagedPath, ownFile(nextIndex() - 1));
    }
    if (row.checkedBefore) {
        // Closing waits for the check of the opening, which notes the
        // files it found whole.
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        const QString checked = a.library->sync()->config().deviceFolderPath + QStringLiteral("/own-files-checked.json");
        a.library->close();
        ASSERT_GE(QJsonDocument::fromJson(fileBytes(checked)).object().value(QLatin1String("count")).toInteger(), nextIndex());
    }
    ASSERT_TRUE(QFileInfo::exists(damagedPath));
    const QStringList beforeDamage =
        row.lastFile ? QStringList{QStringLiteral("one"), QStringLiteral("two")} : QStringList{QStringLiteral("one")};
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(damagedPath).constData(), &before), 0);
    ASSERT_TRUE(flipByteNearTheEnd(damagedPath));
    if (row.checkedBefore) {
        // To the nanosecond, as a copy that keeps times puts it back.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(damagedPath).constData(), times, 0), 0);
    }

    OpenedLibrary b = openLibrary(shared.deviceB, shared.root, passwords);
    ASSERT_TRUE(b.library && b.library->isReady());
    int runs = 0;
    EXPECT_TRUE(syncUntil(*b.library, [&] { return ++runs > 1; }));
    EXPECT_EQ(titles(*b.library), beforeDamage) << "stopped at the damaged file";

    {
        LogScope log;
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        EXPECT_EQ(a.library->sync()->config().localClientId, client) << "started afresh under a new client";
        // Checked off the opening's path, on the write queue.
        EXPECT_TRUE(testsupport::spinUntil(
            [&] { return log.log->contains(QStringLiteral("is damaged; its changes are written again")); }));
        addDocument(*a.library, QStringLiteral("four"));
        const auto result = verifyLibrary(*a.library);
        EXPECT_TRUE(result.passed());
        EXPECT_EQ(result.restatedFiles.size(), 1);
        // The restating file names what it restates in header keys the
        // format does not list; a reader that keeps to the format passes
        // over them and takes the file, which links to the one before it.
        // Right after the damaged file it links to what that file was.
        int restating = 0;
        QString previousChecksum;
        for (std::int64_t index = 0; index < nextIndex(); ++index) {
            std::optional<std::pair<QByteArray, QString>> stored;
            try {
                stored = a.library->storage()->readTransactionFile(client, index);
            } catch (const std::exception &) {
                // the damaged sealed file: its box no longer opens
            }
            QJsonObject header;
            const QString refusal = stored ? formatReaderRefusal(stored->first, header) : QStringLiteral("unreadable");
            if (header.contains(QLatin1String("r"))) {
                ++restating;
                EXPECT_TRUE(refusal.isEmpty()) << "file " << index << ": " << refusal.toStdString();
                const bool afterDamaged = header.value(QLatin1String("r")).toInteger() == index - 1;
                EXPECT_EQ(header.value(QLatin1String("p")).toString(),
                          afterDamaged ? header.value(QLatin1String("rp")).toString() : previousChecksum)
                    << "file " << index;
            }
            previousChecksum = stored ? stored->second : QString();
        }
        EXPECT_EQ(restating, 1);
        a.library->close();
    }
    const QStringList all{QStringLiteral("four"), QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two")};
    {
        // B holds what A wrote before the damaged file at the versions the
        // restating file states it again: the same values, no conflict.
        LogScope log;
        EXPECT_TRUE(syncUntil(*b.library, [&] { return titles(*b.library) == all; }))
            << titles(*b.library).join(',').toStdString();
        EXPECT_FALSE(log.log->contains(QStringLiteral("Conflict detected")));
    }
    b.library->close();

    Device deviceC(name + QLatin1Char('C'));
    OpenedLibrary c = openLibrary(deviceC, shared.root, passwords);
    ASSERT_TRUE(c.library && c.library->isReady());
    EXPECT_TRUE(syncUntil(*c.library, [&] { return titles(*c.library) == all; })) << titles(*c.library).join(',').toStdString();
    c.library->close();

    // A itself, reopened, still holds every document once.
    OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
    ASSERT_TRUE(a.library && a.library->isReady());
    EXPECT_EQ(titles(*a.library), all);
    a.library->close();
}

INSTANTIATE_TEST_SUITE_P(Access, LibrarySyncRestatedFile,
                         ::testing::Values(RestatedCase{"Plain", false, false}, RestatedCase{"Sealed", true, false},
                                           RestatedCase{"PlainLastFile", false, true},
                                           RestatedCase{"SealedLastFile", true, true},
                                           RestatedCase{"PlainCheckedBefore", false, false, true},
                                           RestatedCase{"SealedCheckedBefore", true, false, true},
                                           RestatedCase{"PlainLastFileCheckedBefore", false, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a damaged file carried may be a value A cleared, a tag A took off, or
// a document A removed for good. The restating file says each of them as
// the format says it (null for the value and the tag, the removal line with
// its kind for the document, which A's store no longer holds): B, which held
// the old state, and C, which never read the file whole, both end as A.
enum class DamagedChange { clearedValue, removedTag, permanentDeletion };

struct RestatedChangeCase
{
    const char *name;
    DamagedChange change;
    bool sealed;
};

class LibrarySyncRestatedChange : public ::testing::TestWithParam<RestatedChangeCase>
{
};

TEST_P(LibrarySyncRestatedChange, ReadersThatNeverReadTheDamagedFileEndAsTheWriter)
{
    const RestatedChangeCase &row = GetParam();
    const QString name = QStringLiteral("restated-") + QString::fromLatin1(row.name);
    SharedLibrary shared(name, row.sealed ? sealedSpec(QStringLiteral("pw")) : LibrarySpec{});
    const QStringList passwords = row.sealed ? QStringList{QStringLiteral("pw")} : QStringList{};
    const QString reference = QStringLiteral("R-1");
    const QString tag = QStringLiteral("urgent");
    QString client;
    QString kept;
    QString gone;
    {
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        client = a.library->sync()->config().localClientId;
        tavrel::model::ManagedObjectContext *moc = a.library->moc().get();
        kept = addDocument(*a.library, QStringLiteral("kept"), reference);
        tavrel::model::qzAddTags(*tavrel::model::DocumentSchema::qzGetRecord(moc, kept), {tag});
        moc->qzSaveAndHandleError();
        a.library->sync()->waitForWrites();
        gone = addDocument(*a.library, QStringLiteral("gone"));
        tavrel::model::DocumentSchema::qzGetRecord(moc, gone)->setArchived(true);
        moc->qzSaveAndHandleError();
        a.library->sync()->waitForWrites();
        a.library->close();
    }
    const auto recordIn = [](KVTavrelLibrary &library, const QString &uid) {
        return tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(library.moc().get(), uid);
    };
    const auto keptIn = [&](KVTavrelLibrary &library) {
        return static_cast<tavrel::model::DocumentSchema *>(recordIn(library, kept));
    };
    const auto tagged = [&](KVTavrelLibrary &library) {
        const auto tagUid = tavrel::model::qzGetOrCreateTagUID(library.moc().get(), tag, false);
        return tagUid && tavrel::model::qzTagsUIDList(*keptIn(library)).contains(*tagUid);
    };
    // Whether the library holds what the change left, once A made it.
    const auto changed = [&](KVTavrelLibrary &library) {
        switch (row.change) {
        case DamagedChange::clearedValue:
            return keptIn(library)->value(u"reference").toString().isEmpty();
        case DamagedChange::removedTag:
            return !tagged(library);
        case DamagedChange::permanentDeletion:
            return recordIn(library, gone) == nullptr;
        }
        return false;
    };
    {
        OpenedLibrary b = openLibrary(shared.deviceB, shared.root, passwords);
        ASSERT_TRUE(b.library && b.library->isReady());
        ASSERT_TRUE(keptIn(*b.library) && recordIn(*b.library, gone));
        ASSERT_EQ(keptIn(*b.library)->value(u"reference").toString(), reference);
        ASSERT_TRUE(tagged(*b.library));
        b.library->close();
    }

    const auto ownFile = [&](std::int64_t index) { return transactionFilePath(shared.root, client, index); };
    std::int64_t damagedIndex = 0;
    while (QFileInfo::exists(ownFile(damagedIndex)))
        ++damagedIndex;
    {
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        tavrel::model::ManagedObjectContext *moc = a.library->moc().get();
        switch (row.change) {
        case DamagedChange::clearedValue:
            keptIn(*a.library)->setValue(u"reference", QVariant());
            moc->qzSaveAndHandleError();
            break;
        case DamagedChange::removedTag:
            tavrel::model::qzSetTag(*keptIn(*a.library), *tavrel::model::qzGetOrCreateTagUID(moc, tag, false), false);
            moc->qzSaveAndHandleError();
            break;
        case DamagedChange::permanentDeletion:
            shared.alerts->queueAnswer(true);
            ASSERT_EQ(a.library->doTrashDeletePermanentlyAll(), 1);
            break;
        }
        a.library->sync()->waitForWrites();
        ASSERT_TRUE(changed(*a.library));
        ASSERT_TRUE(QFileInfo::exists(ownFile(damagedIndex)));
        addDocument(*a.library, QStringLiteral("after"));
        a.library->close();
    }
    const QString damagedPath = ownFile(damagedIndex);
    ASSERT_TRUE(flipByteNearTheEnd(damagedPath));
    {
        LogScope log;
        OpenedLibrary a = openLibrary(shared.deviceA, shared.root, passwords);
        ASSERT_TRUE(a.library && a.library->isReady());
        EXPECT_TRUE(testsupport::spinUntil(
            [&] { return log.log->contains(QStringLiteral("is damaged; its changes are written again")); }));
        a.library->close();
    }

    const QStringList after = row.change == DamagedChange::permanentDeletion
                                  ? QStringList{QStringLiteral("after"), QStringLiteral("kept")}
                                  : QStringList{QStringLiteral("after"), QStringLiteral("gone"), QStringLiteral("kept")};
    Device deviceC(name + QLatin1Char('C'));
    for (Device *device : {&shared.deviceB, &deviceC}) {
        OpenedLibrary reader = openLibrary(*device, shared.root, passwords);
        ASSERT_TRUE(reader.library && reader.library->isReady());
        KVTavrelLibrary &library = *reader.library;
        // Archived documents are listed too: only a removal for good takes one away.
        EXPECT_TRUE(syncUntil(library, [&] { return titles(library) == after && changed(library); }))
            << titles(library).join(',').toStdString();
        EXPECT_TRUE(changed(library)) << (device == &deviceC ? "C" : "B");
        if (row.change != DamagedChange::clearedValue) {
            EXPECT_EQ(keptIn(library)->value(u"reference").toString(), reference);
        }
        if (row.change != DamagedChange::removedTag) {
            EXPECT_TRUE(tagged(library));
        }
        EXPECT_TRUE(library.sync()->state().status.copy().pendingChanges.isEmpty()) << "a line waits for its record";
        reader.library->close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LibrarySyncRestatedChange,
    ::testing::Values(RestatedChangeCase{"ClearedValuePlain", DamagedChange::clearedValue, false},
                      RestatedChangeCase{"ClearedValueSealed", DamagedChange::clearedValue, true},
                      RestatedChangeCase{"RemovedTagPlain", DamagedChange::removedTag, false},
                      RestatedChangeCase{"RemovedTagSealed", DamagedChange::removedTag, true},
                      RestatedChangeCase{"PermanentDeletionPlain", DamagedChange::permanentDeletion, false},
                      RestatedChangeCase{"PermanentDeletionSealed", DamagedChange::permanentDeletion, true}),
    [](const auto &info) { return std::string(info.param.name); });
