/*
 * Checks how a change to one record key spreads to the keys computed from it. The parameterised
 * test asks keysAffectedBy about a single stored key and compares the answer with keys that must
 * and must not be in it. The second test needs an open context and a live record: it registers an
 * observer, sets values and reads the list of keys the observer collected. That list is cleared
 * between steps, so what is checked belongs to the latest change.
 */
#include <gtest/gtest.h>

#include "model/records/documentschema.h"
#include "model/context/keydependencies.h"
#include "storetestsupport.h"

using namespace tavrel::model;

namespace {

struct Dependency
{
    EntityKind entity;
    const char *key;
    QStringList derived;  // some of the keys that change with it
    // Keys that must be absent from the answer. The list may be empty, as in the row for
    // "confirmed".
    QStringList unrelated;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Dependency. Without it a failing row would be printed as raw bytes.
void PrintTo(const Dependency &d, std::ostream *os)
{
    *os << d.key;
}

class ChangesWith : public ::testing::TestWithParam<Dependency>
{
};

} // namespace

TEST_P(ChangesWith, DerivedKeysFollowTheirKeysThroughChains)
{
    const Dependency &row = GetParam();
    const QStringList affected = KeyDependencies::keysAffectedBy(row.entity, QString::fromLatin1(row.key));
    for (const QString &k : row.derived)
        EXPECT_TRUE(affected.contains(k)) << k.toStdString();
    // Catches an answer that is too broad: a function returning every known key would still pass
    // the loop above.
    for (const QString &k : row.unrelated)
        EXPECT_FALSE(affected.contains(k)) << k.toStdString();
    // The changed key is not listed among its own dependents, so a caller that needs it must add
    // it.
    EXPECT_FALSE(affected.contains(QString::fromLatin1(row.key)));
}

INSTANTIATE_TEST_SUITE_P(
    Records, ChangesWith,
    ::testing::Values(
        Dependency{EntityKind::document, "gross",
                   {"qzNet", "grossString", "amountNormalized", "amountString", "signedAmountNormalized",
                    "qzNetNormalized", "grossMagic"},
                   {"taxString", "qzTags"}},
        Dependency{EntityKind::document, "tagsJson", {"qzTags", "qzTagsUIDList", "qzTagsAsCommaSeparatedString"}, {"qzNet"}},
        Dependency{EntityKind::document, "asset", {"qzAssetLoadingState", "qzAssetData", "promisedFileName"}, {"qzAssetOriginal"}},
        Dependency{EntityKind::document, "confirmed", {"qzIsLocked", "qzConfirmedImage"}, {}},
        Dependency{EntityKind::settings, "sTaxRatesJson", {"qzTaxRatesList"}, {"qzJournal"}},
        Dependency{EntityKind::local, "lExportColumns", {"qzExportColumns"}, {"qzReportColumns"}},
        Dependency{EntityKind::tag, "title", {}, {"qzNet"}}));

TEST(ChangesWithObservers, ObserversHearDerivedKeysAndAnnouncementsWithoutANewValue)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("changeswith")));
    ASSERT_TRUE(moc);
    auto *doc = DocumentSchema::qzInsert(moc.get(), QStringLiteral("doc"), QStringLiteral("one"));
    QStringList heard;
    // The lambda holds heard and doc by reference, so the observer has to be removed while both
    // still exist. The test on record keeps out changes to other records.
    const int token = KeyDependencies::observeValues(moc.get(), [&](BaseSchema *record, const QString &key) {
        if (record == doc)
            heard << key;
    });
    doc->setGross(tavrel::foundation::Decimal(12));
    EXPECT_TRUE(heard.contains(QStringLiteral("gross")));
    EXPECT_TRUE(heard.contains(QStringLiteral("qzNet")));
    EXPECT_TRUE(heard.contains(QStringLiteral("amountString")));
    // contains would also accept repeats; the count pins one notification of qzNet for one change
    // of gross.
    EXPECT_EQ(heard.count(QStringLiteral("qzNet")), 1);
    heard.clear();
    moc->announceValueChange(doc, QStringLiteral("asset"));  // the file arrived, the value did not change
    EXPECT_TRUE(heard.contains(QStringLiteral("qzAssetLoadingState")));
    heard.clear();
    // The context's plain observers hear the stored keys only, as before.
    QStringList plain;
    const int plainToken = moc->addValueObserver([&](BaseSchema *, const QString &key) { plain << key; });
    doc->setTax(tavrel::foundation::Decimal(2));
    // Comparing the whole list means that a derived key such as taxString, or a second call for
    // tax, would fail here. The observer from observeValues is still registered and hears
    // taxString from the same setter call.
    EXPECT_EQ(plain, QStringList{QStringLiteral("tax")});
    EXPECT_TRUE(heard.contains(QStringLiteral("taxString")));
    moc->removeValueObserver(plainToken);
    moc->removeValueObserver(token);
}
