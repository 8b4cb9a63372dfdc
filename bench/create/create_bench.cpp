// A full copy of a library of 10,000 documents with their files (about
// 1 GB) against `cp -a` of the same folder, side by side in each iteration
// (goal: at most 1.5x), with the peak resident memory of the copy, which
// holds one file at a time (goal: bounded by a file's size, not the
// library's). Plain and sealed (the sealed one opens every file with the old
// key and seals it with a new one). The library is made once under
// TAVREL_BENCH_DIR (default /tmp) and removed at the end.
#include "create/fullcopy.h"

#include "foundation/qzid.h"
#include "storage/assetinfo.h"
#include "storage/qzcrypto.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "sync/synctransaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "../support/benchmain.h"
#include "../support/residentmemory.h"
#include "../support/documentlines.h"

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kDocuments = 10000;
constexpr int kFileSize = 100 * 1024;
constexpr int kLinesPerFile = 100;
const QString kPassword = QStringLiteral("benchmark password");

QString benchDir()
{
    return qEnvironmentVariableIsSet("TAVREL_BENCH_DIR") ? qEnvironmentVariable("TAVREL_BENCH_DIR")
                                                         : QStringLiteral("/tmp");
}

// One library folder: the documents' change lines in files of a hundred,
// each naming its asset file, all written by one installation.
struct Library
{
    explicit Library(bool sealed) : dir(benchDir() + QStringLiteral("/tavrel-create-bench-XXXXXX"))
    {
        root = dir.path() + QStringLiteral("/source.tavrelhub");
        QDir().mkpath(root);
        storage = std::make_unique<tavrel::storage::QzStorageSystem>(root);
        storage->setFileExtension(QStringLiteral(".dat"));
        tavrel::storage::SyncInfoFile info;
        info.workspaceId = tavrel::foundation::qzNewId();
        info.createClientId = tavrel::foundation::qzNewId();
        if (sealed)
            info.encryption = tavrel::storage::createEncryptionInfo(kPassword, *storage);
        QString previous = tavrel::storage::writeInfoFile(info, *storage);
        const QString client = tavrel::foundation::qzNewId();
        std::mt19937 random(7);
        QByteArray file(kFileSize, '\0');
        std::vector<QJsonObject> lines;
        qint64 transaction = 0;
        for (int i = 0; i < kDocuments; ++i) {
            for (int b = 0; b < kFileSize; b += 4) {
                const quint32 word = random();
                std::memcpy(file.data() + b, &word, 4);
            }
            const tavrel::storage::AssetContent content(file, QStringLiteral("Invoice %1.pdf").arg(i),
                                                        QStringLiteral("application/pdf"));
            storage->write(storage->numberedPath(QStringLiteral("assets"), client, i), file);
            QJsonObject line =
                bench::documentLine(QStringLiteral("1000000000000000%1").arg(i, 10, 10, QLatin1Char('0')), i);
            line.insert(QStringLiteral("asset"), tavrel::storage::makeAssetUrl(client, i, content));
            lines.push_back(line);
            if (int(lines.size()) == kLinesPerFile || i == kDocuments - 1) {
                const QByteArray stored = storage->write(
                    storage->numberedPath(QStringLiteral("transactions"), client, transaction++),
                    tavrel::sync::buildTransactionData(lines, 1700000000 + i, previous, std::nullopt));
                previous = tavrel::storage::qzChecksumText(stored);
                lines.clear();
            }
        }
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<tavrel::storage::QzStorageSystem> storage;
};

void BM_FullCopyAgainstCpA(benchmark::State &state)
{
    const bool sealed = state.range(0) != 0;
    static std::unique_ptr<Library> libraries[2];
    auto &library = libraries[sealed ? 1 : 0];
    if (!library)
        library = std::make_unique<Library>(sealed);
    double copySeconds = 0;
    double cpSeconds = 0;
    double cpSyncSeconds = 0;
    double peak = 0;
    double before = 0;
    for (auto _ : state) {
        const QString copyTarget = library->dir.path() + QStringLiteral("/copy.tavrelhub");
        const QString cpTarget = library->dir.path() + QStringLiteral("/cp.tavrelhub");

        QElapsedTimer timer;
        timer.start();
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), library->root, cpTarget});
        if (!cp.waitForFinished(600000) || cp.exitCode() != 0) {
            state.SkipWithError("cp -a failed");
            return;
        }
        cpSeconds += double(timer.nsecsElapsed()) / 1e9;
        // cp leaves its files unsynced; the copy syncs its folder before it
        // counts as written. The same for cp's files, for comparison.
        QProcess sync;
        sync.start(QStringLiteral("sync"), {QStringLiteral("-f"), cpTarget});
        sync.waitForFinished(600000);
        cpSyncSeconds += double(timer.nsecsElapsed()) / 1e9;

        before = bench::statusMB("VmRSS:");
        bench::resetPeak();
        timer.restart();
        const tavrel::create::FullCopyReport report = tavrel::create::writeFullCopy(
            *library->storage, copyTarget,
            tavrel::create::FullCopyOptions{false, sealed ? std::optional<QString>(kPassword + QStringLiteral(" new"))
                                                          : std::nullopt});
        copySeconds += double(timer.nsecsElapsed()) / 1e9;
        peak = std::max(peak, bench::statusMB("VmHWM:"));
        if (!report.succeeded || report.copiedAssets != kDocuments) {
            state.SkipWithError(report.error.toStdString().c_str());
            return;
        }
        state.PauseTiming();
        QDir(copyTarget).removeRecursively();
        QDir(cpTarget).removeRecursively();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["copy_s"] = copySeconds / n;
    state.counters["cp_a_s"] = cpSeconds / n;
    state.counters["cp_a_sync_s"] = cpSyncSeconds / n;
    state.counters["ratio"] = copySeconds / cpSeconds;
    state.counters["ratio_synced"] = copySeconds / cpSyncSeconds;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_MB"] = peak;
    // The library goes with the last run of its kind.
    if (state.range(0) == 1)
        libraries[0].reset(), libraries[1].reset();
}

BENCHMARK(BM_FullCopyAgainstCpA)->ArgName("sealed")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

TAVREL_BENCHMARK_MAIN()
