// An edit saved into the SQLite store travels even when the process is
// killed before its transaction file is stored, and only once when it is
// killed right after. The installation runs in a worker process over the
// library's coordinated storage; its write stops at the transaction file
// (before or after storing it) and the test kills it there, reopens the
// library and has a second installation read what was sent.

#include "synctestutil.h"

#include "common/testsupport.h"

#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/recordstore.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

enum class StopAt { beforeFile, afterFile };

struct KillCase
{
    const char *name;
    StopAt at;
    // Edit a record an earlier file sent, rather than insert one.
    bool editExisting;
    // The device never finished a first sync before: the next opening finds
    // no status to trust and rebuilds the store.
    bool beforeFirstSync = false;
};

void PrintTo(const KillCase &c, std::ostream *out)
{
    *out << c.name;
}

tavrel::model::BaseSchema *recordOf(synctest::ModelInstallation &node, const QString &uid)
{
    return tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(node.moc(), uid);
}

class JournalKillTest : public ::testing::TestWithParam<KillCase>
{
protected:
    void SetUp() override
    {
        m_base = testsupport::freshDir(QStringLiteral("journal-kill-%1").arg(GetParam().name));
        m_root = synctest::makeLibrary(m_base + "/library", synctest::LibraryAccess::coordinated);
    }

    std::unique_ptr<synctest::ModelInstallation> node(const QString &device,
                                                      std::unique_ptr<SyncFileStore> files = {})
    {
        if (!files)
            files = synctest::openLibraryFiles(m_root, synctest::LibraryAccess::coordinated);
        return std::make_unique<synctest::ModelInstallation>(m_root, m_base + "/" + device, device, std::move(files));
    }

    // Every line of the client that carries the uid with that title.
    int linesWith(synctest::ModelInstallation &node, const QString &uid, const QString &title)
    {
        int count = 0;
        for (const QJsonObject &line : synctest::linesSince(*node.files, node.clientId(), 0))
            if (line.value("_id").toString() == uid && line.value("title").toString() == title)
                ++count;
        return count;
    }

    QString m_base;
    QString m_root;
};

} // namespace

TEST_P(JournalKillTest, EditSavedBeforeTheKillIsSentOnceAtTheNextOpening)
{
    const KillCase &c = GetParam();
    const QString uid = QStringLiteral("journalrecord0000000000001");
    if (!c.beforeFirstSync) {
        auto first = node("device-a");
        first->open();
        first->sync();
        if (c.editExisting) {
            tavrel::model::BaseSchema *made = first->moc()->insertNewObject(QStringLiteral("DocumentSchema"));
            made->qzSetValue(uid, QStringLiteral("uid"));
            made->qzSetValue(QStringLiteral("before"), QStringLiteral("title"));
            ASSERT_TRUE(first->save());
        }
        first->close();
    }

    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(QStringLiteral(TAVREL_KILLEDWORKER),
                 {"stop", m_root, m_base + "/device-a", "device-a",
                  c.at == StopAt::beforeFile ? "before" : "after", uid, "after"});
    ASSERT_TRUE(worker.waitForStarted());
    QByteArray said;
    while (!said.contains("stopped\n") && worker.state() == QProcess::Running && worker.waitForReadyRead(120000))
        said += worker.readAllStandardOutput();
    said += worker.readAllStandardOutput();
    worker.kill();
    worker.waitForFinished();
    ASSERT_TRUE(said.contains("stopped\n")) << "the worker did not reach the transaction write: " << said.toStdString();

    auto reopened = node("device-a");
    reopened->open();
    reopened->session->manager->waitForWrites();
    ASSERT_NE(recordOf(*reopened, uid), nullptr);
    EXPECT_EQ(recordOf(*reopened, uid)->value(u"title").toString(), QStringLiteral("after"));
    EXPECT_EQ(linesWith(*reopened, uid, QStringLiteral("after")), 1);
    EXPECT_TRUE(reopened->session->store->journalEntries().empty());
    // Its first sync done, the device is no longer rebuilt at each opening.
    reopened->sync();
    const std::int64_t files = reopened->files->countTransactionFiles(reopened->clientId());
    reopened->close();

    // A later opening finds nothing left to send.
    reopened->open();
    reopened->session->manager->waitForWrites();
    EXPECT_EQ(reopened->files->countTransactionFiles(reopened->clientId()), files);
    reopened->close();

    auto second = node("device-b");
    second->open();
    second->sync();
    ASSERT_NE(recordOf(*second, uid), nullptr);
    EXPECT_EQ(recordOf(*second, uid)->value(u"title").toString(), QStringLiteral("after"));
    second->close();
}

INSTANTIATE_TEST_SUITE_P(Kills, JournalKillTest,
                         ::testing::Values(KillCase{"InsertBeforeFile", StopAt::beforeFile, false},
                                           KillCase{"InsertAfterFile", StopAt::afterFile, false},
                                           KillCase{"EditBeforeFile", StopAt::beforeFile, true},
                                           KillCase{"EditAfterFile", StopAt::afterFile, true},
                                           KillCase{"InsertBeforeFirstSyncBeforeFile", StopAt::beforeFile, false, true},
                                           KillCase{"InsertBeforeFirstSyncAfterFile", StopAt::afterFile, false, true}),
                         [](const ::testing::TestParamInfo<KillCase> &info) { return std::string(info.param.name); });
