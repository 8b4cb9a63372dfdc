// The web side's figures, side by side in one run:
// - GET_/all over 100,000 documents, through the REST handler as the page
//   asks it, against writing the same record forms with the JSON writer
//   alone (goal: at most 1.5x); beside them the same request on the
//   library opened anew, whose main context holds none of the records (read
//   from the store on the request's worker, goal the same), and the answer
//   made as before: every record fetched into the context, its form made,
//   then the array of forms written;
// - the change history of an entry with 1,000 lines across 5 installations
//   (goal: under 100 ms);
// - the local server handing out a 20 MB file of a sealed library against
//   reading and opening it in process (goal: at least 0.8x the throughput),
//   and 50 clients on loopback for 30 s (goal: no error; requests per second).
#include "support/libraryfixture.h"

#include "foundation/qzid.h"
#include "foundation/qzjson.h"
#include "library/kvtavrellibrary.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/documentschema.h"
#include "model/records/recordform.h"
#include "storage/qzcrypto.h"
#include "storage/qzlibraryassets.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"
#include "web/appresthandler.h"
#include "web/changehistory.h"
#include "web/librarywebservers.h"
#include "web/recordsroutes.h"
#include "web/vuebasecore.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QUrl>

#include "../support/benchmain.h"
#include "../support/benchlibrary.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Besides setting the size of the records library, this is the floor for two checks: the answer
// must hold at least this many "_id" keys, and the written text at least this many bytes.
constexpr int kDocuments = 100000;
constexpr int kInstallations = 5;
// Must divide evenly by kInstallations. The fixture writes 1000 / 5 = 200 entry changes per
// installation, and BM_HistoryOfAnEntry expects exactly this total back.
constexpr int kHistoryLines = 1000;
// 20,971,520 bytes. Both asset benchmarks compare what they received with this exact size, so the
// stored file must keep it.
constexpr qsizetype kAssetBytes = 20 * 1024 * 1024;
constexpr int kClients = 50;

// One GET as a scripting client sends it, read in large pieces until the
// server closes; the body's size, or -1 when the answer was no 200.
qsizetype fetchWhole(int port, const std::string &path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    qsizetype body = -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // "Connection: close" is what ends the read loop below: the body is counted until recv
        // reports the end of the stream, and Content-Length is never looked at.
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == ssize_t(request.size())) {
            std::vector<char> buffer(1 << 20);
            std::string head;
            qsizetype total = 0;
            qsizetype headEnd = -1;
            // A close and a receive error both end the loop. A transfer that breaks off after the
            // head therefore gives a smaller count, not -1, which is why callers compare the
            // result with the size they expect.
            for (;;) {
                const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (got <= 0)
                    break;
                // The head may arrive in several pieces, so it is collected until the blank line
                // shows up.
                if (headEnd < 0) {
                    head.append(buffer.data(), std::size_t(got));
                    const auto end = head.find("\r\n\r\n");
                    if (end != std::string::npos) {
                        headEnd = qsizetype(end) + 4;
                        // Body bytes that came along with the end of the head count too. If the
                        // collected text has 1000 bytes and the blank line starts at 196, headEnd
                        // is 200 and total starts at 800.
                        total = qsizetype(head.size()) - headEnd;
                    }
                } else {
                    total += got;
                }
            }
            // The status is judged only after a complete head was seen; without one, body stays
            // -1.
            if (headEnd > 0 && head.rfind("HTTP/1.1 200", 0) == 0)
                body = total;
        }
    }
    ::close(fd);
    return body;
}

// Runs f on another thread and returns its result, or rethrows its exception, on the calling
// thread. The call does not return before f has finished, so callers can pass lambdas that capture
// their locals by reference. It belongs on the main thread, whose events it processes.
template <typename F>
auto onWorker(F &&f)
{
    // The server and the records steps wait for the main thread: keep its
    // loop running while the work is done elsewhere.
    auto future = std::async(std::launch::async, std::forward<F>(f));
    // The launch policy above must stay async: a deferred future never reports ready, and this
    // loop would not end. The zero wait only polls, so that the thread goes straight back to its
    // events.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

// --- Records

// A library of kDocuments documents and the web screen over it. Reopened:
// opened anew after they were saved, so that the main context holds none of
// them and every record comes from the store.
struct RecordsFixture
{
    // Leaves screen null when the library does not open, the first time or the second; the
    // benchmarks test screen before they use anything else here.
    RecordsFixture(const QString &name, bool reopened) : device(name)
    {
        const QString root = librarytest::makeLibraryFolder(name);
        opened = librarytest::openLibrary(device, root);
        if (!opened.library)
            return;
        bench::saveDocuments(opened.library->moc().get(), kDocuments);
        if (reopened) {
            // Lets go of the first library before the folder is opened again. With the second
            // assignment alone, the new library would be opened while the old one was still held.
            opened = librarytest::OpenedLibrary();
            opened = librarytest::openLibrary(device, root);
        }
        if (!opened.library)
            return;
        tavrel::web::WebAppServices services;
        services.library = opened.library;
        screen = std::make_unique<tavrel::web::VueBaseCore>(services);
        screen->setupWebView();
    }
    // Members are destroyed in reverse order: the screen goes before the library it shows, and the
    // library before the device it was opened with.
    librarytest::Device device;
    librarytest::OpenedLibrary opened;
    std::unique_ptr<tavrel::web::VueBaseCore> screen;
};

// Built on the first call and then shared by three benchmarks, so that the handler, the earlier
// way and the writer alone work on the same records. The first call comes before the timed loop,
// which keeps the building out of the figures.
RecordsFixture &records()
{
    static RecordsFixture f(QStringLiteral("bench-web-records"), false);
    return f;
}

// GET_/all through the REST handler, as the page asks it; the answer's size.
qsizetype getAll(tavrel::web::VueBaseCore &screen, benchmark::State &state)
{
    std::optional<tavrel::web::AppRESTReply> reply;
    // The callback writes into the local reply by reference. The loop below keeps this frame alive
    // until an answer has come, whether that happens during the call or later from the event loop.
    screen.rest().handle(tavrel::web::AppRESTRequest::fromUrl(QStringLiteral("GET"), QUrl(QStringLiteral("app-rest://localhost/all")),
                                                              tavrel::web::appOrigin()),
                         [&reply](const tavrel::web::AppRESTReply &r) { reply = r; });
    while (!reply)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // A lower bound, since records other than the saved documents may carry the key as well. The
    // count scans the whole body and runs within the caller's timed loop, so it is part of the
    // measured time.
    if (reply->status != 200 || reply->body.count("\"_id\"") < kDocuments) {
        // SkipWithError only marks the run as failed and does not leave the loop; the -1 tells the
        // caller to break.
        state.SkipWithError("GET_/all did not answer every document");
        return -1;
    }
    return reply->body.size();
}

void BM_GetAllRecords(benchmark::State &state)
{
    RecordsFixture &f = records();
    if (!f.screen) {
        state.SkipWithError("the library did not open");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = getAll(*f.screen, state);
        if (bytes < 0)
            break;
    }
    state.counters["bytes"] = double(bytes);
}
// Wall time is what counts here, because part of the work may run on other threads, which the main
// thread's CPU time would miss.
BENCHMARK(BM_GetAllRecords)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The main context holds none of the records: every one is read from the
// store on the request's worker.
void BM_AllRecordsFromTheStore(benchmark::State &state)
{
    // Needs a library of its own: the one from records() still has the context through which its
    // documents were saved.
    static RecordsFixture f(QStringLiteral("bench-web-stored"), true);
    if (!f.screen) {
        state.SkipWithError("the library did not open");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = getAll(*f.screen, state);
        if (bytes < 0)
            break;
    }
    state.counters["bytes"] = double(bytes);
    // Shows whether the premise held to the end: a figure near kDocuments would mean that the
    // context had been filled after all, and that the timings no longer stand for reading from the
    // store.
    state.counters["held"] = double(f.opened.library->moc()->loadedRecordCount());
}
BENCHMARK(BM_AllRecordsFromTheStore)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Fetching, making the forms and writing all lie inside the timed loop, so this compares with the
// whole request in BM_GetAllRecords, not with the writer alone.
void BM_AllRecordsAsFormsBefore(benchmark::State &state)
{
    RecordsFixture &f = records();
    if (!f.screen) {
        state.SkipWithError("the library did not open");
        return;
    }
    for (auto _ : state) {
        tavrel::foundation::QzJSONValue::Array forms;
        // Records marked as deleted are left out by the predicate, and a record that yields no
        // form is skipped without an error.
        for (const auto *record : f.opened.library->moc()->qzFetch(
                 QStringLiteral("BaseSchema"), tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"))))
            if (auto form = tavrel::model::toJsonRecord(*record))
                forms.emplace_back(std::move(*form));
        const QByteArray text = tavrel::foundation::qzJSONStringifyUtf8(tavrel::foundation::QzJSONValue(std::move(forms)), true);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_AllRecordsAsFormsBefore)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The base for the 1.5x goal. The forms are made once before the loop, so only the writing is
// timed; if it takes 400 ms, GET_/all may take 600 ms. The predicate and the writer's arguments
// must match those in BM_AllRecordsAsFormsBefore for the figures to be comparable.
void BM_JsonWriterAloneAnchor(benchmark::State &state)
{
    RecordsFixture &f = records();
    if (!f.screen) {
        state.SkipWithError("the library did not open");
        return;
    }
    tavrel::foundation::QzJSONValue::Array forms;
    for (const auto *record : f.opened.library->moc()->qzFetch(QStringLiteral("BaseSchema"),
                                                                tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"))))
        if (auto form = tavrel::model::toJsonRecord(*record))
            forms.emplace_back(std::move(*form));
    const tavrel::foundation::QzJSONValue all(std::move(forms));
    for (auto _ : state) {
        const QByteArray text = tavrel::foundation::qzJSONStringifyUtf8(all, true);
        benchmark::DoNotOptimize(text.data());
        // A rough check against empty or cut-off output: even the shortest form takes more than
        // one byte.
        if (text.size() < kDocuments) {
            state.SkipWithError("the forms were not written");
            break;
        }
    }
}
BENCHMARK(BM_JsonWriterAloneAnchor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// --- History

struct HistoryFixture
{
    // Writes the transaction files straight into the library folder and opens the library only
    // afterwards, so that the whole history is there when it opens. Each installation has its own
    // chain of 200 files, and all chains start from the checksum of the info file.
    HistoryFixture() : device(QStringLiteral("bench-web-history"))
    {
        const QString root = librarytest::makeLibraryFolder(QStringLiteral("bench-web-history"));
        tavrel::sync::FolderFileStore files(root);
        const auto start = files.infoFileChecksum();
        uid = tavrel::foundation::qzNewId();
        const int perInstallation = kHistoryLines / kInstallations;
        for (int c = 0; c < kInstallations; ++c) {
            const QString client = tavrel::foundation::qzNewId();
            std::optional<QString> previous = start;
            for (int i = 0; i < perInstallation; ++i) {
                // The entry's change among other records' lines, as a busy
                // installation writes them.
                std::vector<QJsonObject> lines;
                // Four foreign lines to each line of the entry: 1,000 files hold 5,000 lines, of
                // which the history must pick out 1,000.
                for (int other = 0; other < 4; ++other)
                    lines.push_back(QJsonObject{{"_id", tavrel::foundation::qzNewId()}, {"_type", "doc"}, {"_v", 1},
                                                {"title", QStringLiteral("Other %1").arg(other)}});
                // The version is distinct across installations: c = 0, i = 0 gives 1, and c = 4, i
                // = 199 gives 4 * 200 + 199 + 1 = 1000. The number passed to buildTransactionData
                // below depends on i alone, so it repeats in each installation.
                lines.push_back(QJsonObject{{"_id", uid}, {"_type", "doc"}, {"_v", c * perInstallation + i + 1},
                                            {"title", QStringLiteral("Edit %1 on %2").arg(i).arg(c)}});
                const QByteArray plain = tavrel::sync::buildTransactionData(lines, 1700000000 + i, previous, std::nullopt);
                // Each file names its predecessor by checksum, so a file must be written before
                // the next one can be built. The checksum comes from what writeSealed returns, not
                // from the plain data.
                previous = tavrel::storage::qzChecksumText(
                    files.writeSealed(tavrel::sync::transactionPath(client, i, files.fileExtension()), plain));
            }
        }
        opened = librarytest::openLibrary(device, root);
    }
    librarytest::Device device;
    librarytest::OpenedLibrary opened;
    QString uid;
};

void BM_HistoryOfAnEntry(benchmark::State &state)
{
    static HistoryFixture f;
    if (!f.opened.library || !f.opened.library->isReady()) {
        state.SkipWithError("the library did not open");
        return;
    }
    for (auto _ : state) {
        const auto history = tavrel::web::loadRawHistory(f.uid, *f.opened.library);
        // The count must match exactly; a missing line and a foreign one both fail the run.
        if (history.transactions.size() != std::size_t(kHistoryLines)) {
            state.SkipWithError("the history lacks lines");
            break;
        }
    }
}
BENCHMARK(BM_HistoryOfAnEntry)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// --- Local server

struct ServerFixture
{
    // Returns early when the sealed library does not open, which leaves server null and both uids
    // empty. serverReady tests for that, so nothing may use this fixture before asking it.
    ServerFixture() : device(QStringLiteral("bench-web-server"))
    {
        librarytest::LibrarySpec spec;
        spec.password = QStringLiteral("correct horse battery");
        opened = librarytest::openLibrary(device, librarytest::makeLibraryFolder(QStringLiteral("bench-web-server"), spec),
                                          {*spec.password});
        if (!opened.library || !opened.library->isReady())
            return;
        auto &library = *opened.library;
        QByteArray big(kAssetBytes, '\0');
        // Fills the file with varied bytes that are the same in each run. For i = 1, 2654435761 >>
        // 13 is 324027, whose low byte is 187. The product is computed in 64 bits and stays far
        // below the limit for 20 MB.
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 2654435761u) >> 13);
        // Nine bytes replace nine bytes, so the size stays kAssetBytes, as the benchmarks demand.
        big.replace(0, 9, "%PDF-1.7\n");
        bigUid = attach(library, big, QStringLiteral("big.pdf"));
        smallUid = attach(library, QByteArray("%PDF-1.4\n") + QByteArray(64 * 1024, 'x'), QStringLiteral("small.pdf"));
        server = tavrel::web::startLibraryWebServer(library);
    }
    // Adds a document, stores the bytes as its asset and returns the document's uid, or an empty
    // string when storing fails. Only the storing runs on the worker; the record is changed and
    // saved on the calling thread.
    QString attach(tavrel::library::KVTavrelLibrary &library, const QByteArray &bytes, const QString &name)
    {
        const QString uid = librarytest::addDocument(library, name);
        const auto url = onWorker([&] {
            return library.libraryAssets()->qzAssetStoreInLibrary(bytes, name, QStringLiteral("application/pdf"), {});
        });
        if (!url)
            return QString();
        tavrel::model::DocumentSchema::qzGetRecord(library.moc().get(), uid)->setAsset(*url);
        library.moc()->qzSaveAndHandleError();
        // Kept for the in-process benchmark, which reads by asset URL, while the server is asked
        // by document uid.
        assetUrls.insert(uid, *url);
        return uid;
    }
    // Gives only the path of the URL, since fetchWhole and the HTTP client take host and port
    // separately. It dereferences server, so serverReady must have passed.
    std::string pathOf(const QString &uid) const
    {
        return QUrl(server->address() + QStringLiteral("/asset/") + uid).path().toStdString();
    }

    librarytest::Device device;
    librarytest::OpenedLibrary opened;
    // Declared after opened, so that the server is destroyed before the library it serves.
    std::unique_ptr<tavrel::library::LibraryWebServer> server;
    QHash<QString, QString> assetUrls;
    QString bigUid;
    QString smallUid;
};

ServerFixture &served()
{
    static ServerFixture f;
    return f;
}

// Callers must return on false. On true they may dereference both the server and its port, and
// both files are known to be stored.
bool serverReady(benchmark::State &state, ServerFixture &f)
{
    if (!f.server || !f.server->port() || f.bigUid.isEmpty() || f.smallUid.isEmpty()) {
        state.SkipWithError("the server did not start over the sealed library");
        return false;
    }
    return true;
}

void BM_ServeSealedAsset(benchmark::State &state)
{
    ServerFixture &f = served();
    if (!serverReady(state, f))
        return;
    const std::string path = f.pathOf(f.bigUid);
    const int port = *f.server->port();
    const auto assets = f.opened.library->libraryAssets();
    for (auto _ : state) {
        // Both sides read the stored box and open it, not a cached copy.
        state.PauseTiming();
        assets->assetCache().clear();
        state.ResumeTiming();
        // The request runs on the worker because the server needs the main thread's event loop; a
        // blocking read on the main thread could wait for an answer that never comes.
        const qsizetype got = onWorker([&] { return fetchWhole(port, path); });
        if (got != kAssetBytes) {
            state.SkipWithError("the file was not served whole");
            break;
        }
    }
    // Turns the time into throughput: 10 iterations count as 209,715,200 bytes. The 0.8x goal is
    // this rate divided by that of BM_ReadSealedAssetInProcessAnchor.
    state.SetBytesProcessed(state.iterations() * kAssetBytes);
}
BENCHMARK(BM_ServeSealedAsset)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_ReadSealedAssetInProcessAnchor(benchmark::State &state)
{
    ServerFixture &f = served();
    if (!serverReady(state, f))
        return;
    const QString url = f.assetUrls.value(f.bigUid);
    const auto assets = f.opened.library->libraryAssets();
    for (auto _ : state) {
        // Clearing the cache and going through onWorker mirror BM_ServeSealedAsset, so both
        // figures carry the same overhead and differ by the way over HTTP.
        state.PauseTiming();
        assets->assetCache().clear();
        state.ResumeTiming();
        const auto bytes = onWorker([&] { return assets->qzAssetDataForUrl(url); });
        if (!bytes || bytes->size() != kAssetBytes) {
            state.SkipWithError("the file was not read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kAssetBytes);
}
BENCHMARK(BM_ReadSealedAssetInProcessAnchor)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_FiftyClientsForThirtySeconds(benchmark::State &state)
{
    ServerFixture &f = served();
    if (!serverReady(state, f))
        return;
    const std::string path = f.pathOf(f.smallUid);
    const int port = *f.server->port();
    // The environment variable replaces the 30 seconds, for example for a short trial run.
    const int seconds = qEnvironmentVariableIsSet("TAVREL_BENCH_CLIENT_SECONDS")
                            ? qEnvironmentVariableIntValue("TAVREL_BENCH_CLIENT_SECONDS")
                            : 30;
    std::int64_t requests = 0, errors = 0;
    for (auto _ : state) {
        std::atomic<std::int64_t> ok{0}, failed{0};
        onWorker([&] {
            // One deadline for all clients, taken before the first thread starts. It is checked
            // between requests, so a request under way at the end is still finished and counted.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            std::vector<std::thread> clients;
            for (int c = 0; c < kClients; ++c)
                clients.emplace_back([&] {
                    // Each thread has a client of its own and keeps its connection alive, so the
                    // load is 50 lasting connections rather than a new one for each request.
                    httplib::Client client("127.0.0.1", port);
                    client.set_keep_alive(true);
                    while (std::chrono::steady_clock::now() < end) {
                        const auto result = client.Get(path.c_str());
                        (result && result->status == 200 ? ok : failed)++;
                    }
                });
            // All threads must be joined before the lambda returns: they refer to its deadline and
            // to the two counters, which are read right after.
            for (auto &client : clients)
                client.join();
            return 0;
        });
        requests = ok;
        errors = failed;
    }
    // Divides by the set duration, not by the measured one: 60,000 requests in 30 seconds give
    // 2,000.
    state.counters["requests_per_second"] = double(requests) / seconds;
    state.counters["errors"] = double(errors);
    if (errors > 0)
        state.SkipWithError("requests failed under load");
}
BENCHMARK(BM_FiftyClientsForThirtySeconds)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must exist before any benchmark runs, because onWorker and getAll process its events. The
    // fixtures are function-local statics, so none of them is built earlier than this.
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
