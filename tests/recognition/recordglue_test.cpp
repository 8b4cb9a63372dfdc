/*
 * Checks how stored records become input for recognition: a document's text is reduced to a
 * matching key, and the settings record becomes a `FeatureLibrary`, against a fresh SQLite store.
 */
#include "recognition/recordglue.h"

#include "common/testsupport.h"

#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/taxrate.h"

#include <gtest/gtest.h>

using namespace tavrel::recognition;

TEST(RecordGlue, KeyAndFeatureSettingsFromRecords)
{
    const QString path = testsupport::freshDir(QStringLiteral("glue")) + QStringLiteral("/store.sqlite");
    auto moc = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(path).context;
    ASSERT_TRUE(moc);
    auto *doc = tavrel::model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("t"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(RecordGlue::matchingKey(*doc), QString());
    // The key expected is the first twelve characters in lower case, so "ACME Office Supplies"
    // gives "acme office " with its trailing space.
    doc->setContent(QStringLiteral("ACME Office Supplies Ltd.\n12 High Street\nInvoice 58"));
    EXPECT_EQ(RecordGlue::matchingKey(*doc), QStringLiteral("acme office "));

    // Without a settings record the currency still passes through, and `settings` stays empty
    // instead of holding defaults.
    const FeatureLibrary none = RecordGlue::featureLibrary(QStringLiteral("EUR"), nullptr);
    EXPECT_EQ(none.currency, QStringLiteral("EUR"));
    EXPECT_FALSE(none.settings);

    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc.get());
    ASSERT_TRUE(settings);
    settings->setSFeatureDateFormatMDY(true);
    const FeatureLibrary lib = RecordGlue::featureLibrary(QStringLiteral("CHF"), settings);
    ASSERT_TRUE(lib.settings);
    EXPECT_TRUE(lib.settings->preferMDY);
    // Nothing here sets the page count, so 3 is what a new settings record yields.
    EXPECT_EQ(lib.settings->featurePages, 3);
    EXPECT_EQ(lib.settings->taxRates, tavrel::model::qzTaxRatesList(*settings));
}
