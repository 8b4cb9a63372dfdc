/*
 * Checks the helpers around the two settings records, the shared one and the one of this device,
 * whose uid is the device id. A getter finds or makes the record, and typed helpers then read and
 * write its attributes. The tests set an attribute raw and read it through its helper, or the
 * other way round, because the helpers decode, correct or replace what is stored. Damaged text
 * reads as nothing instead of failing.
 */
#include "model/context/deviceidentity.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include "docstorefixture.h"
#include "common/logcapture.h"

#include "foundation/qzjson.h"
#include "foundation/userdefaults.h"

using testsupport::LogCapture;

using tavrel::foundation::QzJSONValue;
using namespace tavrel::model;

namespace {
class SettingsRecordsTest : public DocStoreTest
{
};
} // namespace

TEST_F(SettingsRecordsTest, SharedSettingsIsOneRecordWithTheFixedUid)
{
    SettingsSchema *first = qzSettingsSingleton(moc.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->uid(), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(first->title(), QStringLiteral("Shared settings"));
    EXPECT_FALSE(moc->hasChanges()) << "made and saved at once";
    // The second call has to find the record the first one made; the same pointer and a count of
    // one show that no other was inserted.
    EXPECT_EQ(qzSettingsSingleton(moc.get()), first);
    EXPECT_EQ(moc->qzCount(u"SettingsSchema"), 1);
}

TEST_F(SettingsRecordsTest, DeviceSettingsKeepsASoftDeletedRecord)
{
    LocalSchema *local = qzLocalSingleton(moc.get());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->uid(), qzDeviceId());
    EXPECT_EQ(local->title(), qzDeviceTitle());
    EXPECT_EQ(local->name(), qzDeviceTitle());
    // A getter that skipped soft-deleted records would find nothing here and insert a second
    // record with the same uid. The count below rules that out.
    local->setQzIsDeleted(true);
    moc->qzSaveAndHandleError();
    EXPECT_EQ(qzLocalSingleton(moc.get()), local);
    EXPECT_TRUE(local->qzIsDeleted()); // not restored
    EXPECT_EQ(moc->qzCount(u"LocalSchema"), 1);
}

TEST(DeviceIdentity, EmptyIdIsReplacedOnce)
{
    tavrel::foundation::QzUserDefaults::standard().setValue(QStringLiteral("did"), QStringLiteral(""));
    const QString id = qzDeviceId();
    EXPECT_EQ(id.size(), 26);
    // The new id has to be kept: it is the uid of the device's settings record, so an id that
    // changed from call to call would lose that record.
    EXPECT_EQ(qzDeviceId(), id);
    EXPECT_TRUE(qzDeviceTitle().contains(QLatin1Char('@')));
}

TEST_F(SettingsRecordsTest, ColumnConfigurationsReadLeniently)
{
    LocalSchema *local = qzLocalSingleton(moc.get());
    // This is no strict JSON: the key is unquoted, the text is in single quotes and a comma
    // trails. It is read all the same, while text that cannot be read gives no value rather than
    // an empty array.
    local->setLExportColumns(QStringLiteral("[{id: 'gross', hidden: false,}]"));
    const auto columns = qzExportColumns(*local);
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->kind(), QzJSONValue::Kind::array);
    EXPECT_EQ((*columns).toArray().at(0)[QStringLiteral("id")], QzJSONValue("gross"));
    local->setLExportColumns(QStringLiteral("no json"));
    EXPECT_FALSE(qzExportColumns(*local));
    // Writing is strict and compact, and the slash in the key stays unescaped.
    qzSetExportColumns(*local, QzJSONValue(QzJSONValue::Array{QzJSONValue(QzJSONValue::Object{{"a/b", 1}})}));
    EXPECT_EQ(local->lExportColumns(), QStringLiteral("[{\"a/b\":1}]"));
    // Setting no value clears the attribute to null; it does not store the text "null".
    qzSetExportColumns(*local, std::nullopt);
    EXPECT_TRUE(local->lExportColumns().isNull());
}

TEST_F(SettingsRecordsTest, TaxRatesAreStoredByteExact)
{
    SettingsSchema *settings = qzSettingsSingleton(moc.get());
    qzSetTaxRates(*settings, {{qzTaxPercentText(0), TaxRate(0)}, {qzTaxPercentText(7), TaxRate(7)},
                              {qzTaxPercentText(19), TaxRate(19)}});
    // The stored keys are ordered as text, so "19" comes before "7", whereas qzTaxRatesList orders
    // by number. Whole rates are written without a decimal point.
    EXPECT_EQ(settings->sTaxRatesJson(), QByteArray(R"({"0":{"rate":0},"19":{"rate":19},"7":{"rate":7}})"));
    EXPECT_EQ(qzTaxRatesList(*settings), (QList<double>{0, 7, 19}));
    EXPECT_EQ(qzTaxRates(*settings).at(QStringLiteral("19")), TaxRate(19));

    // An array in place of the object, a rate that is text, and no JSON at all: each gives an
    // empty map and one log line. The capture is made anew in each round, so the count is that of
    // one reading.
    for (const char *bad : {"[1]", "{\"19\":{\"rate\":\"x\"}}", "garbage"}) {
        LogCapture log;
        settings->setSTaxRatesJson(QByteArray(bad));
        EXPECT_TRUE(qzTaxRates(*settings).empty()) << bad;
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Error decoding tax rates: ")), 1) << bad;
    }
}

TEST_F(SettingsRecordsTest, IntegerSettingsHaveFloorsAndSaveAtOnce)
{
    SettingsSchema *settings = qzSettingsSingleton(moc.get());
    // Values below the floor are raised to it, 1 for the month and 3 for the pages: both 0 and -2
    // read as 1 and 3, while 5 passes unchanged.
    const struct { qint16 stored; int month; int pages; } rows[] = {{0, 1, 3}, {-2, 1, 3}, {5, 5, 5}};
    for (const auto &row : rows) {
        settings->setSFinancialYearMonth(row.stored);
        settings->setSFeaturePages(row.stored);
        EXPECT_EQ(qzFinancialYearMonth(*settings), row.month);
        EXPECT_EQ(qzFeaturePages(*settings), row.pages);
    }
    // Saves what the raw setters left pending, so that hasChanges() below speaks of qzSetJournal
    // alone.
    moc->qzSaveAndHandleError();
    qzSetJournal(*settings, 4);
    EXPECT_EQ(qzJournal(*settings), 4);
    EXPECT_FALSE(moc->hasChanges());
}

TEST_F(SettingsRecordsTest, LibraryCurrencyPrefersTheSharedSetting)
{
    SettingsSchema *settings = qzSettingsSingleton(moc.get());
    settings->setSCurrency(QStringLiteral("CHF"));
    EXPECT_EQ(qzLibraryDefaultCurrency(settings), QStringLiteral("CHF"));
    settings->setSCurrency(QStringLiteral(""));
    // The fallback is a code of three characters, and the same one is given when there is no
    // settings record at all.
    const QString fallback = qzLibraryDefaultCurrency(settings);
    EXPECT_EQ(fallback.size(), 3);
    EXPECT_EQ(qzLibraryDefaultCurrency(nullptr), fallback);
}
