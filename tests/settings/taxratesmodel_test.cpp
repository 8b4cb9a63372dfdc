/*
 * Tests the list of tax rates kept in a library's settings record as a JSON table from key to
 * rate. Text goes into the model's newTaxRate, and addTaxRate either files it under a key derived
 * from the number and clears the text, or refuses and leaves both text and table as they were. The
 * tests cover how input is read, the order and uniqueness of rates, removal, and the arrival of a
 * rate in a second installation on the same root.
 */
#include "settings/taxratesmodel.h"

#include "support/libraryfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include <gtest/gtest.h>

using tavrel::settings::TaxRatesModel;

namespace {

class TaxRatesModelTest : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        FreshLibraryTest::SetUp();
        settings = library().settingsShare();
        ASSERT_TRUE(settings);
        // Starts from an empty table, so that rates a fresh library may bring along do not enter
        // the counts.
        tavrel::model::qzSetTaxRates(*settings, {});
    }
    // Builds a new model on the record for each call, so the keys come from what was stored and
    // not from the state of the model under test.
    QStringList keys() const
    {
        QStringList out;
        for (const auto &[key, rate] : TaxRatesModel(settings).rates())
            out.append(key);
        return out;
    }
    tavrel::model::SettingsSchema *settings = nullptr;
};

// One input with its expected key and rate. For refused rows the key is nullptr and the rate is
// not looked at.
struct Typed
{
    const char *name;
    const char *locale;
    const char *text;
    const char *key; // nullptr: refused
    double rate;
};

class TypedRate : public TaxRatesModelTest, public ::testing::WithParamInterface<Typed>
{
};

// The reading does not follow the user's locale: "," and "." both separate
// the fraction, in English and in German.
TEST_P(TypedRate, IsFiledUnderItsKeyOrRefusedWithTheTextKept)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    TaxRatesModel model(settings);
    model.newTaxRate = QString::fromUtf8(GetParam().text);
    const bool added = model.addTaxRate();
    QLocale::setDefault(before);
    // A refusal must leave the typed text in place, so the user can correct it, and must not file
    // anything.
    if (!GetParam().key) {
        EXPECT_FALSE(added);
        EXPECT_EQ(model.newTaxRate, QString::fromUtf8(GetParam().text));
        EXPECT_TRUE(model.rates().isEmpty());
        return;
    }
    ASSERT_TRUE(added);
    EXPECT_TRUE(model.newTaxRate.isEmpty());
    ASSERT_EQ(model.rates().size(), 1);
    EXPECT_EQ(model.rates().first().first, QString::fromLatin1(GetParam().key));
    EXPECT_DOUBLE_EQ(model.rates().first().second.rate, GetParam().rate);
}

// Keys are the number with at most four decimals and no trailing zeros, and the rate is rounded
// along with them: 7.123456 gives 7.1235 for both. 1,000 is read as 1.000 and becomes 1, even in
// English. 0.00001 rounds to zero and is refused like 0. The range is above 0 up to and including
// 100, and exponent notation is refused although 1e1 would be 10.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TypedRate,
    ::testing::Values(Typed{"plain_en", "en_US", "19", "19", 19}, Typed{"percent_de", "de_DE", "19%", "19", 19},
                      Typed{"comma_de", "de_DE", "19,0", "19", 19}, Typed{"half_de", "de_DE", "7,5", "7.5", 7.5},
                      Typed{"half_en", "en_US", "7.5", "7.5", 7.5}, Typed{"thousands_en", "en_US", "1,000", "1", 1},
                      Typed{"long_en", "en_US", "7.123456", "7.1235", 7.1235},
                      Typed{"nearly_key_de", "de_DE", "19,0000000001", "19", 19},
                      Typed{"below_key", "en_US", "0.00001", nullptr, 0},
                      Typed{"hundred_de", "de_DE", "100", "100", 100}, Typed{"zero", "en_US", "0", nullptr, 0},
                      Typed{"negative", "en_US", "-5", nullptr, 0}, Typed{"above", "de_DE", "100,5", nullptr, 0},
                      Typed{"word", "en_US", "abc", nullptr, 0}, Typed{"empty", "en_US", "", nullptr, 0},
                      Typed{"exponent", "en_US", "1e1", nullptr, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TaxRatesModelTest, RatesShowAscendingAndOneKeyHoldsOneRate)
{
    TaxRatesModel model(settings);
    // The second 19 reports success but adds no entry, since it falls on the key already there.
    // The order is numeric: sorted as text, 19 would come before 5.5.
    for (const char *typed : {"19", "7", "5,5", "19"}) {
        model.newTaxRate = QString::fromLatin1(typed);
        ASSERT_TRUE(model.addTaxRate());
    }
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("5.5"), QStringLiteral("7"), QStringLiteral("19")}));
    // The chip text rounds to the same four decimals as the key and puts a thin space (U+2009)
    // before the percent sign.
    EXPECT_EQ(tavrel::settings::qzTaxRateChipText(7.123456), QStringLiteral("7.1235\u2009%"));
}

TEST_F(TaxRatesModelTest, RemovingTheLastRateStoresAnEmptyTableThatAnotherInstallationReads)
{
    TaxRatesModel model(settings);
    model.newTaxRate = QStringLiteral("19");
    ASSERT_TRUE(model.addTaxRate());
    model.removeTaxRate(QStringLiteral("7")); // gone already: nothing happens
    EXPECT_EQ(keys(), QStringList{QStringLiteral("19")});
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    ASSERT_TRUE(librarytest::syncUntil(library(), [] { return true; }));

    librarytest::Device peer(QStringLiteral("taxrates-peer"));
    // Opened on the same root under another device name, so the rate has to travel through the
    // saved and synced library.
    librarytest::OpenedLibrary other = librarytest::openLibrary(peer, root);
    ASSERT_TRUE(other.library && other.library->isReady());
    EXPECT_TRUE(librarytest::syncUntil(*other.library, [&] {
        return tavrel::model::qzTaxRatesList(*other.library->settingsShare()) == QList<double>{19};
    }));

    model.removeTaxRate(QStringLiteral("19"));
    // Removing the last rate leaves an explicit empty object in the record, not an empty byte
    // array, so a cleared table can be told from one that was never written.
    EXPECT_EQ(settings->sTaxRatesJson(), QByteArray("{}"));
    EXPECT_TRUE(model.rates().isEmpty());
}

} // namespace
