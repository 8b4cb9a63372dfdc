// Five installations of one library share a folder through a sync client
// that delivers files late, out of order, cut short and twice; now and then
// one installation is killed (SIGKILL) in the middle of its work. At the end
// every installation holds the same records, every acknowledged change file
// was read by all others, and every chain verifies.
//
// Runs over the model's SQLite store and the library's coordinated storage,
// plain and sealed, as the application does; and over the in-memory double on
// a plain folder, which covers more seeds of the engine's own rules.
//
// Over the SQLite store a kill also meets the moment between the commit of
// a user's edit and the transaction file for it: the store's journal keeps
// the edit, and the next opening sends it.
//
// Seeded: TAVREL_SYNC_SIM_SEED=<n> replays one run.

#include "sync/changeline.h"
#include "foundation/qzid.h"
#include "sync/synctransaction.h"
#include "sync/syncvalues.h"

#include "common/testsupport.h"
#include "simnode.h"
#include "synctestutil.h"

#include "foundation/decimal.h"
#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

using namespace tavrel::sync;
using synctest::LibraryAccess;
using namespace simnode;

namespace {

constexpr int kInstallations = 5;

// Picks the node class and also the way an installation is killed: a forked child for memory, a
// separate worker process for sqlite.
enum class RecordStoreKind { memory, sqlite };

// Name and seed together form the name of the gtest case, so each pair may occur just once in the
// list of cases.
struct SimCase
{
    const char *name;
    RecordStoreKind store;
    LibraryAccess access;
    unsigned seed;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SimCase.
void PrintTo(const SimCase &simCase, std::ostream *out)
{
    *out << simCase.name << " seed " << simCase.seed;
}

// Plays the sync client between separate folders. Each installation works in a view of its own;
// publish() collects what the owners wrote into the truth folder and into memory, and deliver()
// copies it from memory to the other views. run() must come before verify(), which closes the
// nodes at its end.
class Simulation
{
public:
    // The seed is a parameter of its own because the environment may replace the one in simCase.
    Simulation(const SimCase &simCase, unsigned seed)
        : m_case(simCase),
          m_rng(seed), m_base(testsupport::freshDir(QStringLiteral("sim-%1-%2").arg(simCase.name).arg(seed)))
    {
        const QString truth = synctest::makeLibrary(m_base + "/truth", m_case.access);
        QFile info(truth + "/info.json");
        info.open(QIODevice::ReadOnly);
        // Every view gets the same bytes of info.json: the first file of each chain refers to the
        // checksum of this file, so a view with another one would start chains that do not fit the
        // truth folder.
        m_info = info.readAll();
        for (int i = 0; i < kInstallations; ++i) {
            const QString view = m_base + QStringLiteral("/view%1").arg(i);
            QDir().mkpath(view);
            writeFile(view + "/info.json", m_info);
            m_nodes.push_back(makeNode(view, m_base + QStringLiteral("/device%1").arg(i), QStringLiteral("device%1").arg(i)));
            m_nodes.back()->open();
            m_nodes.back()->sync();
        }
    }

    // The node comes back unopened, and the caller has to open it. Its data folder lies outside
    // the library root, so an installation's local state never travels with the shared files.
    std::unique_ptr<Node> makeNode(const QString &root, const QString &data, const QString &device) const
    {
        auto files = synctest::openLibraryFiles(root, m_case.access);
        if (m_case.store == RecordStoreKind::memory)
            return std::make_unique<MemoryNode>(root, data, device, std::move(files));
        return std::make_unique<SqliteNode>(root, data, device, std::move(files));
    }

    // Gives 0 to n - 1 and needs n of at least 1. Draws come from the one generator, so adding or
    // moving a call changes all that follows for a given seed.
    int random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    // What the owners have stored so far becomes visible to the courier.
    void publish()
    {
        // Takes names such as "12.dat" and passes over everything else in the folder, for example
        // "12.dat.tmp".
        static const QRegularExpression numbered(QStringLiteral("^\\d+\\.dat$"));
        for (int i = 0; i < kInstallations; ++i) {
            const QString view = m_nodes[size_t(i)]->libraryRoot();
            // Just the folders of the owner's own clients are read. The view also holds delivered
            // files of others, perhaps cut short, and these would look like a changed file under a
            // used index.
            for (const QString &client : m_ownClients[i]) {
                QDirIterator it(view + "/transactions/" + client, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString path = it.next();
                    if (!numbered.match(QFileInfo(path).fileName()).hasMatch())
                        continue;
                    // The path below the view, without the leading slash, is the same in every
                    // view and in the truth folder, so it serves as the key of the file.
                    const QString relative = path.mid(view.size() + 1);
                    QFile f(path);
                    f.open(QIODevice::ReadOnly);
                    const QByteArray bytes = f.readAll();
                    // The first sight of a file fixes its bytes for good. If the owner later has
                    // other bytes under the same path, an index was used twice; this is noted here
                    // and reported in verify().
                    const auto known = m_published.find(relative);
                    if (known == m_published.end()) {
                        m_published[relative] = {i, bytes};
                        writeFile(m_base + "/truth/" + relative, bytes);
                    } else if (known->second.second != bytes) {
                        m_failures << "index reused: " + relative;
                    }
                }
            }
        }
    }

    // Delivers some published files to other views: late, in any order,
    // sometimes cut short first, sometimes twice.
    void deliver(double probability, bool allowPartial)
    {
        for (const auto &[relative, origin] : m_published) {
            for (int target = 0; target < kInstallations; ++target) {
                if (target == origin.first || !chance(probability))
                    continue;
                // A pair not seen before starts at 0. It moves to 1 when a cut copy is written and
                // to 2 with the whole file; from 2 it is written again in one of twenty draws,
                // which gives the duplicates.
                auto &state = m_delivered[{relative, target}];
                if (state == 2 && !chance(0.05))
                    continue;
                const QString path = m_nodes[size_t(target)]->libraryRoot() + "/" + relative;
                // Cutting is possible from state 0 only, so a file arrives cut at most once per
                // view and a complete copy is never replaced by a shorter one.
                if (state == 0 && allowPartial && chance(0.3)) {
                    const QByteArray &bytes = origin.second;
                    // The cut copy has at least one byte and lacks at least one: for 10 bytes
                    // random(9) gives 0 to 8, so 1 to 9 are written. This needs files of two bytes
                    // or more.
                    writeFile(path, bytes.left(1 + random(int(bytes.size()) - 1)));
                    state = 1;
                } else {
                    writeFile(path, origin.second);
                    state = 2;
                }
            }
        }
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // The folder of a client does not exist in a view until the first of its files arrives.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }

    // publish() sees just the clients noted here, so this has to follow each opening. Ids add up
    // in a set, so files under an earlier id are still collected if a reopened installation has a
    // new one.
    void noteClient(int i) { m_ownClients[i].insert(m_nodes[size_t(i)]->clientId()); }

    // Runs installation i in a child process that edits until it is killed.
    void killDuringWork(int i)
    {
        Node &node = *m_nodes[size_t(i)];
        // Closed first, because the child opens the same folders itself; two processes must not
        // work as one installation.
        node.close();
        const QString ackPath = m_base + QStringLiteral("/ack%1").arg(m_kills);
        // Drawn in the parent, so that the child's edits depend on the seed of the run as well.
        const unsigned childSeed = unsigned(m_rng());
        if (m_case.store == RecordStoreKind::sqlite) {
            // The record store's write queue runs on a thread pool, which a
            // forked child would not have: the worker is a process of its own.
            QProcess worker;
            worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            worker.start(QStringLiteral(TAVREL_KILLEDWORKER),
                         {"sim", m_case.access == LibraryAccess::sealed ? "sealed" : "coordinated", node.libraryRoot(),
                          node.dataFolder(), node.deviceId(), QString::number(childSeed), ackPath});
            ASSERT_TRUE(worker.waitForStarted());
            // Waiting for the word of the worker puts the kill among its edits and not into the
            // start of the process. Output can arrive in pieces, so it is gathered until the whole
            // line is there; each wait ends after two minutes at the latest.
            QByteArray said;
            while (!said.contains("open\n") && worker.state() == QProcess::Running && worker.waitForReadyRead(120000))
                said += worker.readAllStandardOutput();
            ASSERT_TRUE(said.contains("open\n")) << "the worker did not open the library";
            // From 2 ms to just under 42 ms, so the kill meets the worker after few or many edits
            // and at any point within one.
            usleep(useconds_t(2000 + random(40000)));
            worker.kill();
            worker.waitForFinished();
        } else {
            const pid_t pid = fork();
            // The child never comes back from this call. If it did, it would go on running the
            // rest of the test as a second copy of the parent.
            if (pid == 0)
                editUntilKilled(node, childSeed, ackPath, false);
            ASSERT_GT(pid, 0);
            usleep(useconds_t(2000 + random(40000)));
            ::kill(pid, SIGKILL);
            int status = 0;
            // Besides collecting the child, this makes sure that it is gone before the parent
            // opens the installation again.
            waitpid(pid, &status, 0);
        }
        ++m_kills;
        // The file may be missing if the kill came before the child created it, and then nothing
        // was acknowledged. The empty piece after the last newline has one part and is skipped.
        QFile acks(ackPath);
        if (acks.open(QIODevice::ReadOnly))
            for (const QByteArray &line : acks.readAll().split('\n'))
                if (const auto parts = line.split(' '); parts.size() == 2)
                    m_acknowledged.insert({QString::fromUtf8(parts[0]), parts[1].toLongLong()});
        // Opening after the kill is where the installation has to recover; from here on the parent
        // goes on with it as before.
        node.open();
        noteClient(i);
    }

    void run(int steps)
    {
        for (int i = 0; i < kInstallations; ++i)
            noteClient(i);
        for (int step = 0; step < steps; ++step) {
            const int i = random(kInstallations);
            Node &node = *m_nodes[size_t(i)];
            // Of 20 draws, 0 to 11 edit, 12 to 17 sync, and 18 kills until four kills are reached.
            // 19 does nothing, but files are still published and delivered after it.
            const int what = random(20);
            if (what < 12) {
                simulatedEdit(node, m_rng);
                // localIndex is the index the next file will get: at 3, files 0 to 2 exist and 2
                // is noted as acknowledged. At 0 there is no file yet.
                const SyncStatus s = node.status();
                if (s.localIndex > 0)
                    m_acknowledged.insert({s.localClientId, s.localIndex - 1});
            } else if (what < 18) {
                node.sync();
            } else if (what == 18 && m_kills < 4) {
                killDuringWork(i);
            }
            publish();
            deliver(0.3, true);
        }
        // The sync client catches up, everyone syncs until nothing changes.
        for (int round = 0; round < 6; ++round) {
            // What a node writes while syncing is published in the next round at the earliest,
            // which is why one pass would not be enough.
            publish();
            // Probability 1 reaches every view, and without cutting each file left partial by the
            // steps above is now completed.
            deliver(1.0, false);
            for (auto &node : m_nodes)
                node->sync();
        }
    }

    // Soft-deleted records are left out, so an installation that holds a record as deleted agrees
    // with one that does not hold it at all.
    static std::map<QString, QJsonObject> liveRecords(Node &node)
    {
        std::map<QString, QJsonObject> out;
        const QJsonObject all = node.snapshot();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (!it.value().toObject().value("deleted_").toBool()) {
                QJsonObject record = it.value().toObject();
                // An empty tag set and no tag set are the same.
                const QJsonValue tags = record.value("tagsJson");
                if (tags.isNull() || tags.toString() == "{}" || (tags.isObject() && tags.toObject().isEmpty()))
                    record.remove("tagsJson");
                out[it.key()] = record;
            }
        return out;
    }

    // Compares each installation with the reference in both directions, then the read progress,
    // then the chains. The nodes stay open until the end because their snapshots and status are
    // needed throughout.
    void verify()
    {
        EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join("\n").toStdString();
        // A fresh installation built from the complete folder is the reference.
        const auto reference = makeNode(m_base + "/truth", m_base + "/reference", "reference");
        reference->open();
        reference->sync();
        const auto expected = liveRecords(*reference);
        // Without this, installations that all lost everything would agree with an empty
        // reference.
        EXPECT_GT(expected.size(), 0u);
        for (int i = 0; i < kInstallations; ++i) {
            const auto actual = liveRecords(*m_nodes[size_t(i)]);
            EXPECT_EQ(actual.size(), expected.size()) << "installation " << i;
            for (const auto &[uid, record] : actual)
                if (!expected.count(uid))
                    ADD_FAILURE() << "installation " << i << " has extra " << uid.toStdString() << " "
                                  << QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString() << " in reference: "
                                  << QJsonDocument(reference->snapshot().value(uid).toObject()).toJson(QJsonDocument::Compact).toStdString()
                                  << " lines: " << linesOf(uid).toStdString();
            for (const auto &[uid, record] : expected) {
                const auto it = actual.find(uid);
                if (it == actual.end()) {
                    // Collected for the failure message alone: the files whose bytes contain the
                    // uid, and how far this installation has read each client. Together they tell
                    // a file not read from one read but not applied.
                    QString where;
                    QDirIterator files(m_base + "/truth/transactions", QDir::Files, QDirIterator::Subdirectories);
                    while (files.hasNext()) {
                        const QString path = files.next();
                        QFile f(path);
                        f.open(QIODevice::ReadOnly);
                        if (f.readAll().contains(uid.toUtf8()))
                            where += path.mid(m_base.size()) + " ";
                    }
                    const SyncStatus s = m_nodes[size_t(i)]->status();
                    QString progress;
                    for (auto p = s.remoteClientIndex.begin(); p != s.remoteClientIndex.end(); ++p)
                        progress += p.key() + "=" + QString::number(p.value()) + " ";
                    ADD_FAILURE() << "installation " << i << " (" << s.localClientId.toStdString() << ") lacks "
                                  << uid.toStdString() << " written in " << where.toStdString() << " progress "
                                  << progress.toStdString();
                    // There is no record to compare, and it must not be dereferenced below.
                    continue;
                }
                EXPECT_EQ(it->second, record) << "installation " << i << " record " << uid.toStdString() << "\n"
                                              << QJsonDocument(it->second).toJson().toStdString()
                                              << QJsonDocument(record).toJson().toStdString() << linesOf(uid).toStdString();
            }
        }
        // Every acknowledged file was read by every other installation.
        for (const auto &[client, index] : m_acknowledged)
            for (auto &node : m_nodes) {
                // Progress counts files read, so index 4 needs a value of at least 5. A client
                // never read counts as 0 and fails even for index 0. The writer itself is skipped,
                // since it does not list its own files as remote.
                const SyncStatus s = node->status();
                if (s.localClientId == client)
                    continue;
                EXPECT_GT(s.remoteClientIndex.value(client, 0), index) << client.toStdString() << "." << index;
            }
        // Every chain in the folder verifies from the info file on.
        const auto truth = synctest::openLibraryFiles(m_base + "/truth", m_case.access);
        for (const QString &client : truth->clientIds()) {
            // The first file must name the checksum of the info file as its predecessor, and each
            // later one the checksum of the file before it.
            QString previous = *truth->infoFileChecksum();
            std::int64_t index = 0;
            while (const auto file = truth->readTransactionFile(client, index)) {
                const auto parsed = tavrel::storage::parseTransactionFile(file->first, true);
                EXPECT_EQ(parsed.header.p, previous) << client.toStdString() << "." << index;
                previous = file->second;
                ++index;
            }
            // The loop stops at the first missing index, so a gap shows as a difference: with
            // files 0, 1 and 3 it ends at 2 while three files are there.
            EXPECT_EQ(index, truth->countTransactionFiles(client)) << client.toStdString() << ": no gaps";
        }
        reference->close();
        for (auto &node : m_nodes)
            node->close();
    }

    int kills() const { return m_kills; }

    // Lists the change lines for one record, client by client in index order, each with the first
    // four characters of the client id. gtest evaluates streamed messages just on failure, so
    // reading the whole folder again costs a passing run nothing.
    QString linesOf(const QString &uid)
    {
        QString out;
        const auto truth = synctest::openLibraryFiles(m_base + "/truth", m_case.access);
        for (const QString &client : truth->clientIds())
            for (std::int64_t index = 0;; ++index) {
                const auto file = truth->readTransactionFile(client, index);
                if (!file)
                    break;
                for (const auto &line : tavrel::storage::parseTransactionFile(file->first, true).lines)
                    if (line.toObject().value("_id").toString() == uid)
                        out += "\n  " + client.left(4) + "." + QString::number(index) + " "
                               + QString::fromUtf8(writeChangeLine(line.toObject()));
            }
        return out;
    }

private:
    SimCase m_case;
    std::mt19937 m_rng;
    QString m_base;
    QByteArray m_info;
    // The position is the number of the installation, the same number used in m_ownClients, as
    // owner in m_published and as target in m_delivered.
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::map<int, std::set<QString>> m_ownClients;
    // Relative path to owner and bytes. Delivery uses these bytes and not the owner's file, so
    // each view gets what was first published.
    std::map<QString, std::pair<int, QByteArray>> m_published;
    std::map<std::pair<QString, int>, int> m_delivered; // 1 partial, 2 complete
    // Client id and index of files whose edit was reported as saved, by the parent or by a killed
    // child. verify() demands that none of them is lost.
    std::set<std::pair<QString, std::int64_t>> m_acknowledged;
    QStringList m_failures;
    int m_kills = 0;
};

class SyncSimulation : public ::testing::TestWithParam<SimCase>
{
};

} // namespace

TEST_P(SyncSimulation, FiveInstallationsConverge)
{
    unsigned seed = GetParam().seed;
    // The variable applies to every case of the suite; the names of the cases still show the seeds
    // of the list.
    if (const QByteArray env = qgetenv("TAVREL_SYNC_SIM_SEED"); !env.isEmpty())
        seed = env.toUInt();
    SCOPED_TRACE(testing::Message() << "replay with TAVREL_SYNC_SIM_SEED=" << seed);
    Simulation simulation(GetParam(), seed);
    simulation.run(300);
    // A run without a kill would leave recovery untested. With one chance in twenty per step, 300
    // steps all miss it about twice in ten million runs.
    EXPECT_GT(simulation.kills(), 0);
    simulation.verify();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncSimulation,
                         ::testing::Values(SimCase{"SqliteCoordinated", RecordStoreKind::sqlite, LibraryAccess::coordinated, 1u},
                                           SimCase{"SqliteSealed", RecordStoreKind::sqlite, LibraryAccess::sealed, 2u},
                                           SimCase{"MemoryFolder", RecordStoreKind::memory, LibraryAccess::folder, 1u},
                                           SimCase{"MemoryFolder", RecordStoreKind::memory, LibraryAccess::folder, 2u},
                                           SimCase{"MemoryFolder", RecordStoreKind::memory, LibraryAccess::folder, 3u}),
                         [](const ::testing::TestParamInfo<SimCase> &info) {
                             // gtest wants unique names of letters, digits and underscores; the
                             // seed keeps the three memory cases apart, as in "MemoryFolder_2".
                             return std::string(info.param.name) + "_" + std::to_string(info.param.seed);
                         });
