#include "sync/qzsyncmanager.h"
#include "sync/syncvalues.h"

#include "common/testsupport.h"
#include "synctestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tavrel::sync;
using synctest::Installation;

namespace {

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
    EXPECT_EQ(status.localPreviousHash, a.files->infoFileChecksum());
    a.sync();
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
    a.store->set("d1", "tagsJson", "{\"X\":true,\"Y\":true}");
    a.save();
    b.store->set("d1", "title", "b wins?");
    b.store->set("d1", "tagsJson", "{}");
    b.save();
    a.sync();
    b.sync();
    EXPECT_EQ(a.store->snapshot(false), b.store->snapshot(false))
        << QJsonDocument(a.store->snapshot(false)).toJson().toStdString() << QJsonDocument(b.store->snapshot(false)).toJson().toStdString();
    const QString expectedTitle = a.clientId() < b.clientId() ? "a wins?" : "b wins?";
    EXPECT_EQ(a.store->find("d1")->value("title").toString(), expectedTitle);
    EXPECT_EQ(jsonObjectFromText(a.store->find("d1")->value("tagsJson").toString()), QStringList{"X"});
    // The next local change is stamped above everything seen.
    EXPECT_GE(b.store->find("d1")->syncTime(), 2);
}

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
    const QString statusPath = a.manager->config().statusFilePath;
    const QString storePath = a.manager->localDatabasePath();
    QFile::copy(statusPath, base + "/old-status.json");
    QFile::copy(storePath, base + "/old-store.json");
    a.store->set("t", "title", "two");
    a.save();
    // The process died after storing file 1 but before the store and the
    // status reached the disk.
    a.manager.reset();
    a.store.reset();
    QFile::remove(statusPath);
    QFile::remove(storePath);
    QFile::copy(base + "/old-status.json", statusPath);
    QFile::copy(base + "/old-store.json", storePath);
    a.open();
    EXPECT_FALSE(a.manager->freshBuild());
    EXPECT_EQ(a.manager->state().status.copy().localIndex, 2);
    EXPECT_EQ(a.store->find("t")->value("title").toString(), "two") << "own file applied again";
    a.store->set("t", "title", "three");
    a.save();
    b.open();
    b.sync();
    EXPECT_EQ(b.store->find("t")->value("title").toString(), "three");
    EXPECT_FALSE(b.manager->state().status.copy().remoteClientIndex.value(a.clientId()) < 3);
}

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
             s.databaseVersion = 17;
             writeSyncStatus(i.manager->config().statusFilePath, s);
         }},
        {"status missing", [](Installation &i) { QFile::remove(i.manager->config().statusFilePath); }},
        {"store unreadable",
         [](Installation &i) {
             QFile f(i.manager->localDatabasePath());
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
        Installation i(root, base + QStringLiteral("/dev%1").arg(n++), "devR");
        i.open();
        i.sync();
        i.store->insert("TagSchema", QStringLiteral("r%1").arg(n))->setValue("title", "kept", true);
        i.save();
        const QString oldClient = i.clientId();
        const QString store = i.manager->localDatabasePath();
        i.close();
        i.manager = std::make_unique<QzSyncManager>(QzSyncManager::Options{
            QUrl::fromLocalFile(root), i.files.get(), i.dataFolder, i.deviceId, false, nullptr, {}});
        row.damage(i);
        i.manager.reset();
        i.open();
        EXPECT_TRUE(i.manager->freshBuild()) << row.name;
        EXPECT_NE(i.clientId(), oldClient) << row.name;
        const QStringList aside = QDir(i.dataFolder).entryList({"*.replaced-*"}, QDir::Dirs);
        EXPECT_EQ(aside.size(), 1) << row.name << ": the old store is moved aside, not deleted";
        if (!aside.isEmpty()) {
            const QDir moved(i.dataFolder + "/" + aside.first());
            EXPECT_TRUE(moved.exists(QFileInfo(store).fileName()) || !moved.entryList({"*.unreadable-*"}).isEmpty())
                << row.name;
        }
        i.sync();
        if (QString(row.name) != "own last file gone") {
            EXPECT_TRUE(i.store->find(QStringLiteral("r%1").arg(n))) << row.name << ": rebuilt from the files";
        }
        i.close();
    }
}

TEST_F(ManagerTest, FileEventsOutsideOwnFolderStartARun)
{
    a.open();
    b.open();
    a.sync();
    b.sync();
    int runs = 0;
    QObject::connect(b.manager.get(), &QzSyncManager::syncCompleted, [&](int) { ++runs; });
    const QString transactions = root + "/transactions/";
    b.manager->presenterDidChange("presentedSubitemDidAppear", transactions + b.clientId() + "/1/0.dat");
    b.manager->presenterDidChange("presentedItemDidChange", root);
    b.manager->presenterDidChange("presentedSubitemDidChange", root + "/info.json");
    EXPECT_FALSE(testsupport::spinUntil([&] { return runs > 0; }, 900));
    a.store->insert("TagSchema", "t")->setValue("title", "T", true);
    a.save();
    b.manager->presenterDidChange("presentedSubitemDidAppear", transactions + a.clientId() + "/1/0.dat");
    EXPECT_TRUE(testsupport::spinUntil([&] { return runs > 0; }, 3000));
    EXPECT_TRUE(b.store->find("t"));
    b.close();
    EXPECT_FALSE(testsupport::spinUntil([&] { return runs > 1; }, 700)) << "no run after shutdown";
}
