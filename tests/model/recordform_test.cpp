/*
 * Pins down the JSON object that toJsonRecord makes of a record: which keys each kind has, where
 * their values come from and how they are encoded. The tests insert a record into the fixture's
 * context through bare(), set the few attributes they care about, and compare the whole text, the
 * number of keys or single values. Since bare() levels what differs from run to run, the expected
 * texts can be constants.
 */
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/documenttypeschema.h"
#include "model/records/localschema.h"
#include "model/records/recordform.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/sourceschema.h"
#include "model/records/tagschema.h"

#include "docstorefixture.h"
#include "common/logcapture.h"

#include "foundation/qzjson.h"
#include "common/testsupport.h"

using testsupport::LogCapture;

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;
using namespace tavrel::model;

using testsupport::dec;

namespace {


class RecordFormTest : public DocStoreTest
{
protected:
    // Inserting gives a record the current time as its creation date and a title that is not null.
    // Both are overwritten here, as otherwise no fixed text could be expected.
    template <class Record>
    Record *bare(const QString &uid)
    {
        Record *record = Record::qzInsert(moc.get(), uid);
        record->setTitle(QString());
        record->setArchived(false);
        record->setDateCreated(QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30, 456), Qt::UTC));
        record->setDateUpdated(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        return record;
    }
};

} // namespace

TEST_F(RecordFormTest, SimpleKindsCarryTheTenCommonKeys)
{
    // The creation date set by bare(), 10:20:30.456 UTC on 31 January 2024, becomes seconds with
    // the milliseconds as a fraction. The epoch becomes 0 rather than null.
    const QString expected = QStringLiteral(
        "{\"_deleted\":false,\"_id\":\"uid-1\",\"_type\":\"%1\",\"created\":1706696430.456,\"hide\":false,"
        "\"links\":null,\"name\":null,\"notes\":null,\"title\":null,\"updated\":0}");
    EXPECT_EQ(json(*toJsonRecord(*bare<CategorySchema>(QStringLiteral("uid-1")))), expected.arg("category"));
    moc->qzSaveAndHandleError();
    EXPECT_EQ(json(*toJsonRecord(*bare<TagSchema>(QStringLiteral("uid-1")))), expected.arg("tag"));
    DocumentTypeSchema *type = bare<DocumentTypeSchema>(QStringLiteral("uid-1"));
    // The expected text has no key for the mode, so comparing it whole shows that the attribute is
    // left out.
    type->setMode(QStringLiteral("never written"));
    EXPECT_EQ(json(*toJsonRecord(*type)), expected.arg("doctype"));
}

TEST_F(RecordFormTest, EveryKeyOfEachKindIsPresent)
{
    // The records are bare, so these counts include keys whose value is null: an unset attribute
    // keeps its key.
    EXPECT_EQ(toJsonRecord(*bare<ContactSchema>(QStringLiteral("c")))->size(), 21u);
    EXPECT_EQ(toJsonRecord(*bare<DocumentSchema>(QStringLiteral("d")))->size(), 32u);
    EXPECT_EQ(toJsonRecord(*bare<LocalSchema>(QStringLiteral("l")))->size(), 37u);
    EXPECT_EQ(toJsonRecord(*bare<SettingsSchema>(QStringLiteral("s")))->size(), 51u);
    LogCapture log;
    // The form of a source is present but has no keys, and asking for it logs nothing.
    EXPECT_EQ(toJsonRecord(*bare<SourceSchema>(QString()))->size(), 0u);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(RecordFormTest, DocumentValues)
{
    DocumentSchema *doc = bare<DocumentSchema>(QStringLiteral("d"));
    // Nothing sets net; it is worked out as gross less tax, here 119 - 19 = 100.
    doc->setGross(dec("119.00"));
    doc->setTax(dec("19.00"));
    // The date is written as the number 2024 * 10000 + 1 * 100 + 31 = 20240131, from the local
    // day. Half past midnight matters: east of Greenwich, a conversion to UTC would give the 30th.
    doc->setDate(QDateTime(QDate(2024, 1, 31), QTime(0, 30))); // local time
    doc->setReference(QStringLiteral("ref attribute"));
    doc->setName(QStringLiteral("name attribute"));
    // Text that does not parse gives an empty object in the form, neither null nor a failure.
    doc->setTagsJson(QStringLiteral("not json"));
    doc->setTaxDetailsJson(QStringLiteral("{\"19\":19}"));
    doc->setExchangeRate(dec("1.5"));
    doc->setContent(QStringLiteral("never written"));
    const Object form = *toJsonRecord(*doc);
    EXPECT_EQ(form.at(QStringLiteral("gross")), QzJSONValue(119.0));
    EXPECT_EQ(form.at(QStringLiteral("tax")), QzJSONValue(19.0));
    EXPECT_EQ(form.at(QStringLiteral("net")), QzJSONValue(100.0));
    EXPECT_EQ(form.at(QStringLiteral("date")), QzJSONValue(20240131));
    EXPECT_TRUE(form.at(QStringLiteral("paymentDate")).isNull());
    EXPECT_EQ(form.at(QStringLiteral("reference")), QzJSONValue("ref attribute"));
    EXPECT_EQ(form.at(QStringLiteral("name")), QzJSONValue("name attribute"));
    EXPECT_EQ(json(form.at(QStringLiteral("tags")).toObject()), QStringLiteral("{}"));
    EXPECT_EQ(json(form.at(QStringLiteral("taxDetails")).toObject()), QStringLiteral("{\"19\":19}"));
    // None of these flags was set, and they come out as false, not null.
    for (const char *flag : {"busy", "confirmed", "credit", "ocr", "star"})
        EXPECT_EQ(form.at(QString::fromLatin1(flag)), QzJSONValue(false)) << flag;
    EXPECT_FALSE(form.count(QStringLiteral("exchangeRate")));
    EXPECT_FALSE(form.count(QStringLiteral("content")));
}

TEST_F(RecordFormTest, SettingsCarryStoredValues)
{
    SettingsSchema *settings = bare<SettingsSchema>(QStringLiteral("s"));
    qzSetTaxRates(*settings, {{QStringLiteral("7"), TaxRate(7)}});
    // qzFeaturePages would raise this 0 to 3; the form has to carry the 0.
    settings->setSFeaturePages(0);
    Object form = *toJsonRecord(*settings);
    EXPECT_EQ(json(form.at(QStringLiteral("sTaxRates")).toObject()), QStringLiteral("{\"7\":{\"rate\":7}}"));
    EXPECT_FALSE(form.count(QStringLiteral("sTaxRatesJson")));
    EXPECT_EQ(form.at(QStringLiteral("sFeaturePages")), QzJSONValue(0)) << "stored, not the corrected value";

    LocalSchema *local = bare<LocalSchema>(QStringLiteral("l"));
    // Bytes are written as base64 in the standard alphabet without padding: "a" gives YQ, not
    // YQ==, and the bytes fb ff split into the values 62, 63 and 60, which are +, / and 8. A null
    // array becomes JSON null.
    const struct { QByteArray bytes; QzJSONValue value; } rows[] = {
        {QByteArray(), QzJSONValue(QzJSONValue::Null{})},
        {QByteArray(""), QzJSONValue("")},
        {QByteArray("a"), QzJSONValue("YQ")},
        {QByteArray("\xfb\xff"), QzJSONValue("+/8")},
    };
    for (const auto &row : rows) {
        local->setLTemplate(row.bytes);
        EXPECT_EQ(toJsonRecord(*local)->at(QStringLiteral("lTemplate")), row.value);
    }
}

TEST_F(RecordFormTest, RecordWithoutUidHasNoForm)
{
    CategorySchema *category = bare<CategorySchema>(QStringLiteral("x"));
    category->setUid(QString());
    LogCapture log;
    // Both calls are refused and both log, hence the count of two below.
    EXPECT_FALSE(toJsonRecord(*category));
    EXPECT_FALSE(toJsonRecord(*category));
    EXPECT_EQ(log.countStartingWith(QStringLiteral("toJsonRecord: uid is nil for ")), 2);
}
