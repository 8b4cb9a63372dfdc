/*
 * Imports one e-invoice in dollars and checks that its euro amount is there as soon as its gross
 * is. The rates of the day are put into the service first, then a library is opened with an
 * updater on that service and with the import modules. A listener on the context's saves records
 * whether gross and amount came in together. After the batch the test reads the one imported
 * document.
 */
#include <gtest/gtest.h>

#include "inspector/exchangerateservice.h"
#include "inspector/kvexchangerate.h"

#include "import/queue/importmodules.h"
#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "support/heldmodifierkeys.h"
#include "support/importfixture.h"

using tavrel::foundation::Decimal;

// An e-invoice in dollars imported into a euro library converts at once
// from the day's rates fetched before, without asking the service.
TEST(ImportRates, AnImportedInvoiceIsConvertedFromTheCachedDay)
{
    tavrel::inspector::ExchangeRateService::Options options;  // no service: the caches alone
    const auto service = std::make_shared<tavrel::inspector::ExchangeRateService>(options);
    // This is the only source of a rate, as the service has no address to ask. 0.5 dollars per
    // euro makes one dollar worth 2 euros.
    service->storeRatesText(QStringLiteral("USD\t0.5\n"), QStringLiteral("2024-11-03"));
    librarytest::Device device(QStringLiteral("import-rates"));
    device.exchangeRates = std::make_shared<tavrel::inspector::KVExchangeRate>(service);
    // The import module used below belongs to the modules this factory makes, so it has to be set
    // before the library is opened.
    device.makeModules = [](tavrel::library::KVTavrelLibrary &library) -> std::unique_ptr<tavrel::library::LibraryModules> {
        return std::make_unique<tavrel::import::ImportModules>(library, noModifierKeys(), nullptr);
    };
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, librarytest::makeLibraryFolder(QStringLiteral("import-rates")));
    ASSERT_TRUE(opened.library && opened.library->isReady());
    tavrel::model::ManagedObjectContext *moc = opened.library->moc().get();
    moc->workspace()->setDefaultCurrency(QStringLiteral("EUR"));
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc);
    settings->setSExchangeRate(true);
    settings->setSFeatureCurrency(true);
    moc->qzSaveAndHandleError();
    // The converted amount reaches the store with the gross the import
    // read, not only with a later lookup.
    std::optional<bool> arrivedConverted;
    // Connected after the settings are saved and before the import starts. The handler writes to a
    // local variable by reference, so the variable must exist as long as saves can happen.
    QObject::connect(moc, &tavrel::model::ManagedObjectContext::didSave, moc,
                     [&](const tavrel::model::SaveNotification &saved) {
                         // A document may arrive as inserted or as updated, so both lists are
                         // searched. The first change that carries a gross decides, and later
                         // saves cannot turn a late conversion into a pass.
                         for (const auto *changes : {&saved.inserted, &saved.updated})
                             for (const auto &change : *changes)
                                 if (change.entityName == QLatin1String("DocumentSchema") && !arrivedConverted
                                     && change.changedKeys.contains(QStringLiteral("gross")))
                                     arrivedConverted = change.changedKeys.contains(QStringLiteral("amount"));
                     });
    tavrel::import::KVImport &importer = tavrel::import::ImportModules::of(*opened.library)->importModule();
    importer.resumeImports();
    ASSERT_TRUE(importtest::runBatch(importer, {QUrl::fromLocalFile(testsupport::dataPath(QStringLiteral("inspector/ubl-invoice-usd.xml")))}));
    const QList<tavrel::model::DocumentSchema *> documents =
        moc->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate());
    ASSERT_EQ(documents.size(), 1);
    const tavrel::model::DocumentSchema *doc = documents.first();
    EXPECT_EQ(doc->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(doc->gross(), Decimal::fromString(u"192.60"));
    // The stored rate is the inverse of the listed one, 1 / 0.5 = 2, and 192.60 * 2 = 385.20.
    EXPECT_EQ(doc->exchangeRate(), Decimal(2));
    EXPECT_EQ(doc->amount(), Decimal::fromString(u"385.20"));
    // Comparing the optional keeps two failures apart: empty means no save with a gross was seen,
    // false means the gross was saved without its amount.
    EXPECT_EQ(arrivedConverted, std::optional<bool>(true));
    // Closed here because arrivedConverted is destroyed before the library, being declared after
    // it.
    opened.library->close();
}
