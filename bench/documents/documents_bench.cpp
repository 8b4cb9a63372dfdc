// The search field over a library whose documents carry about 3 KB of
// recognised text each: the predicate the search builds, fetched through the
// record store as the list fetches it (its node's test and its date order),
// against the bare FTS5 query that gives the same documents, on a trigram
// table of the same folded texts in a file of its own; and the first rows
// of the list after a node is chosen, and the list scrolled from top to end. Sizes from 10,000 to
// 300,000 documents show how the time grows. The libraries are made once per
// size and kept in TAVREL_BENCH_DIR (default: a folder in /tmp), since
// making one takes minutes; remove that folder when done.
#include "../support/benchmain.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QSet>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <random>

#include "documents/kvdocumentarraycontroller.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "documents/searchpredicatebuilder.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicatesupport.h"
#include "model/store/qzcoredatamanager.h"
#include "model/store/recordstore.h"
#include "uikit/recordtablemodel.h"

#include <algorithm>

using namespace tavrel::model;

namespace {

// A vocabulary with Zipf-like use, as words spread in real texts: a few
// very common, most rare. Stems of German and English bookkeeping words,
// lengthened by syllables into about 40,000 distinct words.
struct Vocabulary
{
    std::vector<QString> words;
    std::vector<double> cumulative;

    Vocabulary()
    {
        const char *stems[] = {"rechnung", "invoice", "betrag", "amount", "steuer", "tax", "zahlung", "payment",
                               "kunde", "customer", "lieferung", "delivery", "datum", "date", "summe", "total",
                               "müller", "straße", "übernachtung", "gebühr", "fee", "service", "konto", "account",
                               "bank", "überweisung", "transfer", "büro", "office", "material", "reise", "travel"};
        const char *onsets[] = {"b", "d", "f", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t", "v", "w", "z",
                                "sch", "ch", "st", "tr", "pl", "gr", "br", "kl", "fr", "sp", "th", "qu"};
        const char *vowels[] = {"a", "e", "i", "o", "u", "ä", "ö", "ü", "ei", "au", "ie", "y"};
        const char *codas[] = {"", "", "n", "r", "s", "t", "l", "ng", "nd", "ck", "m", "x"};
        std::mt19937 random(7);
        QSet<QString> seen;
        for (const char *stem : stems) {
            words.push_back(QString::fromUtf8(stem));
            seen.insert(words.back());
        }
        while (words.size() < 40000) {
            QString w;
            const int n = 2 + int(random() % 3);
            for (int i = 0; i < n; ++i)
                w += QString::fromUtf8(onsets[random() % std::size(onsets)]) + QString::fromUtf8(vowels[random() % std::size(vowels)])
                     + QString::fromUtf8(codas[random() % std::size(codas)]);
            if (!seen.contains(w)) {
                seen.insert(w);
                words.push_back(w);
            }
        }
        double sum = 0;
        for (size_t rank = 1; rank <= words.size(); ++rank)
            cumulative.push_back(sum += 1.0 / double(rank));
        for (double &c : cumulative)
            c /= sum;
    }

    const QString &pick(std::mt19937 &random) const
    {
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), u);
        return words[size_t(std::min<std::ptrdiff_t>(it - cumulative.begin(), std::ptrdiff_t(words.size()) - 1))];
    }
};

const Vocabulary &vocabulary()
{
    static const Vocabulary v;
    return v;
}

QString benchDir()
{
    const QByteArray env = qgetenv("TAVREL_BENCH_DIR");
    return env.isEmpty() ? QStringLiteral("/tmp/tavrel-documents-bench") : QString::fromLocal8Bit(env);
}

QString textOf(int n)
{
    std::mt19937 random(std::uint32_t(n) * 2654435761u);
    QString text;
    text.reserve(3200);
    while (text.size() < 3000) {
        text += vocabulary().pick(random);
        text += (random() % 12 == 0) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString metaValue(sqlite3 *db, const char *key)
{
    sqlite3_stmt *stmt = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, "SELECT value FROM store_meta WHERE key=?", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return value;
}

// The library of `documents` documents and, beside it, the bare FTS5 table
// of the same folded texts. Made once.
bool makeLibrary(int documents, QString &storePath, QString &ftsPath)
{
    const QString folder = benchDir() + QStringLiteral("/%1").arg(documents);
    storePath = folder + QStringLiteral("/records.sqlite");
    ftsPath = folder + QStringLiteral("/plain-fts.sqlite");
    if (QFileInfo::exists(folder + QStringLiteral("/done")))
        return true;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        const auto setup = QzCoreDataManager::qzSetupCoreDataStack(storePath);
        if (!setup.context)
            return false;
        ManagedObjectContext &moc = *setup.context;
        moc.setUndoManager(nullptr);
        const std::shared_ptr<RecordStore> store = moc.persistentStoreCoordinator();
        for (int c = 0; c < 200; ++c)
            ContactSchema::qzInsert(&moc, QString(), QStringLiteral("Lieferant %1 GmbH").arg(c));
        if (!moc.save())
            return false;
        // As a rebuild stores its records: the indexes once at the end.
        store->beginBulkLoad();
        const QDateTime base(QDate(2018, 1, 1), QTime(9, 0));
        // A context per part, so the records saved leave memory with it.
        for (int from = 0; from < documents; from += 5000) {
            auto part = std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue);
            part->setPersistentStoreCoordinator(store);
            for (int n = from; n < std::min(documents, from + 5000); ++n) {
                auto *doc = DocumentSchema::qzInsert(part.get(), QString(), QStringLiteral("Beleg %1").arg(n));
                doc->setContent(textOf(n));
                doc->setCurrencyCode(QStringLiteral("EUR"));
                doc->setGross(tavrel::foundation::Decimal(std::int64_t(n % 250000), -2));
                doc->setDate(base.addSecs(qint64(n % 2500) * 86400));
            }
            if (!part->save())
                return false;
        }
        if (!store->endBulkLoad())
            return false;
        sqlite3 *db = nullptr;
        sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        while (metaValue(db, "textIndex") != QLatin1String("ready"))
            QThread::msleep(200);
        sqlite3_close(db);
        store->close();
    }
    sqlite3 *fts = nullptr;
    if (sqlite3_open(ftsPath.toUtf8().constData(), &fts) != SQLITE_OK)
        return false;
    const QByteArray attach = QStringLiteral("ATTACH '%1' AS store").arg(storePath).toUtf8();
    const bool made =
        exec(fts, attach.constData())
        && exec(fts, "CREATE VIRTUAL TABLE docs USING fts5(t_content, t_notes, t_title, t_name, t_currencyCode, "
                     "tokenize='trigram case_sensitive 1')")
        && exec(fts, "INSERT INTO docs(rowid, t_content, t_notes, t_title, t_name, t_currencyCode) "
                     "SELECT rowid, t_content, t_notes, t_title, t_name, t_currencyCode FROM store.records_text")
        && exec(fts, "DETACH store");
    sqlite3_close(fts);
    if (!made)
        return false;
    QFile done(folder + QStringLiteral("/done"));
    return done.open(QIODevice::WriteOnly);
}

struct Library
{
    QString storePath;
    QString ftsPath;
    std::shared_ptr<ManagedObjectContext> moc;
    sqlite3 *fts = nullptr;
    ~Library() { sqlite3_close(fts); }
};

Library *library(int documents)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto &slot = libraries[documents];
    if (!slot) {
        auto lib = std::make_unique<Library>();
        if (!makeLibrary(documents, lib->storePath, lib->ftsPath))
            return nullptr;
        const auto setup = QzCoreDataManager::qzSetupCoreDataStack(lib->storePath);
        if (!setup.context || sqlite3_open_v2(lib->ftsPath.toUtf8().constData(), &lib->fts, SQLITE_OPEN_READONLY,
                                              nullptr) != SQLITE_OK)
            return nullptr;
        lib->moc = setup.context;
        slot = std::move(lib);
    }
    return slot.get();
}

// A word used in about one document of a thousand, and two more beside it.
const QString &word(int rank)
{
    return vocabulary().words[size_t(rank)];
}

const char *const kOneWord = "one word";
const char *const kThreeWords = "three words";

QString searchText(const char *kind)
{
    return kind == kOneWord ? word(3000) : word(300) + u' ' + word(800) + u' ' + word(1500);
}

// The list's fetch: the node's test, the search and the date order; keys
// only, values read when a row is drawn.
qint64 engineSearch(Library &lib, const QString &text, bool sorted = true)
{
    tavrel::documents::SearchPredicateBuilder builder(lib.moc);
    const std::optional<Predicate> search = builder.predicateFrom(text);
    if (!search)
        return -1;
    FetchRequest request(DocumentSchema::staticEntityName());
    request.predicate = Predicate::andPredicate({Predicate::format(QStringLiteral("deleted_ <> TRUE")), *search});
    if (sorted)
        request.sortDescriptors = {SortDescriptor{QStringLiteral("date"), false}};
    QString error;
    const QList<BaseSchema *> found = lib.moc->execute(request, &error);
    return error.isEmpty() ? found.size() : -1;
}

// The same documents from the bare table: one MATCH of every word in any column.
qint64 plainSearch(Library &lib, const QString &text)
{
    QStringList phrases;
    for (const QString &w : text.split(u' '))
        phrases.append(QStringLiteral("{t_content t_notes t_title t_name t_currencyCode} : \"%1\"")
                           .arg(predicatesupport::fold(w, predicatesupport::foldCase | predicatesupport::foldDiacritics)));
    const QByteArray match = phrases.join(QStringLiteral(" AND ")).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(lib.fts, "SELECT rowid FROM docs WHERE docs MATCH ?", -1, &stmt, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_text(stmt, 1, match.constData(), int(match.size()), SQLITE_STATIC);
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(stmt);
    return rows;
}

void run(benchmark::State &state, const char *kind, bool engine)
{
    Library *lib = library(int(state.range(0)));
    if (!lib) {
        state.SkipWithError("library not made");
        return;
    }
    const QString text = searchText(kind);
    const qint64 expected = plainSearch(*lib, text);
    const qint64 first = engine ? engineSearch(*lib, text) : expected;
    if (expected < 0 || first != expected) {
        state.SkipWithError("the search and the plain query disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine ? engineSearch(*lib, text) : plainSearch(*lib, text));
    state.counters["found"] = double(expected);
}

void BM_OneWord_Search(benchmark::State &state) { run(state, kOneWord, true); }
void BM_OneWord_SearchUnsorted(benchmark::State &state)
{
    Library *lib = library(int(state.range(0)));
    if (!lib) {
        state.SkipWithError("library not made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engineSearch(*lib, searchText(kOneWord), false));
}
void BM_OneWord_PlainFTS(benchmark::State &state) { run(state, kOneWord, false); }
void BM_ThreeWords_Search(benchmark::State &state) { run(state, kThreeWords, true); }
void BM_ThreeWords_PlainFTS(benchmark::State &state) { run(state, kThreeWords, false); }

// Choosing a node: the list's array controller fetches the node's documents
// in a context that holds none of them yet (the store's keys in date order,
// as faults), the filter of the list is applied, and the kit's table model
// takes them; then the first screenful of rows is read as the list draws it.
// "rowsRead" counts the documents whose values were read: the rows shown,
// not the list.
// The list of the "all" node as the list screen holds it: the array
// controller's documents in date order, as faults, in the kit's table model.
struct ListedNode
{
    explicit ListedNode(Library &lib)
        : moc(std::make_shared<ManagedObjectContext>(ConcurrencyType::mainQueue))
    {
        moc->setPersistentStoreCoordinator(lib.moc->persistentStoreCoordinator());
        controller.setManagedObjectContext(moc);
        controller.setSortDescriptors({SortDescriptor{QStringLiteral("date"), false}});
        controller.fetch(Predicate::format(QStringLiteral("archived <> TRUE")));
        controller.safeSetFilterPredicate(Predicate::format(QStringLiteral("(deleted_ <> TRUE)")));
        FetchRequest none(DocumentSchema::staticEntityName());
        none.predicate = Predicate::falsePredicate();
        const QList<tavrel::uikit::RecordColumn> columns{{QStringLiteral("title"), QStringLiteral("Title"), nullptr},
                                                         {QStringLiteral("date"), QStringLiteral("Date"), nullptr},
                                                         {QStringLiteral("gross"), QStringLiteral("Gross"), nullptr}};
        model = std::make_unique<tavrel::uikit::RecordTableModel>(moc, none, columns);
        rows = QList<BaseSchema *>(controller.arrangedObjects().begin(), controller.arrangedObjects().end());
        model->setRecords(rows);
    }
    // The documents whose values were read.
    qint64 read() const
    {
        return std::count_if(rows.begin(), rows.end(), [](const BaseSchema *r) { return !r->isFault(); });
    }

    std::shared_ptr<ManagedObjectContext> moc;
    tavrel::documents::KVDocumentArrayController controller;
    std::unique_ptr<tavrel::uikit::RecordTableModel> model;
    QList<BaseSchema *> rows;
};

void firstRows(benchmark::State &state, bool listened)
{
    Library *lib = library(int(state.range(0)));
    if (!lib) {
        state.SkipWithError("library not made");
        return;
    }
    // A screen that follows the list's announcements (the dashboard would)
    // makes the list gather every listed document's uid.
    tavrel::foundation::QzNotificationCenter &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    const auto token = listened ? center.addObserver(tavrel::foundation::qz_didUpdateDocumentsSelection,
                                                     tavrel::foundation::QzNotificationQueue::posting,
                                                     [](const tavrel::foundation::QzNotification &) {})
                                : tavrel::foundation::QzNotificationCenter::Token();
    constexpr int kShown = 20;
    qint64 listed = 0;
    qint64 read = 0;
    for (auto _ : state) {
        ListedNode node(*lib);
        tavrel::uikit::RecordTableModel &model = *node.model;
        for (int row = 0; row < std::min(kShown, model.rowCount()); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column)));
        listed = node.rows.size();
        read = node.read();
    }
    state.counters["listed"] = double(listed);
    state.counters["rowsRead"] = double(read);
    if (token)
        center.removeObserver(token);
}
void BM_FirstRows_AfterNode(benchmark::State &state) { firstRows(state, false); }
void BM_FirstRows_AfterNodeAnnounced(benchmark::State &state) { firstRows(state, true); }
BENCHMARK(BM_FirstRows_AfterNode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstRows_AfterNodeAnnounced)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Scrolling through the whole list in the table the list form uses: the
// scroll bar moved in 200 steps from the top to the end of the list, the
// rows shown drawn after each step. "rowsReadPerStep" counts the documents
// whose values were read per step: about the rows shown, however long the
// list.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "bench_documents";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void BM_Scroll_WholeList(benchmark::State &state)
{
    Library *lib = library(int(state.range(0)));
    if (!lib) {
        state.SkipWithError("library not made");
        return;
    }
    application();
    constexpr int kSteps = 200;
    double readPerStep = 0;
    double shown = 0;
    qint64 listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ListedNode node(*lib);
        QTableView view;
        view.setModel(node.model.get());
        view.resize(900, 700);
        view.show();
        QCoreApplication::processEvents();
        const qint64 before = node.read();
        QScrollBar *bar = view.verticalScrollBar();
        state.ResumeTiming();
        for (int step = 1; step <= kSteps; ++step) {
            bar->setValue(int(qint64(bar->maximum()) * step / kSteps));
            view.viewport()->repaint();
        }
        state.PauseTiming();
        readPerStep = double(node.read() - before) / kSteps;
        shown = double(view.viewport()->height()) / view.verticalHeader()->defaultSectionSize();
        listed = node.rows.size();
        state.ResumeTiming();
    }
    if (readPerStep <= 0) {
        state.SkipWithError("no row was drawn");
        return;
    }
    state.counters["listed"] = double(listed);
    state.counters["rowsShown"] = shown;
    state.counters["rowsReadPerStep"] = readPerStep;
    state.counters["stepTime"] = benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scroll_WholeList)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

#define SIZES ->Arg(10000)->Arg(30000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_OneWord_Search) SIZES;
BENCHMARK(BM_OneWord_PlainFTS) SIZES;
BENCHMARK(BM_OneWord_SearchUnsorted) SIZES;
BENCHMARK(BM_ThreeWords_Search) SIZES;
BENCHMARK(BM_ThreeWords_PlainFTS) SIZES;

} // namespace

TAVREL_BENCHMARK_MAIN()
