// The sidebar of a large library: building the tree with every badge
// counted, off the main thread, against the same counts as plain SQL COUNT
// queries on the store file (goal: at most 2x, under 150 ms at 100,000
// documents); the longest stretch the main thread is kept busy by a rebuild
// through the tree host (goal: under 16 ms); and both at 10,000, 100,000 and
// 300,000 documents. The library has 1,000 contacts, 300 categories and 500
// tags over ten financial years, written straight into its store in one
// transaction.
#include "sidebar/journalgroups.h"
#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/kvtreefactory.h"
#include "sidebar/kvtreeobject.h"
#include "sidebar/treehost.h"

#include "foundation/decimal.h"
#include "foundation/qzdates.h"
#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "library/kvtavrellibrary.h"
#include "model/records/baseschema.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/recordstore.h"
#include "model/records/settingsschema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include "../support/benchlibrary.h"
#include "../support/benchmain.h"

#include <sqlite3.h>

#include <future>
#include <map>
#include <memory>
#include <random>

using tavrel::library::KVTavrelLibrary;
using namespace tavrel::sidebar;

namespace {

constexpr int kContacts = 1000;
constexpr int kCategories = 300;
constexpr int kTags = 500;
constexpr int kFirstYear = 2016;
constexpr int kYears = 10;

QString recordUid(const char *prefix, int i) { return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 6, 10, QLatin1Char('0')); }

struct Fixture
{
    const int documents;
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
    std::shared_ptr<KVTavrelLibrary> library;
    QDateTime newestBatch;
    QString storeFile;

    explicit Fixture(int count) : documents(count)
    {
        root = dir.path() + "/bench.tavrelhub";
        bench::makeLibraryFolder(root);
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(dir.path() + "/defaults.json");
        defaults->setValue(QStringLiteral("ShowUnconfirmed"), true);
        tavrel::library::LibraryEnvironment env;
        env.dataFolder = dir.path() + "/data";
        env.deviceId = tavrel::foundation::qzNewId();
        env.defaults = defaults.get();
        library = KVTavrelLibrary::create(env);
        library->read(QUrl::fromLocalFile(root));
        QElapsedTimer waited;
        waited.start();
        while (!library->isReady() && !library->isClosed() && waited.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!library->isReady()) {
            library.reset();
            return;
        }
        tavrel::model::SettingsSchema *settings = library->settingsShare();
        settings->setSShowContact(true);
        settings->setSShowCategory(true);
        settings->setSShowTag(true);
        settings->setSShowPayment(true);
        library->moc()->qzSaveAndHandleError();
        write();
        storeFile = library->moc()->persistentStoreCoordinator()->path();
    }

    // Straight into the store in one save of a context of its own, so that
    // the library's sync journal does not turn the rows into transactions.
    void write()
    {
        auto writer = std::make_shared<tavrel::model::ManagedObjectContext>(tavrel::model::ConcurrencyType::mainQueue);
        writer->setPersistentStoreCoordinator(library->moc()->persistentStoreCoordinator());
        std::mt19937 random(42);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const auto record = [&](tavrel::model::EntityKind kind, const char *prefix, int count, const char *title) {
            for (int i = 0; i < count; ++i) {
                tavrel::model::BaseSchema *r = writer->insertNewObject(kind, recordUid(prefix, i));
                r->setTitle(QStringLiteral("%1 %2").arg(QLatin1String(title)).arg(i));
                r->setArchived(false);
            }
        };
        record(tavrel::model::EntityKind::contact, "contact", kContacts, "Contact");
        record(tavrel::model::EntityKind::category, "category", kCategories, "Category");
        record(tavrel::model::EntityKind::tag, "tag", kTags, "Tag");
        const QDate first(kFirstYear, 1, 1);
        const int days = int(first.daysTo(QDate(kFirstYear + kYears, 1, 1)));
        newestBatch = QDateTime::currentDateTime().addSecs(-600);
        for (int i = 0; i < documents; ++i) {
            auto *doc = static_cast<tavrel::model::DocumentSchema *>(
                writer->insertNewObject(tavrel::model::EntityKind::document));
            doc->setTitle(QStringLiteral("Invoice %1").arg(i));
            doc->setConfirmed(pick(4) != 0);
            doc->setStar(pick(10) == 0);
            doc->setArchived(pick(50) == 0);
            doc->setBusy(false);
            if (pick(100) != 0)
                doc->setDate(tavrel::foundation::qzDayAtNoon(first.addDays(pick(days))));
            if (pick(2) == 0)
                doc->setPaymentDate(doc->date());
            doc->setGross(tavrel::foundation::Decimal::fromString(QString::number(pick(100000)) + QStringLiteral(".50")));
            if (pick(10) != 0)
                doc->setContact(recordUid("contact", pick(kContacts)));
            if (pick(5) != 0)
                doc->setCategory(recordUid("category", pick(kCategories)));
            QStringList tags;
            for (int t = pick(4); t > 0; --t)
                tags.append(QStringLiteral("\"%1\":true").arg(recordUid("tag", pick(kTags))));
            if (!tags.isEmpty())
                doc->setTagsJson(u'{' + tags.join(u',') + u'}');
            if (pick(20) != 0)
                doc->setAsset(QStringLiteral("asset-%1").arg(i));
            doc->setImportGroupDate(i % 100 == 0 ? newestBatch : newestBatch.addDays(-2 - pick(300)));
        }
        writer->save();
    }
};

std::map<int, std::unique_ptr<Fixture>> &fixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    return made;
}

Fixture &fixture(int documents)
{
    auto &f = fixtures()[documents];
    if (!f)
        f = std::make_unique<Fixture>(documents);
    return *f;
}

// The badge counts of one build, made the way the tree host makes them:
// off the main thread, in a private child context of the main one.
qint64 buildWithBadges(Fixture &f, TreeNodeList *roots = nullptr)
{
    return std::async(std::launch::async, [&] {
        KVTreeFactory factory(f.library, f.defaults.get());
        TreeNodeList built = factory.generateContent();
        const auto moc = f.library->moc()->qzNewPrivateContext();
        factory.countBadges(built, moc.get());
        if (roots)
            *roots = built;
        qint64 total = 0;
        for (const auto &[uid, count] : factory.badgeCounts().asKeyValueRange())
            total += count;
        return total;
    }).get();
}

// Every badge of the tree as plain SQL on the store file, each kind of node
// in one query: single COUNTs for the filters and the unassigned nodes,
// GROUP BY for contacts and categories, json_each for tags and one pass of
// CASE sums for the journal's periods.
QStringList plainQueries(const TreeNodeList &roots, const Fixture &f)
{
    const QString live = QStringLiteral("IFNULL(deleted_, 0) <> 1 AND IFNULL(archived, 0) <> 1");
    const QString unconfirmed = live + QStringLiteral(" AND IFNULL(confirmed, 0) <> 1");
    const QString docs = QStringLiteral("FROM records WHERE kind = 'DocumentSchema' AND ");
    QStringList out;
    for (const QString &where :
         {unconfirmed,
          live + QStringLiteral(" AND paymentDate IS NULL AND gross IS NOT NULL AND gross <> '0' AND doctype IS NULL"),
          live + QStringLiteral(" AND star = 1"), live + QStringLiteral(" AND asset IS NULL"),
          live + QStringLiteral(" AND importGroupDate >= %1").arg(double(f.newestBatch.addDays(-1).toSecsSinceEpoch())),
          unconfirmed + QStringLiteral(" AND contact IS NULL"), unconfirmed + QStringLiteral(" AND category IS NULL"),
          unconfirmed + QStringLiteral(" AND (tagsJson IS NULL OR tagsJson = '{}')")})
        out.append(QStringLiteral("SELECT COUNT(*) ") + docs + where);
    out.append(QStringLiteral("SELECT COUNT(*) ") + docs + unconfirmed + QStringLiteral(" AND contact IS NOT NULL GROUP BY contact"));
    out.append(QStringLiteral("SELECT COUNT(*) ") + docs + unconfirmed + QStringLiteral(" AND category IS NOT NULL GROUP BY category"));
    out.append(QStringLiteral("SELECT COUNT(*) FROM records, json_each(records.tagsJson) AS t WHERE kind = 'DocumentSchema' AND ")
               + unconfirmed + QStringLiteral(" AND t.value = 1 GROUP BY t.key"));
    QStringList sums;
    std::function<void(const KVTreeObject &)> visit = [&](const KVTreeObject &n) {
        if (auto *period = dynamic_cast<const KVJournalTreeObject *>(&n); period && n.badgePredicate())
            sums.append(QStringLiteral("SUM(CASE WHEN date >= %1 AND date < %2 THEN 1 ELSE 0 END)")
                            .arg(double(period->periodStartDate.toSecsSinceEpoch()))
                            .arg(double(period->periodStartDate.addDays(*period->periodDays).toSecsSinceEpoch())));
        for (const TreeNodePtr &child : n.children())
            visit(*child);
    };
    for (const TreeNodePtr &root : roots)
        visit(*root);
    if (!sums.isEmpty())
        out.append(QStringLiteral("SELECT ") + sums.join(u',') + u' ' + docs + unconfirmed);
    return out;
}

int decimalOrder(void *, int an, const void *a, int bn, const void *b)
{
    const double x = QByteArray(static_cast<const char *>(a), an).toDouble();
    const double y = QByteArray(static_cast<const char *>(b), bn).toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

qint64 runPlain(const QString &store, const QStringList &queries)
{
    return std::async(std::launch::async, [&] {
        sqlite3 *db = nullptr;
        qint64 total = 0;
        if (sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return qint64(-1);
        sqlite3_create_collation(db, "QZDECIMAL", SQLITE_UTF8, nullptr, decimalOrder);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const QString &sql : queries) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
                total = -1;
                break;
            }
            while (sqlite3_step(stmt) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    total += sqlite3_column_int64(stmt, c);
            sqlite3_finalize(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return total;
    }).get();
}

void BM_TreeWithAllBadges(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    if (!f.library) {
        state.SkipWithError("the library did not open");
        return;
    }
    qint64 total = 0;
    for (auto _ : state)
        total = buildWithBadges(f);
    state.counters["badgeTotal"] = double(total);
}
BENCHMARK(BM_TreeWithAllBadges)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The tree alone, without its badges, for the share of building in the above.
void BM_TreeWithoutBadges(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    if (!f.library) {
        state.SkipWithError("the library did not open");
        return;
    }
    for (auto _ : state) {
        const size_t roots = std::async(std::launch::async, [&] {
            return KVTreeFactory(f.library, f.defaults.get()).generateContent().size();
        }).get();
        if (roots == 0) {
            state.SkipWithError("no tree");
            return;
        }
    }
}
BENCHMARK(BM_TreeWithoutBadges)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PlainSqlCounts(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    TreeNodeList roots;
    const qint64 expected = f.library ? buildWithBadges(f, &roots) : -1;
    const QStringList queries = plainQueries(roots, f);
    qint64 total = 0;
    for (auto _ : state)
        total = runPlain(f.storeFile, queries);
    if (total != expected) {
        state.SkipWithError("plain counts differ from the sidebar's");
        return;
    }
    state.counters["queries"] = double(queries.size());
    state.counters["badgeTotal"] = double(total);
}
BENCHMARK(BM_PlainSqlCounts)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A rebuild and recount through the tree host, with a timer ticking on the
// main thread every millisecond: the longest gap between two ticks is the
// longest the main thread was kept from its events.
void BM_HostRebuildMainThreadStretch(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    if (!f.library) {
        state.SkipWithError("the library did not open");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        TreeHostOptions options;
        options.defaults = f.defaults.get();
        TreeHost host(f.library, options);
        int applied = 0;
        QObject::connect(&host, &TreeHost::badgesApplied, [&] { ++applied; });
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double gap = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, double(now - last) / 1e6);
            last = now;
        });
        tick.start();
        // The first tree, then a rebuild that finds the same tree and only
        // compares it, then its recount.
        host.setupViewVisible();
        while (applied < 1 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        host.handleUpdateTreeImmediate();
        while (applied < 2 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        tick.stop();
        if (applied < 2 || host.treeContent().empty()) {
            state.SkipWithError("the host did not show a tree with badges");
            return;
        }
        longest = std::max(longest, gap);
    }
    state.counters["longestMainThreadMs"] = longest;
}
BENCHMARK(BM_HostRebuildMainThreadStretch)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// What the indexes the counts read cost a save: one new document, saved on
// its own, into the large library, as an import saves each file. Real time
// includes the commit's wait for the disk; CPU time is the save's own work.
void BM_SaveOneDocument(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    if (!f.library) {
        state.SkipWithError("the library did not open");
        return;
    }
    auto writer = std::make_shared<tavrel::model::ManagedObjectContext>(tavrel::model::ConcurrencyType::mainQueue);
    writer->setPersistentStoreCoordinator(f.library->moc()->persistentStoreCoordinator());
    std::vector<tavrel::model::BaseSchema *> saved;
    int i = 0;
    for (auto _ : state) {
        auto *doc = static_cast<tavrel::model::DocumentSchema *>(
            writer->insertNewObject(tavrel::model::EntityKind::document));
        doc->setTitle(QStringLiteral("Saved %1").arg(++i));
        doc->setDate(tavrel::foundation::qzDayAtNoon(QDate(kFirstYear + i % kYears, 1 + i % 12, 1 + i % 28)));
        doc->setGross(tavrel::foundation::Decimal::fromString(QStringLiteral("12.50")));
        doc->setContact(recordUid("contact", i % kContacts));
        doc->setCategory(recordUid("category", i % kCategories));
        doc->setTagsJson(QStringLiteral("{\"%1\":true}").arg(recordUid("tag", i % kTags)));
        doc->setAsset(QStringLiteral("saved-%1").arg(i));
        doc->setImportGroupDate(f.newestBatch);
        if (!writer->save()) {
            state.SkipWithError("the save failed");
            return;
        }
        saved.push_back(doc);
    }
    // The library as the other benchmarks found it.
    for (tavrel::model::BaseSchema *doc : saved)
        writer->deleteObject(doc);
    writer->save();
}
BENCHMARK(BM_SaveOneDocument)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int status = bench::runBenchmarks(argc, argv);
    // The libraries close while the application object still runs their
    // last work, not after it is gone.
    for (auto &[count, f] : fixtures())
        if (f->library)
            f->library->close();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    fixtures().clear();
    return status;
}
