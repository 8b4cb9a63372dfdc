// The engine as the application runs it: the SQLite record store, edits
// saved on the main thread, the library's coordinated storage, plain and
// sealed.

#include "sync/changeline.h"
#include "sync/modelrecordstore.h"
#include "sync/storagefilestore.h"
#include "foundation/qzid.h"
#include "sync/syncstatus.h"
#include "sync/syncvalues.h"
#include "sync/synctransaction.h"

#include "common/testsupport.h"
#include "synctestutil.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "support/viewcommands.h"
#include "foundation/qzjson.h"
#include "foundation/qzdates.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/recordform.h"
#include "model/store/recordstore.h"

#include <sqlite3.h>

#include "model/store/recordstore_p.h"
#include "model/records/tagschema.h"
#include "storage/qzcrypto.h"
#include "storage/qzstoragefilecoordinator.h"
#include "storage/qzsyncpresenter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <future>

using namespace tavrel::sync;

using testsupport::offMainThread;

namespace {

// The open library document, as the storage sees it.
class OpenDocument final : public tavrel::storage::QzLibraryHandle
{
public:
    explicit OpenDocument(QString root)
        : m_root(std::move(root)), m_presenter(std::make_shared<tavrel::storage::QzSyncPresenter>(m_root)) {}
    std::optional<QString> fileURL() const override { return m_root; }
    std::shared_ptr<tavrel::storage::QzSyncPresenter> presenter() const override { return m_presenter; }

private:
    QString m_root;
    std::shared_ptr<tavrel::storage::QzSyncPresenter> m_presenter;
};

// One installation: its SQLite store and status in its data folder, the
// library reached through the coordinated storage.
struct Device
{
    QString root;
    QString dataFolder;
    QString deviceId;
    std::shared_ptr<OpenDocument> document;
    tavrel::storage::QzStorageFileCoordinator storage;
    std::unique_ptr<StorageFileStore> files;
    std::unique_ptr<ModelSyncSession> session;

    Device(QString libraryRoot, QString data, QString device, const std::shared_ptr<tavrel::storage::QzSymmetricKey> &key)
        : root(std::move(libraryRoot)), dataFolder(std::move(data)), deviceId(std::move(device)),
          document(std::make_shared<OpenDocument>(root))
    {
        storage.setLibrary(document);
        storage.setFileExtension(".dat");
        if (key)
            storage.setEncryptionKey(key);
        files = std::make_unique<StorageFileStore>(storage);
    }
    ~Device() { close(); }

    void open(bool forceRebuild = false)
    {
        QzSyncManager::Options options{.libraryUrl = QUrl::fromLocalFile(root),
                                       .files = files.get(),
                                       .dataFolder = dataFolder,
                                       .deviceId = deviceId,
                                       .forceRebuild = forceRebuild,
                                       .duplicates = nullptr,
                                       .databaseExists = {},
                                       .debounceTimer = nullptr,
                                       .defaults = nullptr,
                                       .transactionFileProcessed = {}};
        session = ModelSyncSession::open(options);
    }
    void close() { session.reset(); }
    tavrel::model::ManagedObjectContext *moc() const { return session->moc.get(); }
    QzSyncManager &manager() const { return *session->manager; }
    QString clientId() const { return manager().config().localClientId; }
    std::int64_t localIndex() const { return manager().state().status.copy().localIndex; }
    // A save on the main thread, then the wait until its file is stored.
    bool save()
    {
        const bool ok = moc()->save();
        manager().waitForWrites();
        return ok;
    }
    int sync()
    {
        const int applied = manager().runSync();
        manager().waitForWrites();
        return applied;
    }
    // The plain text of this client's file `index`.
    QByteArray plainFile(std::int64_t index)
    {
        const auto file = offMainThread([&] { return files->readTransactionFile(clientId(), index); });
        return file ? file->first : QByteArray();
    }
    tavrel::model::DocumentSchema *document_(const QString &uid) const { return tavrel::model::DocumentSchema::qzGetRecord(moc(), uid); }
};

class CoreStack : public ::testing::TestWithParam<bool>
{
protected:
    CoreStack()
        : base(testsupport::freshDir(sealed() ? "corestack-sealed" : "corestack-plain")),
          root(synctest::makeLibrary(base + "/lib")),
          key(sealed() ? std::make_shared<tavrel::storage::QzSymmetricKey>(QByteArray(32, '\x2a')) : nullptr),
          a(root, base + "/devA", "devA", key), b(root, base + "/devB", "devB", key)
    {
    }
    bool sealed() const { return GetParam(); }
    void openBoth()
    {
        a.open();
        a.sync();
        b.open();
        b.sync();
    }
    // Stores a file of another client as a peer would, off the main thread.
    void storePeerFile(const QString &clientId, std::int64_t index, const QByteArray &plain)
    {
        offMainThread([&] { a.files->writeSealed(transactionPath(clientId, index, ".dat"), plain); });
    }

    QString base;
    QString root;
    std::shared_ptr<tavrel::storage::QzSymmetricKey> key;
    Device a;
    Device b;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Library, CoreStack, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "sealed" : "plain"; });

// A save on the main thread leaves the file to the write queue (the
// coordinated storage refuses writes on the main thread). Until the file is
// stored neither the versions stamped for it reach the store nor the status
// claims it; then all three follow in that order.
TEST_P(CoreStack, MainThreadSaveIsStoredThenPersistedThenClaimed)
{
    openBoth();
    const QString next = a.storage.fileUrl(transactionPath(a.clientId(), a.localIndex(), ".dat"));
    auto held = std::make_unique<tavrel::storage::QzCoordinationLock>(root, next);
    ASSERT_TRUE(held->acquire(true, std::nullopt));

    tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("typed at a"));
    ASSERT_TRUE(a.moc()->save());
    EXPECT_TRUE(a.moc()->hasChanges()) << "the stamps wait for their file";
    EXPECT_FALSE(QFileInfo::exists(next));
    const auto waiting = readSyncStatus(a.manager().config().statusFilePath);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->localIndex, 0);

    held.reset();
    a.manager().waitForWrites();
    EXPECT_TRUE(QFileInfo::exists(next));
    EXPECT_FALSE(a.moc()->hasChanges());
    const auto claimed = readSyncStatus(a.manager().config().statusFilePath);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->localIndex, 1);
    EXPECT_EQ(a.document_("d1")->syncTime_(), 1);

    b.sync();
    ASSERT_TRUE(b.document_("d1"));
    EXPECT_EQ(b.document_("d1")->title(), "typed at a");
}

// The versions stamped on a large save go into the store after its file
// without a second save of the main context (which would write and announce
// every record again on the main thread); a fetch meanwhile keeps them, and
// the next opening finds them stored, the journal empty and nothing to send.
TEST_P(CoreStack, ALargeSavesStampsAreStoredWithoutSavingTheContextAgain)
{
    openBoth();
    const QString next = a.storage.fileUrl(transactionPath(a.clientId(), a.localIndex(), ".dat"));
    auto held = std::make_unique<tavrel::storage::QzCoordinationLock>(root, next);
    ASSERT_TRUE(held->acquire(true, std::nullopt));
    int saves = 0;
    const QMetaObject::Connection counting =
        QObject::connect(a.moc(), &tavrel::model::ManagedObjectContext::didSave, [&] { ++saves; });
    constexpr int kDocuments = 4500;  // more than one part of the store's write
    for (int i = 0; i < kDocuments; ++i)
        tavrel::model::DocumentSchema::qzInsert(a.moc(), QStringLiteral("d%1").arg(i), QStringLiteral("doc"));
    ASSERT_TRUE(a.moc()->save());
    EXPECT_TRUE(a.moc()->hasChanges()) << "the stamps wait for their file";

    tavrel::model::FetchRequest loaded(QStringLiteral("DocumentSchema"));
    loaded.returnsObjectsAsFaults = false;
    ASSERT_EQ(a.moc()->execute(loaded).size(), kDocuments);
    EXPECT_EQ(a.document_("d7")->syncTime_(), 1) << "the fetch kept the stamp";

    held.reset();
    a.manager().waitForWrites();
    EXPECT_EQ(saves, 1) << "no second save of the records";
    QObject::disconnect(counting);
    EXPECT_FALSE(a.moc()->hasChanges());
    EXPECT_EQ(a.localIndex(), 1);

    a.close();
    a.open();
    a.manager().waitForWrites();
    EXPECT_EQ(a.localIndex(), 1) << "nothing sent again";
    EXPECT_TRUE(a.moc()->persistentStoreCoordinator()->journalEntries().empty());
    int stamped = 0;
    for (const auto *doc : a.moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate()))
        stamped += doc->syncTime_() == 1 ? 1 : 0;
    EXPECT_EQ(stamped, kDocuments);

    b.sync();
    EXPECT_EQ(b.moc()->qzCount(u"DocumentSchema"), kDocuments);
}

// Amounts are decimals: they travel as JSON numbers of their own digits,
// never through a double and never with an exponent, and read back exactly.
TEST_P(CoreStack, AmountsTravelWithTheirOwnDigits)
{
    openBoth();
    const char *amounts[] = {"0.000057", "12345678901234567.89", "-0.01", "0", "1", "1000000000000000000000",
                             "0.30000000000000001", "99999999999999999999.999999999999999999"};
    for (const char *amount : amounts) {
        SCOPED_TRACE(amount);
        auto *doc = tavrel::model::DocumentSchema::qzInsert(a.moc(), tavrel::foundation::qzNewId(), QStringLiteral("amounts"));
        const QString uid = doc->uid();
        doc->setGross(tavrel::foundation::Decimal::fromString(QString::fromLatin1(amount)));
        doc->setExchangeRate(tavrel::foundation::Decimal::fromString(QString::fromLatin1(amount)));
        ASSERT_TRUE(a.save());
        const QByteArray line = a.plainFile(a.localIndex() - 1);
        EXPECT_TRUE(line.contains("\"gross\":" + QByteArray(amount) + ",")) << line.toStdString();
        EXPECT_TRUE(line.contains("\"exchangeRate\":" + QByteArray(amount) + ",")) << line.toStdString();
        b.sync();
        ASSERT_TRUE(b.document_(uid));
        EXPECT_EQ(b.document_(uid)->gross()->toString(), amount);
        EXPECT_EQ(b.document_(uid)->exchangeRate()->toString(), amount);
    }

    // Files of older writers hold amounts as doubles, exponents and all.
    const QString peer = tavrel::foundation::qzNewId();
    storePeerFile(peer, 0,
                  buildTransactionData({QJsonObject{{"_id", "old1"},
                                                    {"_v", 1},
                                                    {"_type", "doc"},
                                                    {"gross", 12.5},
                                                    {"exchangeRate", 5.7e-05}}},
                                       1700000000, a.files->infoFileChecksum(), QStringLiteral("devOld")));
    a.sync();
    ASSERT_TRUE(a.document_("old1"));
    EXPECT_EQ(a.document_("old1")->gross()->toString(), "12.5");
    EXPECT_EQ(a.document_("old1")->exchangeRate()->toString(), "0.000057");
}

// A document's day, set on one installation, is that day on the other: it
// travels as that calendar day and is stored there as the very instant the
// first installation stores (its local noon), whatever the time zone; and a
// day set on the other comes back the same way. The test runs in the zone
// the process has (ctest runs it east and west of UTC, and at +13 hours,
// where local noon falls on the UTC day before).
TEST_P(CoreStack, DaysAreTheSameDayOnBothInstallations)
{
    using tavrel::foundation::qzCalendarDay;
    openBoth();
    // Around the changes to and from summer time in Europe, North America
    // and New Zealand, and the ends of months and years.
    const QDate days[] = {QDate(2024, 1, 1),   QDate(2024, 2, 29),  QDate(2024, 3, 10), QDate(2024, 3, 31),
                          QDate(2024, 4, 7),   QDate(2024, 9, 29),  QDate(2024, 10, 27), QDate(2024, 11, 3),
                          QDate(2024, 12, 31), QDate(1999, 12, 31), QDate(2038, 1, 19)};
    QStringList uids;
    for (const QDate &day : days) {
        auto *doc = tavrel::model::DocumentSchema::qzInsert(a.moc(), tavrel::foundation::qzNewId(), QStringLiteral("day"));
        // As a date picker gives it: the start of the local day.
        tavrel::model::setDayDate(*doc, day.startOfDay());
        uids << doc->uid();
    }
    ASSERT_TRUE(a.save());
    QMap<QString, QJsonValue> sent;
    for (const QJsonValue &line : tavrel::storage::parseTransactionFile(a.plainFile(a.localIndex() - 1), true).lines)
        sent.insert(line.toObject().value("_id").toString(), line.toObject().value("date"));
    b.sync();
    for (qsizetype i = 0; i < uids.size(); ++i) {
        SCOPED_TRACE(days[i].toString(Qt::ISODate).toStdString());
        EXPECT_EQ(sent.value(uids[i]).toInteger(-1), daysFromDate(days[i]));
        const auto *there = b.document_(uids[i]);
        ASSERT_TRUE(there);
        EXPECT_EQ(qzCalendarDay(there->date()), days[i]);
        EXPECT_EQ(there->date(), a.document_(uids[i])->date()) << "one instant for the day on both";
        EXPECT_EQ(qzCalendarDay(a.document_(uids[i])->date()), days[i]);
    }
    // The second installation moves each day on by one; the first reads them.
    for (qsizetype i = 0; i < uids.size(); ++i)
        tavrel::model::setDayDate(*b.document_(uids[i]), days[i].addDays(1).startOfDay());
    ASSERT_TRUE(b.save());
    a.sync();
    for (qsizetype i = 0; i < uids.size(); ++i) {
        SCOPED_TRACE(days[i].toString(Qt::ISODate).toStdString());
        EXPECT_EQ(qzCalendarDay(a.document_(uids[i])->date()), days[i].addDays(1));
        EXPECT_EQ(a.document_(uids[i])->date(), b.document_(uids[i])->date());
    }
}

// The status is synced to disk after each save; the store's commits must be
// on disk before it, or a power cut leaves a status claiming files whose
// changes the store lost.
TEST_P(CoreStack, StoreCommitsReachTheDiskBeforeTheStatus)
{
    openBoth();
    tavrel::model::RecordStore::Impl &store = a.moc()->persistentStoreCoordinator()->impl();
    std::lock_guard guard(store.lock);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store.db, "PRAGMA synchronous", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 2) << "FULL";
    sqlite3_finalize(statement);
}

// A run's changes are saved while it applies and the status follows once,
// when the run finishes, claiming what the store holds. A run cut short
// between the two (the process ended) leaves the status of before, and the
// next opening reads the run's files again.
TEST_P(CoreStack, RunWritesItsStatusOnceAfterItsChangesAreStored)
{
    openBoth();
    const QString peer = tavrel::foundation::qzNewId();
    storePeerFile(peer, 0,
                  buildTransactionData({QJsonObject{{"_id", "p1"}, {"_v", 1}, {"_type", "doc"}, {"title", "from the peer"}}},
                                       1700000000, a.files->infoFileChecksum(), std::nullopt));
    const QString statusPath = a.manager().config().statusFilePath;
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf(statusPath);
    ASSERT_FALSE(before.isEmpty());

    ASSERT_EQ(a.manager().applyRemoteChanges(*a.session->store), 1);
    ASSERT_TRUE(a.session->store->save(ChangeOrigin::remote));
    EXPECT_EQ(bytesOf(statusPath).toStdString(), before.toStdString()) << "the status waits for the run's finish";

    // What a process ending here leaves: the store (its log included) and the old status.
    const QString cut = base + "/devA-cut";
    QDirIterator files(a.dataFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith("-shm"))
            continue;
        const QString target = cut + path.mid(a.dataFolder.size());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
    }

    a.manager().finishApply(true);
    const auto written = readSyncStatus(statusPath);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->remoteClientIndex.value(peer), 1);
    SyncStatus held = a.manager().state().status.copy();
    held.lastSync = written->lastSync;
    EXPECT_EQ(written->toJson(), held.toJson()) << "the status reads back as the engine holds it";
    a.close();

    Device again(root, cut, "devA", key);
    again.open();
    EXPECT_FALSE(again.manager().freshBuild());
    EXPECT_EQ(again.manager().state().status.copy().remoteClientIndex.value(peer, 0), 0);
    ASSERT_TRUE(again.document_("p1")) << "the store kept the run's changes";
    again.sync();
    EXPECT_EQ(again.manager().state().status.copy().remoteClientIndex.value(peer), 1);
    ASSERT_TRUE(again.document_("p1"));
    EXPECT_EQ(again.document_("p1")->title(), "from the peer");
    const auto reread = readSyncStatus(again.manager().config().statusFilePath);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->remoteClientIndex.value(peer), 1);
}

// A rebuild moves the old store aside; once the rebuilt one is open the old
// one is removed: no record of the library stays in clear outside the store,
// which matters most for a sealed library.
TEST_P(CoreStack, RebuildLeavesNoCopyOfTheOldStore)
{
    openBoth();
    tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("confidential-title"));
    ASSERT_TRUE(a.save());
    a.close();
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced ? "forced rebuild" : "store gone");
        if (!forced)
            QFile::remove(a.dataFolder + "/" + QDir(a.dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first()
                          + "/" + QzSyncManager::databaseFileName());
        a.open(forced);
        EXPECT_TRUE(a.manager().freshBuild());
        a.sync();
        ASSERT_TRUE(a.document_("d1"));
        const QString device = a.manager().config().deviceFolderPath;
        a.close();
        QStringList clear;
        QDirIterator it(a.dataFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).absolutePath() == device && QFileInfo(path).fileName().startsWith("database-"))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("confidential-title"))
                clear << path.mid(a.dataFolder.size());
        }
        EXPECT_EQ(clear, QStringList());
    }
}

// Saves made after the engine shut down still travel; once the engine is gone
// the store that outlives it calls nothing.
TEST_P(CoreStack, SavesAfterShutdownTravelAndOutlivingTheEngineIsSafe)
{
    openBoth();
    a.manager().shutdown();
    tavrel::model::TagSchema::qzInsert(a.moc(), "t1", QStringLiteral("after shutdown"));
    ASSERT_TRUE(a.moc()->save());
    EXPECT_FALSE(a.moc()->hasChanges());
    b.sync();
    ASSERT_TRUE(tavrel::model::TagSchema::qzGetRecord(b.moc(), "t1"));

    a.session->manager.reset();
    tavrel::model::TagSchema::qzGetRecord(a.moc(), "t1")->setTitle("engine gone");
    EXPECT_TRUE(a.moc()->save());
}

// The engine's notifications reach the notification centre, for local saves
// and for applied changes of other installations alike.
TEST_P(CoreStack, EngineNotificationsReachTheNotificationCentre)
{
    openBoth();
    tavrel::model::TagSchema::qzInsert(a.moc(), "t1", QStringLiteral("tag"));
    tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("doc"));
    ASSERT_TRUE(a.save());
    b.sync();

    // Each announced set, read as the windows read it, told as the view
    // commands it once came as.
    QStringList posted;
    std::vector<tavrel::foundation::QzNotificationCenter::Token> tokens;
    tokens.push_back(tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_didUpdateRecords, tavrel::foundation::QzNotificationQueue::main,
        [&](const tavrel::foundation::QzNotification &note) {
            ASSERT_TRUE(note.object.canConvert<tavrel::foundation::LibraryChanges>());
            for (const auto &[name, object] :
                 testsupport::viewCommandsOf(note.object.value<tavrel::foundation::LibraryChanges>()))
                posted << name + "="
                              + (object.typeId() == QMetaType::QStringList ? object.toStringList().join(',')
                                                                            : object.toString());
        }));

    struct Case
    {
        const char *name;
        std::function<void(Device &)> edit;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"a document's gross",
         [](Device &d) { d.document_("d1")->setGross(tavrel::foundation::Decimal::fromString(u"2.5")); },
         {"qz_didUpdateRecords=d1", "qz_shouldUpdatePDFView="}},
        {"a document's currency",
         [](Device &d) { d.document_("d1")->setCurrencyCode("CHF"); },
         {"qz_didUpdateRecords=d1", "qz_didChangeCurrencyUsed=", "qz_shouldUpdateTableCell=d1"}},
        {"a tag's title",
         [](Device &d) { tavrel::model::TagSchema::qzGetRecord(d.moc(), "t1")->setTitle("renamed"); },
         {"qz_didUpdateRecords=t1", "qz_shouldUpdateTreeCell=t1"}},
        {"a document archived",
         [](Device &d) { d.document_("d1")->setArchived(true); },
         {"qz_didUpdateRecords=d1", "qz_shouldUpdateTree=", "qz_shouldUpdateBadge=",
          "qz_shouldCheckDocumentCount=", "qz_shouldUpdateView="}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        posted.clear();
        each.edit(a);
        ASSERT_TRUE(a.save());
        // The save of the versions stamped on the record reports it again.
        posted.removeDuplicates();
        EXPECT_EQ(posted, each.expected) << "saved here";
        posted.clear();
        b.sync();
        posted.removeDuplicates();
        EXPECT_EQ(posted, each.expected) << "applied there";
    }
    for (const auto &token : tokens)
        tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token);
}

// A day travels as one value whichever way it goes: a change line carries its
// day number, the first transaction of a stripped copy is built from the
// record form (which writes yyyymmdd), and files of such copies already
// stored hold yyyymmdd. All read as the same day.
TEST_P(CoreStack, DayValuesReadAlikeOnEveryRoad)
{
    openBoth();
    const QDate day(2024, 3, 1);
    auto *doc = tavrel::model::DocumentSchema::qzInsert(a.moc(), "line", QStringLiteral("by change line"));
    doc->setValue(u"date", day);
    ASSERT_TRUE(a.save());

    // The stripped copy's record, in its record form.
    auto *copy = tavrel::model::DocumentSchema::qzInsert(a.moc(), "form", QStringLiteral("by record form"));
    copy->setValue(u"date", day);
    const auto form = tavrel::model::toJsonRecord(*copy);
    ASSERT_TRUE(form);
    const QJsonObject record = QJsonDocument::fromJson(tavrel::foundation::qzJSONStringifyUtf8(*form)).object();
    ASSERT_EQ(record.value("date").toInteger(), 20240301);
    a.moc()->deleteObject(copy);
    ASSERT_TRUE(a.save());
    const auto anchor = a.files->infoFileChecksum();
    storePeerFile(tavrel::foundation::qzNewId(), 0, transactionInitalChanges({record}, anchor, QStringLiteral("devCopy")));

    // A first transaction written before day numbers were made of them.
    const QByteArray stored = buildTransactionData(
        {QJsonObject{{"_id", "stored"}, {"_v", 0}, {"_type", "doc"}, {"_deleted", false}, {"date", 20240301}}},
        1700000000, anchor, QStringLiteral("devOld"));
    storePeerFile(tavrel::foundation::qzNewId(), 0, stored);

    b.sync();
    for (const char *uid : {"line", "form", "stored"}) {
        ASSERT_TRUE(b.document_(uid)) << uid;
        EXPECT_EQ(b.document_(uid)->value(u"date").toDateTime().toLocalTime().date(), day) << uid;
    }
}

// Nulls carry nothing in a first transaction, at any depth.
TEST(FirstTransaction, DropsNullsAtEveryDepth)
{
    const QJsonObject change{{"_type", "doc"},
                             {"title", QJsonValue::Null},
                             {"tagsJson", QJsonObject{{"T1", true}, {"T2", QJsonValue::Null}}},
                             {"nested", QJsonObject{{"deeper", QJsonObject{{"gone", QJsonValue::Null}, {"kept", 1}}}}},
                             {"list", QJsonArray{1, QJsonValue::Null, QJsonObject{{"x", QJsonValue::Null}}}}};
    const auto parsed = tavrel::storage::parseTransactionFile(transactionInitalChanges({change}, std::nullopt, "dev"), true);
    ASSERT_EQ(parsed.lines.size(), 1u);
    const QJsonObject line = parsed.lines.front().toObject();
    EXPECT_FALSE(line.contains("title"));
    EXPECT_EQ(line.value("tagsJson").toObject(), (QJsonObject{{"T1", true}}));
    EXPECT_EQ(line.value("nested").toObject(), (QJsonObject{{"deeper", QJsonObject{{"kept", 1}}}}));
    EXPECT_EQ(line.value("list").toArray(), (QJsonArray{1, QJsonObject{}}));
}

// Numbers in lines, merge patches included, are written without exponent.
TEST(ChangeLineNumbers, AreWrittenWithoutExponent)
{
    const struct
    {
        double value;
        const char *written;
    } rows[] = {{5.7e-05, "0.000057"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"}, {-2.5e-10, "-0.00000000025"},
                {12.5, "12.5"}};
    for (const auto &row : rows)
        EXPECT_EQ(writeChangeLine(QJsonObject{{"taxDetailsJson", QJsonObject{{"19", row.value}}}}),
                  QByteArray("{\"taxDetailsJson\":{\"19\":") + row.written + "}}")
            << row.written;
}

// Two installations edit on their main threads, each while the other's files
// arrive, and end with the same records.
TEST_P(CoreStack, TwoInstallationsEditingOnTheirMainThreadsConverge)
{
    openBoth();
    for (int round = 0; round < 6; ++round) {
        for (Device *each : {&a, &b}) {
            const QString uid = QStringLiteral("d%1").arg(round);
            auto *doc = each->document_(uid);
            if (!doc)
                doc = tavrel::model::DocumentSchema::qzInsert(each->moc(), uid, "new at " + each->deviceId);
            doc->setNotes(each->deviceId + QString::number(round));
            doc->setGross(tavrel::foundation::Decimal::fromString(QStringLiteral("%1.000057").arg(round)));
            doc->setValue(u"date", QDate(2024, 1, 1).addDays(round * 40));
            tavrel::model::TagSchema::qzInsert(each->moc(), each->deviceId + QString::number(round), "tag");
            // The save returns at once; the next edits go on while its file
            // is stored.
            ASSERT_TRUE(each->moc()->save());
        }
        a.sync();
        b.sync();
    }
    for (int i = 0; i < 2; ++i) {
        a.sync();
        b.sync();
    }
    const auto snapshot = [](Device &d) {
        QStringList out;
        for (tavrel::model::BaseSchema *record : d.moc()->qzFetch(tavrel::model::BaseSchema::staticEntityName())) {
            if (record->entityName() != "DocumentSchema" && record->entityName() != "TagSchema")
                continue;
            QString line = record->entityName() + " " + record->uid() + " " + record->value(u"title").toString();
            if (auto *doc = dynamic_cast<tavrel::model::DocumentSchema *>(record))
                line += " " + doc->notes() + " " + doc->gross()->toString() + " "
                        + doc->value(u"date").toDateTime().toLocalTime().date().toString(Qt::ISODate);
            out << line;
        }
        out.sort();
        return out;
    };
    const QStringList atA = snapshot(a);
    EXPECT_EQ(atA.size(), 18);
    EXPECT_EQ(snapshot(b), atA);
}
