/*
 * Builds the PDFs the detail tests work on and seeds the library they run against. Every PDF comes
 * from invoicePage or numberedPages, and textInvoice is one call of the former with fixed lines.
 * SetUp has to run first, since the other fixture methods work on the library it prepares.
 * document() stores bytes and points a record at them, storedPdf() goes back from the record's uid
 * to the bytes, and both hand asset work to a thread other than the main one.
 */
#include "detailfixture.h"

#include "support/pdffixtures.h"

#include "common/testsupport.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "storage/qzlibraryassets.h"

namespace detailtest {

QByteArray invoicePage(const QList<QByteArray> &lines, int rotate)
{
    // Td puts the first baseline at y = 760 and TL sets the 16 points by which each T* moves down,
    // so line n stands at 760 - (n - 1) * 16. Tests compute positions from this.
    QByteArray content = "BT /F1 12 Tf 72 760 Td 16 TL\n";
    for (const QByteArray &line : lines)
        content += "(" + line + ") Tj T*\n";
    content += "ET\n";
    pdftest::PageSpec page;
    page.rotate = rotate;
    page.content = content;
    return pdftest::makePdf({page});
}

QByteArray numberedPages(int count)
{
    std::vector<pdftest::PageSpec> pages;
    for (int i = 1; i <= count; ++i)
        pages.push_back(pdftest::textPage("Page " + QByteArray::number(i)));
    return pdftest::makePdf(pages);
}

QByteArray textInvoice()
{
    return invoicePage({"Muster GmbH", "Invoice No. RE-2024-17", "Date: 12.03.2024", "Net 100.00 EUR",
                        "VAT 19% 19.00 EUR", "Total 119.00 EUR", "IBAN DE89 3704 0044 0532 0130 00",
                        "USt-IdNr. DE136695976"});
}

void DetailLibraryTest::SetUp()
{
    importtest::ImportLibraryTest::SetUp();
    const auto moc = library().moc();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc.get());
    ASSERT_NE(settings, nullptr);
    settings->setSShowContact(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
}

tavrel::model::DocumentSchema *DetailLibraryTest::document(const QString &title, const QByteArray &file)
{
    const auto moc = library().moc();
    auto *doc = tavrel::model::DocumentSchema::qzInsert(moc.get(), QString(), title);
    // With empty bytes the record is saved without an asset, which suits tests that need no file.
    if (!file.isEmpty()) {
        // Stored files are written off the main thread, as the import writes them.
        const auto url = testsupport::offMainThread([&] {
            return library().libraryAssets()->qzAssetStoreInLibrary(file, title + QStringLiteral(".pdf"),
                                                                    QStringLiteral("application/pdf"), {});
        });
        EXPECT_TRUE(url);
        if (url)
            doc->setAsset(*url);
    }
    EXPECT_TRUE(moc->qzSaveAndHandleError());
    return doc;
}

std::shared_ptr<tavrel::pdf::SmartPDFDocument> DetailLibraryTest::storedPdf(const QString &uid)
{
    const std::optional<importtest::StoredDocument> stored = [&]() -> std::optional<importtest::StoredDocument> {
        for (const auto &doc : importtest::storedDocuments(library()))
            if (doc.uid == uid)
                return doc;
        return std::nullopt;
    }();
    // An unknown uid, a record without an asset and an asset without readable data all give null.
    if (!stored || stored->asset.isEmpty())
        return nullptr;
    const auto bytes = testsupport::offMainThread([&] { return library().libraryAssets()->qzAssetDataForUrl(stored->asset); });
    return bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
}

void DetailLibraryTest::lock(tavrel::model::DocumentSchema &doc)
{
    const auto moc = library().moc();
    tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
    doc.setConfirmed(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
}

} // namespace detailtest
