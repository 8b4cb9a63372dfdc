// E-invoices through the queue into a real library whose default currency
// is another than theirs and which does not take found currencies: what the
// invoice states is what the stored document holds, even where its printed
// page shows other dates, an unsigned total, footer numbers or the buyer's
// account, which the reading of the page would take.
#include "support/importfixture.h"

#include "import/queue/kvimportsession.h"

#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "support/heldmodifierkeys.h"

using namespace importtest;

namespace {

struct Stated
{
    const char *file; // below tests/data/einvoice
    const char *gross;
    const char *tax;
    const char *date;
    const char *currency;
    const char *iban; // empty: the document has none; null: not looked at
};

const Stated kStated[] = {
    // Its page names the delivery date and the buyer's address numbers first.
    {"EN16931_Einfach.pdf", "529.87", "56.87", "2018-03-05", "EUR", nullptr},
    {"XRECHNUNG_Einfach.ubl.xml", "529.87", "56.87", "2024-11-15", "EUR", "DE02120300000000202051"},
    // A correction in francs: negative amounts, printed without their sign.
    {"cii-correction-chf.pdf", "-119.00", "-19.00", "2025-02-14", "CHF", "CH360483000012345678"},
    // A direct debit beside a transfer: the page shows the buyer's account.
    {"cii-direct-debit.pdf", "214.00", "14.00", "2025-03-06", "EUR", "DE12500105170648489890"},
    // Only debited: the document has no account to pay to, not the buyer's.
    {"cii-debit-only.pdf", "59.50", "9.50", "2025-03-07", "EUR", ""},
    // Version 1.0 as its release candidate wrote it, bare and attached.
    {"zugferd-1.0-rc.xml", "83.30", "13.30", "2013-09-12", "EUR", "DE12500105170648489890"},
    {"zugferd-1.0-rc.pdf", "83.30", "13.30", "2013-09-12", "EUR", "DE12500105170648489890"},
};

class EInvoiceValues : public ImportLibraryTest
{
};

} // namespace

TEST_P(EInvoiceValues, StoredDocumentHoldsWhatTheInvoiceStates)
{
    {
        const auto moc = first->library().moc();
        tavrel::model::qzSettingsSingleton(moc.get())->setSFeatureCurrency(false);
        tavrel::model::qzSettingsSingleton(moc.get())->setSFeatureIdentifier(false);
        moc->qzSaveAndHandleError();
    }
    QStringList files;
    for (const Stated &s : kStated)
        files << QStringLiteral("einvoice/") + QString::fromLatin1(s.file);
    const QString folder = folderWith(name + QStringLiteral("-in"), files);
    auto session = std::make_shared<tavrel::import::KVImportSession>(noModifierKeys());
    session->isManualMode = true;
    ASSERT_TRUE(runBatch(first->importer(), {QUrl::fromLocalFile(folder)}, session));
    EXPECT_EQ(session->errorMessages(), QStringList());

    for (const Stated &s : kStated) {
        SCOPED_TRACE(s.file);
        const auto doc = documentTitled(first->library(), QString::fromLatin1(s.file));
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->tags.contains(QStringLiteral("e-invoice")));
        // Stored amounts carry no trailing zeros.
        const auto amount = [](const std::optional<QString> &stored) { return stored ? stored->toDouble() : qQNaN(); };
        EXPECT_DOUBLE_EQ(amount(doc->gross), QByteArray(s.gross).toDouble());
        EXPECT_DOUBLE_EQ(amount(doc->tax), QByteArray(s.tax).toDouble());
        EXPECT_EQ(doc->date.toString(Qt::ISODate), QString::fromLatin1(s.date));
        EXPECT_EQ(doc->currency, QString::fromLatin1(s.currency));
        if (s.iban) {
            EXPECT_EQ(doc->iban, QString::fromLatin1(s.iban));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, EInvoiceValues, ::testing::Values(LibraryKind::plain, LibraryKind::sealed),
                         [](const ::testing::TestParamInfo<LibraryKind> &info) {
                             return info.param == LibraryKind::plain ? "plain" : "sealed";
                         });
