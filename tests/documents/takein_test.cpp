// The list of a library of a few hundred documents while documents are
// saved into it one after another, as an import saves them: after each
// save the list is the one a new fetch would give, in the same order, and
// the store is asked about the saved documents alone, never for the whole
// list again.
#include <gtest/gtest.h>

#include "documents/kvdocumentarraycontroller.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/recordextensions.h"
#include "model/store/qzcoredatamanager.h"
#include "common/testsupport.h"
#include "support/storestatements.h"

#include <functional>
#include <memory>

using namespace tavrel::documents;
using tavrel::foundation::qz_didUpdateDocumentsSelectionInfo;
using tavrel::model::DocumentSchema;
using tavrel::model::Predicate;
using tavrel::model::SortDescriptor;

namespace {

QDateTime day(int offset) { return QDateTime(QDate(2025, 1, 1).addDays(offset), QTime(9, 0)); }

QStringList uidsOf(const QList<DocumentSchema *> &list)
{
    QStringList out;
    for (DocumentSchema *d : list)
        out.append(d->uid());
    return out;
}

struct OrderRow
{
    const char *name;
    QList<SortDescriptor> sort;
    // An order by a computed key is made in memory, each comparison reading
    // a contact: a shorter library keeps the fetches to compare with short.
    int documents = 400;
};

void PrintTo(const OrderRow &row, std::ostream *out) { *out << row.name; }

class ListTakesInSavedDocuments : public ::testing::TestWithParam<OrderRow>
{
protected:
    void SetUp() override
    {
        tavrel::model::qzInstallRecordExtensions();
        storePath = testsupport::freshDir(QStringLiteral("documents-takein-%1").arg(QString::fromLatin1(GetParam().name)))
                    + QStringLiteral("/store/records.sqlite");
        const auto seed = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(storePath);
        ASSERT_TRUE(seed.context);
        tavrel::model::ContactSchema::qzInsert(seed.context.get(), QStringLiteral("c-b"), QStringLiteral("Beta"));
        tavrel::model::ContactSchema::qzInsert(seed.context.get(), QStringLiteral("c-a"), QStringLiteral("Alpha"));
        // Dates shared by four documents each, titles out of date order.
        const int kDocuments = GetParam().documents;
        for (int i = 0; i < kDocuments; ++i) {
            DocumentSchema *d = DocumentSchema::qzInsert(seed.context.get(), QStringLiteral("doc-%1").arg(i, 3, 10, QLatin1Char('0')),
                                                         QStringLiteral("Doc %1").arg((i * 37) % kDocuments, 3, 10, QLatin1Char('0')));
            d->setDate(day(i % (kDocuments / 4)));
            d->setContact(i % 3 ? QStringLiteral("c-a") : QStringLiteral("c-b"));
            d->setArchived(i % 50 == 7);
        }
        ASSERT_TRUE(seed.context->save());
    }

    QString storePath;
};

TEST_P(ListTakesInSavedDocuments, InTheirPlacesWithoutFetchingTheListAgain)
{
    std::vector<qz_didUpdateDocumentsSelectionInfo> announced;
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    const auto token = center.addObserver(tavrel::foundation::qz_didUpdateDocumentsSelection,
                                          tavrel::foundation::QzNotificationQueue::posting,
                                          [&](const tavrel::foundation::QzNotification &n) {
                                              announced.push_back(n.object.value<qz_didUpdateDocumentsSelectionInfo>());
                                          });
    // The list's context on a connection of its own, opened while the
    // recorder traces.
    storetest::StatementRecorder recorder;
    const auto setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(storePath);
    ASSERT_TRUE(setup.context);
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = setup.context;
    const Predicate node = Predicate::format(QStringLiteral("archived <> TRUE"));
    KVDocumentArrayController list;
    list.setManagedObjectContext(moc);
    list.setSortDescriptors(GetParam().sort);
    list.fetch(node);
    const int kDocuments = GetParam().documents;
    ASSERT_EQ(list.arrangedObjects().size(), kDocuments - (kDocuments + 42) / 50);

    int changes = 0;
    QObject::connect(&list, &KVDocumentArrayController::arrangedObjectsChanged, [&] { ++changes; });
    const auto add = [&](const QString &uid, int date, bool archived = false) {
        DocumentSchema *d = DocumentSchema::qzInsert(moc.get(), uid, uid);
        d->setDate(day(date));
        d->setContact(QStringLiteral("c-b"));
        d->setArchived(archived);
        return d;
    };
    const auto doc = [&](const QString &uid) { return DocumentSchema::qzGetRecord(moc.get(), uid); };
    const struct
    {
        const char *name;
        std::function<void()> act;  // the saves (or changes) before the list refreshes
        int listedChange;           // listed documents after it less before
    } steps[] = {
        {"a new one, newest of all", [&] { add(QStringLiteral("new-1"), 400); ASSERT_TRUE(moc->save()); }, 1},
        {"a new one on a date four others have", [&] { add(QStringLiteral("new-2"), 10); ASSERT_TRUE(moc->save()); }, 1},
        {"the first again, its date read from its file",
         [&] { doc(QStringLiteral("new-1"))->setDate(day(-30)); ASSERT_TRUE(moc->save()); }, 0},
        {"a new one the node does not list", [&] { add(QStringLiteral("new-3"), 20, true); ASSERT_TRUE(moc->save()); }, 0},
        {"a listed one archived", [&] { doc(QStringLiteral("doc-011"))->setArchived(true); ASSERT_TRUE(moc->save()); }, -1},
        {"three new ones in two saves, the list refreshing once",
         [&] {
             add(QStringLiteral("new-4"), 50);
             add(QStringLiteral("new-5"), 51);
             ASSERT_TRUE(moc->save());
             add(QStringLiteral("new-6"), 5);
             doc(QStringLiteral("doc-020"))->setTitle(QStringLiteral("Doc 999"));
             ASSERT_TRUE(moc->save());
         },
         3},
        {"ten new ones and a listed one changed in one save",
         [&] {
             for (int i = 0; i < 10; ++i)
                 add(QStringLiteral("new-1%1").arg(i), (i * 7) % 90);
             doc(QStringLiteral("doc-030"))->setDate(day(-5));
             ASSERT_TRUE(moc->save());
         },
         10},
        {"nothing changed", [] {}, 0},
        {"a new one not saved yet", [&] { add(QStringLiteral("new-7"), 60); }, 1},
        {"nothing changed beside it", [] {}, 0},
        {"that one saved with its date read", [&] { doc(QStringLiteral("new-7"))->setDate(day(61)); ASSERT_TRUE(moc->save()); }, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = list.arrangedObjects().size();
        step.act();
        announced.clear();
        changes = 0;
        recorder.clear();
        list.rearrangeObjects();
        // The store was asked about the changed documents by their keys;
        // a fetch of the list again names none.
        for (const QString &sql : recorder.statements()) {
            if (sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("DocumentSchema"))) {
                EXPECT_TRUE(sql.contains(QLatin1String(" IN ("))) << sql.toStdString();
                // Found by their keys, not by a pass over every document.
                for (const QString &line : storetest::queryPlan(storePath, sql))
                    EXPECT_FALSE(line.startsWith(QLatin1String("SCAN"))) << line.toStdString() << "\n in " << sql.toStdString();
            }
        }
        EXPECT_EQ(list.arrangedObjects().size() - before, step.listedChange);
        EXPECT_LE(changes, 1) << "one change of the list per refresh";

        // The same list as a fetch anew gives, in the same order.
        KVDocumentArrayController fresh;
        fresh.setManagedObjectContext(moc);
        fresh.setSortDescriptors(GetParam().sort);
        fresh.fetch(node);
        EXPECT_EQ(uidsOf(list.arrangedObjects()), uidsOf(fresh.arrangedObjects()));
        if (changes > 0) {
            ASSERT_FALSE(announced.empty());
            EXPECT_FALSE(announced.front().isSelection);
            EXPECT_EQ(announced.front().documentUIDs, uidsOf(list.arrangedObjects())) << "the listed uids, kept in step";
        }
    }

    // A selected document that moves stays selected; one that leaves the
    // list leaves the selection.
    ASSERT_TRUE(list.selectDocumentByUid(QStringLiteral("new-2")));
    doc(QStringLiteral("new-2"))->setDate(day(300));
    ASSERT_TRUE(moc->save());
    list.rearrangeObjects();
    ASSERT_EQ(list.selectedObjects().size(), 1);
    EXPECT_EQ(list.selectedObjects().first()->uid(), QStringLiteral("new-2"));
    EXPECT_EQ(list.selectionIndexes(), QList<int>{int(list.arrangedObjects().indexOf(doc(QStringLiteral("new-2"))))});
    doc(QStringLiteral("new-2"))->setArchived(true);
    ASSERT_TRUE(moc->save());
    list.rearrangeObjects();
    EXPECT_TRUE(list.selectedObjects().isEmpty());
    EXPECT_FALSE(list.arrangedObjects().contains(doc(QStringLiteral("new-2"))));
    center.removeObserver(token);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ListTakesInSavedDocuments,
    ::testing::Values(OrderRow{"newest_first", {SortDescriptor{QStringLiteral("date"), false}}},
                      OrderRow{"by_title", {SortDescriptor{QStringLiteral("title"), true}}},
                      OrderRow{"by_contact_then_date",
                               {SortDescriptor{QStringLiteral("qzContactTitle"), true}, SortDescriptor{QStringLiteral("date"), true}},
                               100}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
