// A library installation over the SQLite store for the tests that kill one:
//   sync_killedworker stop <root> <data> <device> <before|after> <uid> <title>
// opens the library through its coordinated storage, gives the record the
// title (a new document when there is none) and saves; the engine's write
// stops for good at the transaction file, before or after storing it, and
// "stopped" on standard output says so. The parent then kills it.
//   sync_killedworker sim <coordinated|sealed> <root> <data> <device> <seed> <acks>
// runs an installation of the sync simulation that edits until killed.
#include "simnode.h"
#include "synctestutil.h"

#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

using namespace tavrel::sync;

namespace {

enum class StopAt { beforeFile, afterFile };

// The library's file store, unchanged, except that the process stops at the
// first transaction file it writes.
class StoppingFileStore final : public SyncFileStore
{
public:
    StoppingFileStore(std::unique_ptr<SyncFileStore> inner, StopAt at) : m_inner(std::move(inner)), m_at(at) {}

    QString fileExtension() const override { return m_inner->fileExtension(); }
    QString filePath(const QStringList &path) const override { return m_inner->filePath(path); }
    QStringList clientIds() override { return m_inner->clientIds(); }
    std::optional<QByteArray> readStored(const QStringList &path) override { return m_inner->readStored(path); }
    std::int64_t countTransactionFiles(const QString &clientId) override
    {
        return m_inner->countTransactionFiles(clientId);
    }
    bool startDownloading(const QStringList &path) override { return m_inner->startDownloading(path); }
    QByteArray seal(const QByteArray &plain) override { return m_inner->seal(plain); }
    QByteArray open(const QByteArray &stored) override { return m_inner->open(stored); }
    void writeStored(const QStringList &path, const QByteArray &stored) override
    {
        const bool transaction = path.value(0) == QLatin1String("transactions");
        if (transaction && m_at == StopAt::beforeFile)
            stop();
        m_inner->writeStored(path, stored);
        if (transaction && m_at == StopAt::afterFile)
            stop();
    }

private:
    [[noreturn]] static void stop()
    {
        std::fputs("stopped\n", stdout);
        std::fflush(stdout);
        for (;;)
            ::pause();
    }

    std::unique_ptr<SyncFileStore> m_inner;
    StopAt m_at;
};

int stopAtWrite(const QStringList &args)
{
    if (args.size() != 6)
        return 2;
    const QString &root = args[0];
    const StopAt at = args[3] == QLatin1String("before") ? StopAt::beforeFile : StopAt::afterFile;
    const QString &uid = args[4];
    auto files = std::make_unique<StoppingFileStore>(
        synctest::openLibraryFiles(root, synctest::LibraryAccess::coordinated), at);
    synctest::ModelInstallation node(root, args[1], args[2], std::move(files));
    node.open();
    tavrel::model::BaseSchema *record = tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(node.moc(), uid);
    if (!record) {
        record = node.moc()->insertNewObject(QStringLiteral("DocumentSchema"));
        record->qzSetValue(uid, QStringLiteral("uid"));
    }
    record->qzSetValue(args[5], QStringLiteral("title"));
    node.save();
    return 3; // the write stops before this
}

int simulate(const QStringList &args)
{
    if (args.size() != 6)
        return 2;
    const auto access = args[0] == QLatin1String("sealed") ? synctest::LibraryAccess::sealed
                                                           : synctest::LibraryAccess::coordinated;
    simnode::SqliteNode node(args[1], args[2], args[3], synctest::openLibraryFiles(args[1], access));
    simnode::editUntilKilled(node, args[4].toUInt(), args[5], true);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString mode = args.takeFirst();
    try {
        if (mode == QLatin1String("stop"))
            return stopAtWrite(args);
        if (mode == QLatin1String("sim"))
            return simulate(args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "killedworker: %s\n", e.what());
        return 1;
    }
    return 2;
}
