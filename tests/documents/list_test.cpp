/*
 * Exercises the document array controller against a store on disk, and the date transformer on its
 * own. A fixture saves four live documents and one marked deleted, then observes the default
 * notification center and collects the payload of each selection announcement. The tests fetch,
 * sort, filter and select, then compare what was collected with the controller's list. The center
 * is shared, so controllers a test creates itself are heard by the same observer; tests therefore
 * empty the collected list just before the step they measure.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "documents/kvdocumentarraycontroller.h"
#include "documents/qzdatetimetransformer.h"
#include "documents/searchpredicatebuilder.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/recordextensions.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "common/testsupport.h"
#include "support/storestatements.h"

using namespace tavrel::documents;
using tavrel::foundation::qz_didUpdateDocumentsSelectionInfo;
using tavrel::model::DocumentSchema;
using tavrel::model::Predicate;

namespace {

class ArrayControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The computed keys (the contact's title…) the predicates and orders name.
        tavrel::model::qzInstallRecordExtensions();
        storePath = testsupport::freshDir(QStringLiteral("documents-array")) + QStringLiteral("/store/records.sqlite");
        const auto setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(storePath);
        ASSERT_TRUE(setup.context);
        // The shared pointer keeps the context alive after the local setup result goes out of
        // scope.
        moc = setup.context;
        tavrel::model::ContactSchema::qzInsert(moc.get(), QStringLiteral("c-b"), QStringLiteral("Beta"));
        // Alpha is inserted second and gets the later documents, so ordering by contact title
        // differs from both insertion order and date order.
        tavrel::model::ContactSchema::qzInsert(moc.get(), QStringLiteral("c-a"), QStringLiteral("Alpha"));
        // Dates run from 1 to 4 January, so ascending date order equals uid order. Odd numbers
        // carry the German text: a search that matches it must yield doc-1 and doc-3. Documents 0
        // and 1 belong to c-b, 2 and 3 to c-a.
        for (int i = 0; i < 4; ++i) {
            DocumentSchema *d = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-%1").arg(i), QStringLiteral("Doc %1").arg(i));
            d->setDate(QDateTime(QDate(2026, 1, 1 + i), QTime(9, 0)));
            d->setContent(i % 2 ? QStringLiteral("Rechnung über Büromaterial") : QStringLiteral("Receipt"));
            d->setContact(i < 2 ? QStringLiteral("c-b") : QStringLiteral("c-a"));
            docs.append(d);
        }
        // Saved with the others but left out of docs, so a list of exactly four proves that it was
        // filtered out.
        DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc-deleted"))->setQzIsDeleted(true);
        ASSERT_TRUE(moc->save());
        // The tests read announced right after an action without running an event loop, so
        // delivery has to happen within the post itself.
        token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
            tavrel::foundation::qz_didUpdateDocumentsSelection, tavrel::foundation::QzNotificationQueue::posting,
            [this](const tavrel::foundation::QzNotification &n) {
                announced.push_back(n.object.value<qz_didUpdateDocumentsSelectionInfo>());
            });
        // Context and order are set but nothing is fetched here; each test decides when the first
        // fetch happens.
        controller.setManagedObjectContext(moc);
        controller.setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("date"), true}});
    }
    // The observer captures this, so it has to be gone before the fixture is destroyed.
    void TearDown() override { tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token); }

    // Keeps the list's order, so comparing the result checks the order as well as the membership.
    static QStringList uids(const QList<DocumentSchema *> &list)
    {
        QStringList out;
        for (DocumentSchema *d : list)
            out.append(d->uid());
        return out;
    }

    QString storePath;
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    // Position matches the number in the uid: docs[1] is doc-1.
    QList<DocumentSchema *> docs;
    KVDocumentArrayController controller;
    tavrel::foundation::QzNotificationCenter::Token token;
    std::vector<qz_didUpdateDocumentsSelectionInfo> announced;
};

const QStringList kAllFour{"doc-0", "doc-1", "doc-2", "doc-3"};

// With nothing selected the announcement names every listed document: its
// uids are read from an index alone, never from the record rows, which
// hold each document's recognised text (reading them made the
// announcement of a large library's list take most of a second).
TEST_F(ArrayControllerTest, AnnouncingTheListedDocumentsReadsAnIndexAlone)
{
    // A connection of its own, opened while the recorder traces.
    storetest::StatementRecorder recorder;
    const auto setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(storePath);
    ASSERT_TRUE(setup.context);
    KVDocumentArrayController list;
    list.setManagedObjectContext(setup.context);
    list.setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("date"), false}});
    announced.clear();
    // Drops the statements issued while opening the store, leaving those of the fetch alone to be
    // judged.
    recorder.clear();
    list.fetch(Predicate::format(QStringLiteral("archived <> TRUE")));
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back().documentUIDs, (QStringList{"doc-3", "doc-2", "doc-1", "doc-0"}));
    // Counts the statements examined; without it the test would pass even if no recorded statement
    // matched the filter below.
    int checked = 0;
    for (const QString &sql : recorder.statements()) {
        if (!sql.startsWith(QLatin1String("SELECT")) || !sql.contains(QLatin1String("DocumentSchema")))
            continue;
        ++checked;
        // In SQLite's query plan, SCAN and SEARCH lines tell how a table is reached, and COVERING
        // INDEX means that the index holds every column needed. Other plan lines, such as those
        // for sorting, are not checked.
        for (const QString &line : storetest::queryPlan(storePath, sql)) {
            if (line.startsWith(QLatin1String("SCAN")) || line.startsWith(QLatin1String("SEARCH"))) {
                EXPECT_TRUE(line.contains(QLatin1String("COVERING INDEX"))) << line.toStdString() << "\n in " << sql.toStdString();
            }
        }
    }
    // The listed keys and their uids.
    EXPECT_GE(checked, 2);
}

TEST_F(ArrayControllerTest, AnnouncesEachNewSelectionStateOnce)
{
    controller.safeSetFilterPredicate(Predicate::format(QStringLiteral("title == 'Doc 1'")));
    EXPECT_TRUE(announced.empty()) << "a filter before the first fetch is skipped";
    // Listing all four also shows that the skipped title filter was not kept for later; it would
    // have left doc-1 alone.
    controller.fetch(Predicate());
    EXPECT_EQ(uids(controller.arrangedObjects()), kAllFour) << "the deleted one is never listed";

    // The rows share one controller and each starts from the state the row before it left, so
    // their order matters. For example, the filter "buro" matches "Büromaterial" in doc-1 and
    // doc-3; the selected doc-2 drops out, and the announcement falls back to the two listed
    // documents with isSelection false.
    const struct
    {
        const char *name;
        std::function<void()> act;
        std::optional<qz_didUpdateDocumentsSelectionInfo> expected;  // nothing: no announcement
        // Expected answer after the action: true with none or all of the listed documents
        // selected, false with one of four.
        bool allOrNone;
    } rows[] = {
        {"nothing selected", [] {}, std::nullopt, true},
        {"one selected", [&] { controller.setSelectionIndexes({1}); }, qz_didUpdateDocumentsSelectionInfo{true, {"doc-1"}}, false},
        {"the same again", [&] { controller.setSelectedObjects({docs[1]}); }, std::nullopt, false},
        {"all selected", [&] { controller.setSelectionIndexes({0, 1, 2, 3}); }, qz_didUpdateDocumentsSelectionInfo{true, kAllFour}, true},
        {"none selected", [&] { controller.setSelectionIndexes({}); }, qz_didUpdateDocumentsSelectionInfo{false, kAllFour}, true},
        {"rearranged the same", [&] { controller.rearrangeObjects(); }, std::nullopt, true},
        {"order changed", [&] { controller.setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("date"), false}}); },
         qz_didUpdateDocumentsSelectionInfo{false, {"doc-3", "doc-2", "doc-1", "doc-0"}}, true},
        {"by uid", [&] { EXPECT_TRUE(controller.selectDocumentByUid(QStringLiteral("doc-2"))); },
         qz_didUpdateDocumentsSelectionInfo{true, {"doc-2"}}, false},
        {"a filter keeps the listed selection",
         [&] { controller.safeSetFilterPredicate(*SearchPredicateBuilder(moc).predicateFrom(QStringLiteral("buro"))); },
         qz_didUpdateDocumentsSelectionInfo{false, {"doc-3", "doc-1"}}, true},
        {"an unlisted uid", [&] { EXPECT_FALSE(controller.selectDocumentByUid(QStringLiteral("doc-2"))); }, std::nullopt, true},
        {"the filter cleared", [&] { controller.safeSetFilterPredicate(Predicate()); },
         qz_didUpdateDocumentsSelectionInfo{false, {"doc-3", "doc-2", "doc-1", "doc-0"}}, true},
        {"the contact's title, a computed key",
         [&] {
             // Alpha's doc-2 and doc-3 come before Beta's doc-0 and doc-1; the date settles the
             // order within each contact.
             controller.setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("qzContactTitle"), true},
                                            tavrel::model::SortDescriptor{QStringLiteral("date"), true}});
         },
         qz_didUpdateDocumentsSelectionInfo{false, {"doc-2", "doc-3", "doc-0", "doc-1"}}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // For the first row this also discards what the initial fetch announced.
        announced.clear();
        row.act();
        if (row.expected) {
            // Fatal on purpose: front() below needs an element.
            ASSERT_EQ(announced.size(), 1u);
            EXPECT_EQ(announced.front().isSelection, row.expected->isSelection);
            EXPECT_EQ(announced.front().documentUIDs, row.expected->documentUIDs);
        } else {
            EXPECT_TRUE(announced.empty());
        }
        EXPECT_EQ(controller.isAllOrNoneSelected(), row.allOrNone);
    }
}

// With nothing selected every listed document is announced; the uids come
// from the store without reading the documents themselves (a long list
// would be read in full), in the list's order also where the dates tie, and
// a document not yet saved is announced as well.
TEST_F(ArrayControllerTest, AnnouncesTheListedUidsWithoutReadingTheDocuments)
{
    // Equal dates leave the sort key undecided, so the announced uids and the list must agree on
    // how ties are broken.
    for (DocumentSchema *d : docs)
        d->setDate(QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
    ASSERT_TRUE(moc->save());
    // A second context on the same coordinator starts with no records loaded, so the fault state
    // shows whether the fetch read them.
    auto fresh = std::make_shared<tavrel::model::ManagedObjectContext>(tavrel::model::ConcurrencyType::mainQueue);
    fresh->setPersistentStoreCoordinator(moc->persistentStoreCoordinator());
    KVDocumentArrayController other;
    other.setManagedObjectContext(fresh);
    other.setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("date"), false}});
    announced.clear();
    other.fetch(Predicate());
    ASSERT_EQ(other.arrangedObjects().size(), 4);
    // Checked before uids() below asks each record for its uid.
    for (DocumentSchema *d : other.arrangedObjects())
        EXPECT_TRUE(d->isFault());
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.front().documentUIDs, uids(other.arrangedObjects()));

    // Inserted but not saved, so its uid cannot come from the store. Its date of 1 March is later
    // than the others' 1 February, which puts it first in descending order.
    DocumentSchema::qzInsert(fresh.get(), QStringLiteral("doc-new"), QStringLiteral("New"))
        ->setDate(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    announced.clear();
    other.rearrangeObjects();
    ASSERT_EQ(announced.size(), 1u);
    // value(0) yields an empty string for an empty list, so a missing uid fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(announced.front().documentUIDs.value(0), QStringLiteral("doc-new"));
    EXPECT_EQ(announced.front().documentUIDs, uids(other.arrangedObjects()));
}

TEST(DateTimeTransformer, ShowsDatesOnlyInTheSharedShortForm)
{
    const QDateTime date(QDate(2026, 3, 3), QTime(14, 5));
    const QVariant text = QzDateTimeTransformer().transformedValue(date);
    // The expectation is built from the default locale at run time, so the test does not depend on
    // the machine's language.
    EXPECT_EQ(text.toString(), QLocale().toString(date, QLocale::ShortFormat));
    EXPECT_EQ(QzDateTimeTransformer().transformedValue(date), text) << "every instance alike";
    // Null, a string that looks like a date, a number and an invalid QDateTime must all give a
    // null result. The last one has the right type, so checking the type alone would not be
    // enough.
    for (const QVariant &other : {QVariant(), QVariant(QStringLiteral("2026-03-03")), QVariant(42), QVariant(QDateTime())})
        EXPECT_TRUE(QzDateTimeTransformer().transformedValue(other).isNull()) << other.typeName();
    EXPECT_FALSE(QzDateTimeTransformer::allowsReverseTransformation());
}

} // namespace
