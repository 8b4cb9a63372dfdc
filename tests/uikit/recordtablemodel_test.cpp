/*
 * Runs the record table model against real SQLite stores. The fixture fills a store and builds
 * models over its context, and the tests then look at three things: edits and saves reaching the
 * model, how many records get loaded when rows are read, and which signals a new list of records
 * causes. The context is shared between fixture and model, so a change made through a record or a
 * save is seen by the model without being passed to it.
 */
#include "kittestsupport.h"

#include <QSignalSpy>

#include "model/store/attribute.h"
#include "model/records/documentschema.h"
#include "model/store/qzcoredatamanager.h"
#include "uikit/recordtablemodel.h"
#include "uikit/transformers.h"

using tavrel::foundation::Decimal;
using namespace tavrel::uikit;

namespace {

// The directory is asked for fresh under the given name, so tests that use different names do not
// share a store.
std::shared_ptr<tavrel::model::ManagedObjectContext> openStore(const QString &name)
{
    return tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(testsupport::freshDir(name) + QStringLiteral("/records.sqlite"))
        .context;
}

// Starts each test with three saved documents, inserted out of title order so that the sorting can
// be seen.
class RecordTable : public kittest::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        moc = openStore(QStringLiteral("recordtable"));
        ASSERT_TRUE(moc);
        for (const char *title : {"b rent", "a hosting", "c train"}) {
            auto *doc = tavrel::model::DocumentSchema::qzInsert(moc.get(), QString(), QString::fromLatin1(title));
            // The value is 1234 times ten to the power of -1, that is 123.4, which the amount
            // column shows as "123,40".
            doc->setGross(Decimal(1234, -1));
        }
        ASSERT_TRUE(moc->save());
    }

    // Makes a new model over whatever context the fixture holds at that moment, sorted by title.
    // The amount transformer gets its own German locale, since the base fixture sets the default
    // to US English, and the gross and net columns share it.
    std::unique_ptr<RecordTableModel> table()
    {
        tavrel::model::FetchRequest request(tavrel::model::DocumentSchema::staticEntityName());
        request.sortDescriptors.append({QStringLiteral("title"), true});
        auto amount = std::make_shared<KVAmountTransformer>();
        amount->setLocale(QLocale(QStringLiteral("de_DE")));
        return std::make_unique<RecordTableModel>(
            moc, request,
            QList<RecordColumn>{{QStringLiteral("title"), QStringLiteral("Title"), nullptr},
                                {QStringLiteral("gross"), QStringLiteral("Amount"), amount,
                                 Qt::AlignRight | Qt::AlignVCenter, true},
                                {QStringLiteral("qzNet"), QStringLiteral("Net"), amount}});
    }

    // 2,000 documents "doc 0000"…, saved, and the store opened again as a
    // new run does: nothing of it in memory.
    void openLongStore(const QString &name)
    {
        const QString path = testsupport::freshDir(name) + QStringLiteral("/records.sqlite");
        {
            // The writer lives in its own block so that its context is released before the same
            // file is opened again below.
            auto writer = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(path).context;
            ASSERT_TRUE(writer);
            // The padding to four digits makes title order equal number order: "doc 0002" comes
            // before "doc 0010", while plain "doc 10" would sort before "doc 2". Row n therefore
            // shows document n.
            for (int i = 0; i < 2000; ++i)
                tavrel::model::DocumentSchema::qzInsert(writer.get(), QString(), QStringLiteral("doc %1").arg(i, 4, 10, QChar(u'0')));
            ASSERT_TRUE(writer->save());
        }
        // Takes the place of the three-document context from SetUp, so table() has to be called
        // after this.
        moc = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(path).context;
        ASSERT_TRUE(moc);
    }

    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
};

} // namespace

TEST_F(RecordTable, ShowsTheFetchInOrderAndFollowsEditsAndSaves)
{
    auto model = table();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("a hosting"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("123,40"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Amount"));

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // The request fetches only this entity, which is what makes the cast valid.
    auto *first = static_cast<tavrel::model::DocumentSchema *>(model->record(0));
    first->setGross(Decimal(5));
    ASSERT_EQ(changed.count(), 2) << "the amount and the net derived from it";
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("5,00"));
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>().column(), 2);

    // typed in the table: read by the column's locale, exactly
    EXPECT_TRUE(model->setData(model->index(0, 1), QStringLiteral("1.234,56")));
    // In the German locale the point groups and the comma separates decimals, so the text means
    // 1234.56, held as 123456 times ten to the power of -2. Comparing decimals leaves no room for
    // rounding.
    EXPECT_EQ(first->gross(), Decimal(123456, -2));

    // a new title moves the row once the order is fetched again
    first->setTitle(QStringLiteral("z hosting"));
    // The new order arrives later through the event loop, so the test has to wait for it. After "b
    // rent" and "c train" the renamed document comes last, in row 2.
    ASSERT_TRUE(testsupport::spinUntil([&] { return model->index(2, 0).data().toString() == u"z hosting"; }));

    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    tavrel::model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("d new"));
    ASSERT_TRUE(moc->save());
    ASSERT_TRUE(testsupport::spinUntil([&] { return model->rowCount() == 4; }));
    // Only a minimum is asked for, as the number of resets on the way to four rows is left open.
    EXPECT_GE(reset.count(), 1);
}

TEST_F(RecordTable, ALongListReadsOnlyTheRowsItShows)
{
    // A fatal failure inside the helper ends only the helper; this wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(openLongStore(QStringLiteral("recordtable-long")));
    auto model = table();
    ASSERT_EQ(model->rowCount(), 2000);
    for (int row = 0; row < 20; ++row)
        EXPECT_FALSE(model->index(row, 0).data().toString().isEmpty());
    // A fault is a record whose values have not been read yet. The count relies on record()
    // handing out a row without loading it. More than 1500 faults means that at most 499 of the
    // 2000 records were read.
    int faults = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        faults += model->record(row)->isFault() ? 1 : 0;
    EXPECT_GT(faults, 1500) << "rows never shown are not read";
}

// A jump of the scroll bar shows a couple of dozen rows anywhere in a long
// list: drawing them reads those rows and a few around them, not the page
// of hundreds their faults come in.
class RecordTableJump : public RecordTable, public ::testing::WithParamInterface<int>
{
};

TEST_P(RecordTableJump, ReadsTheRowsShownAndAFewAround)
{
    ASSERT_NO_FATAL_FAILURE(openLongStore(QStringLiteral("recordtable-jump")));
    auto model = table();
    ASSERT_EQ(model->rowCount(), 2000);
    const int top = GetParam();
    constexpr int shown = 23;
    // Reads every cell of the rows in view, as painting would. The upper limit matters near the
    // end: from row 1990 the range stops at 2000 and covers 10 rows, not 23.
    for (int row = top; row < std::min(top + shown, model->rowCount()); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            model->index(row, column).data();
    for (int row = top; row < std::min(top + shown, model->rowCount()); ++row)
        EXPECT_FALSE(model->record(row)->isFault()) << row;
    int read = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        read += model->record(row)->isFault() ? 0 : 1;
    // The lower bound shrinks in the same way, to 10 for the top row 1990, so that jump is not
    // held to 23 loaded records.
    EXPECT_GE(read, std::min(shown, model->rowCount() - top));
    EXPECT_LE(read, 64) << "rows read to draw " << shown;
    // Each row drawn holds its own values.
    EXPECT_EQ(model->index(top, 0).data().toString(), QStringLiteral("doc %1").arg(top, 4, 10, QChar(u'0')));
}

// The start, two places inside the list and one so close to the end that fewer than 23 rows
// remain.
INSTANTIATE_TEST_SUITE_P(Tops, RecordTableJump, ::testing::Values(0, 300, 1000, 1990));

// The list hands the model its documents after every save: one that only
// gained rows takes them in where they belong, and the rows shown before
// (with the view's place and selection on them) stay what they were; any
// other change is shown anew.
struct GivenRows
{
    const char *name;
    std::vector<int> before, after;  // indexes into the fixture's documents
    // Neighbouring new rows count as one signal: three documents growing by a run of four give 1,
    // while one added in front and one behind give 2. Zero means that neither a signal nor a reset
    // may occur.
    int insertions;                  // rowsInserted signals; -1: shown anew
};

class RecordTableGiven : public RecordTable, public ::testing::WithParamInterface<GivenRows>
{
};

TEST_P(RecordTableGiven, TakesInAddedRowsAndShowsOtherChangesAnew)
{
    // Five more on top of the three from SetUp make eight, so the indexes in the cases may run
    // from 0 to 7.
    for (int i = 0; i < 5; ++i)
        tavrel::model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("more %1").arg(i));
    ASSERT_TRUE(moc->save());
    const QList<tavrel::model::BaseSchema *> all = moc->qzFetch(tavrel::model::DocumentSchema::staticEntityName(),
                                                                tavrel::model::Predicate());
    ASSERT_EQ(all.size(), 8);
    const auto rowsOf = [&](const std::vector<int> &indexes) {
        QList<tavrel::model::BaseSchema *> rows;
        for (int i : indexes)
            rows << all.at(i);
        return rows;
    };
    auto model = table();
    model->setRecords(rowsOf(GetParam().before));
    const QPersistentModelIndex firstShown = model->index(0, 0);
    // The spies are created after the first setRecords, so that replacing the model's own fetch is
    // not counted.
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    model->setRecords(rowsOf(GetParam().after));

    ASSERT_EQ(model->rowCount(), int(GetParam().after.size()));
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->record(row), all.at(GetParam().after[size_t(row)])) << row;
    // The reverse lookup must follow the shift too: a row number remembered from before an
    // insertion would be wrong for every row below it.
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->rowOf(model->record(row)), row);
    if (GetParam().insertions < 0) {
        EXPECT_EQ(reset.count(), 1);
        EXPECT_EQ(inserted.count(), 0);
        return;
    }
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), GetParam().insertions);
    // A persistent index moves with its row, but a reset makes it invalid, so it is checked only
    // in the insertion cases. With {4, 0, 1, 2, 5} it goes from row 0 to row 1 and still points at
    // document 0.
    ASSERT_TRUE(firstShown.isValid());
    EXPECT_EQ(model->record(firstShown.row()), all.at(GetParam().before.front()));
}

// Growth alone is not enough for an insertion: the last case goes from three rows to four, yet
// document 0 has moved behind the others, so it must be shown anew.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordTableGiven,
    ::testing::Values(GivenRows{"one added in the middle", {0, 1, 2}, {0, 3, 1, 2}, 1},
                      GivenRows{"added first and last", {0, 1, 2}, {4, 0, 1, 2, 5}, 2},
                      GivenRows{"a run of added ones", {0, 1, 2}, {0, 1, 3, 4, 5, 6, 2}, 1},
                      GivenRows{"the same rows", {0, 1, 2}, {0, 1, 2}, 0},
                      GivenRows{"one removed", {0, 1, 2}, {0, 2}, -1},
                      GivenRows{"one removed, one added", {0, 1, 2}, {0, 3, 2}, -1},
                      GivenRows{"two swapped", {0, 1, 2}, {1, 0, 2}, -1},
                      GivenRows{"one moved and one added", {0, 1, 2}, {1, 2, 3, 0}, -1}),
    [](const ::testing::TestParamInfo<GivenRows> &info) {
        // Test names may hold only letters, digits and underscores. Each space and comma becomes
        // one underscore, so "one removed, one added" turns into "one_removed__one_added". The
        // results must stay distinct.
        std::string name = info.param.name;
        for (char &c : name)
            if (c == ' ' || c == ',')
                c = '_';
        return name;
    });
