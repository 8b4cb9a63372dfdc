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

std::shared_ptr<tavrel::model::ManagedObjectContext> openStore(const QString &name)
{
    return tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(testsupport::freshDir(name) + QStringLiteral("/records.sqlite"))
        .context;
}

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
            doc->setGross(Decimal(1234, -1));
        }
        ASSERT_TRUE(moc->save());
    }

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
    auto *first = static_cast<tavrel::model::DocumentSchema *>(model->record(0));
    first->setGross(Decimal(5));
    ASSERT_EQ(changed.count(), 2) << "the amount and the net derived from it";
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("5,00"));
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>().column(), 2);

    // typed in the table: read by the column's locale, exactly
    EXPECT_TRUE(model->setData(model->index(0, 1), QStringLiteral("1.234,56")));
    EXPECT_EQ(first->gross(), Decimal(123456, -2));

    // a new title moves the row once the order is fetched again
    first->setTitle(QStringLiteral("z hosting"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return model->index(2, 0).data().toString() == u"z hosting"; }));

    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    tavrel::model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("d new"));
    ASSERT_TRUE(moc->save());
    ASSERT_TRUE(testsupport::spinUntil([&] { return model->rowCount() == 4; }));
    EXPECT_GE(reset.count(), 1);
}

TEST_F(RecordTable, ALongListReadsOnlyTheRowsItShows)
{
    const QString path = testsupport::freshDir(QStringLiteral("recordtable-long")) + QStringLiteral("/records.sqlite");
    {
        auto writer = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(path).context;
        ASSERT_TRUE(writer);
        for (int i = 0; i < 2000; ++i)
            tavrel::model::DocumentSchema::qzInsert(writer.get(), QString(), QStringLiteral("doc %1").arg(i, 4, 10, QChar(u'0')));
        ASSERT_TRUE(writer->save());
    }
    moc = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(path).context;  // a new run: nothing of the store in memory
    ASSERT_TRUE(moc);
    auto model = table();
    ASSERT_EQ(model->rowCount(), 2000);
    for (int row = 0; row < 20; ++row)
        EXPECT_FALSE(model->index(row, 0).data().toString().isEmpty());
    int faults = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        faults += model->record(row)->isFault() ? 1 : 0;
    EXPECT_GT(faults, 1500) << "rows never shown are not read";
}
