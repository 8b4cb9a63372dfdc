/*
 * Checks the DATEV export on two levels. Two table-driven suites call datevLedgerLines and
 * datevInvoiceId directly with literal input and expected text. The DatevArchive tests fill a real
 * library through the fixture's add, run the export synchronously over the collected docs and
 * inspect what lands on disk with outside programs and an XML parser. The last test takes a stored
 * file away and expects an error and an empty destination folder. Several figures of the split
 * table return in the archive test, so a change to the split rules shows up in both.
 */
#include "exportfixture.h"

#include "export/datevexport.h"
#include "export/exportrun.h"
#include "export/kvexport.h"

#include "library/kvtavrellibrary.h"
#include "model/records/documentschema.h"
#include "storage/qzlibraryassets.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrel::exports;
using exporttest::DocSpec;
using tavrel::foundation::Decimal;

namespace {

Decimal d(const char *text)
{
    return Decimal::fromStringOrNaN(QString::fromLatin1(text));
}

struct SplitCase
{
    const char *name;
    const char *gross;
    // The two lists hold their pairs in opposite order, rate first here and amount first in lines.
    // Both members are C strings, so a swapped pair still compiles and only shows as a failing
    // case.
    std::vector<std::pair<const char *, const char *>> details; // rate, amount, in stored order
    std::vector<std::pair<const char *, const char *>> lines;   // amount, rate ("" for none)
};

class DatevSplit : public ::testing::TestWithParam<SplitCase>
{
};

// Each result line is turned into "amount@rate" and the whole lists are compared, so the number of
// lines and their order count as well as the values. A line without a rate ends in a bare "@", as
// in "49.89@", which matches the "" in the table. Amounts always get two places, while the rate is
// compared in its plain form, "19" and not "19.00".
TEST_P(DatevSplit, SplitsTheGrossByRateInExactDecimals)
{
    DatevDocument doc;
    doc.gross = d(GetParam().gross);
    for (const auto &[rate, amount] : GetParam().details)
        doc.taxDetails.emplace_back(d(rate), d(amount));
    QStringList got;
    for (const DatevLedgerLine &line : datevLedgerLines(doc))
        got << line.amount.toFixedString(2) + QLatin1Char('@') + (line.rate ? line.rate->toString() : QString());
    QStringList want;
    for (const auto &[amount, rate] : GetParam().lines)
        want << QString::fromLatin1(amount) + QLatin1Char('@') + QString::fromLatin1(rate);
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DatevSplit,
    ::testing::Values(SplitCase{"one_rate_whole", "119.00", {{"19", "19.00"}}, {{"119.00", "19"}}},
                      SplitCase{"no_details", "100.00", {}, {{"100.00", ""}}},
                      SplitCase{"computed_above_gross", "100.00", {{"19", "16.00"}}, {{"100.00", "19"}}},
                      SplitCase{"within_five_cents", "100.00", {{"19", "15.96"}}, {{"100.00", "19"}}},
                      SplitCase{"untaxed_rest", "100.00", {{"19", "8.00"}}, {{"50.11", "19"}, {"49.89", ""}}},
                      SplitCase{"zero_amount_or_rate_skipped", "50.00", {{"19", "0"}, {"0", "3.00"}}, {{"50.00", ""}}},
                      // The stored details come "19" before "7" (text order);
                      // the split always goes by rate.
                      SplitCase{"sorted_by_rate", "22.60", {{"19", "1.90"}, {"7", "0.70"}}, {{"10.70", "7"}, {"11.90", "19"}}},
                      // Single precision would lose the cents of such amounts.
                      SplitCase{"large_amount_exact", "12345678.91", {{"19", "1971123.04"}},
                                {{"12345454.83", "19"}, {"224.08", ""}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct InvoiceCase
{
    const char *name;
    const char *reference;
    const char *title;
    const char *uid;
    const char *id; // "" for none
};

class DatevInvoiceId : public ::testing::TestWithParam<InvoiceCase>
{
};

// An id that is absent and one that is empty both compare as "", so the table can't tell the two
// apart. The inputs are read as UTF-8 because one case holds umlauts.
TEST_P(DatevInvoiceId, KeepsTheCharactersTheFormatAllowsUpToTwelve)
{
    const auto id = datevInvoiceId(QString::fromUtf8(GetParam().reference), QString::fromUtf8(GetParam().title),
                                   QString::fromUtf8(GetParam().uid));
    EXPECT_EQ(id.value_or(QString()).toStdString(), GetParam().id);
}

// Characters are dropped before the cut: "RE 2023/0815" loses its blank and keeps 11 characters,
// while "INV-2024-000123-B" has only allowed ones and stops after 12. The title counts only when
// the reference is empty, and the uid only when both are. In nothing_allowed the reference isn't
// empty, merely unusable, so the result is "" and the title "T1" isn't tried.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DatevInvoiceId,
    ::testing::Values(InvoiceCase{"blank_inside_the_number", "RE 2023/0815", "", "u", "RE2023/0815"},
                      InvoiceCase{"twelve_taken_whole", "2023/0815-AB", "", "u", "2023/0815-AB"},
                      InvoiceCase{"longer_cut_to_twelve", "INV-2024-000123-B", "", "u", "INV-2024-000"},
                      InvoiceCase{"title_when_no_reference", "", "Nr. 42", "u", "Nr42"},
                      InvoiceCase{"uid_when_neither", "", "", "0123456789abcdefghjkmnpqrt", "0123456789ab"},
                      InvoiceCase{"nothing_allowed", "äöü  ", "T1", "u", ""}),
    [](const auto &info) { return std::string(info.param.name); });

class DatevArchive : public exporttest::ExportLibraryTest
{
protected:
    // Takes its name from the running test, so the tests of this suite don't write into each
    // other's folder.
    QString folder() { return testsupport::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
    // Exports docs, which add fills in call order, so every document has to be added before this
    // call. The cancel flag stays false, so the run is never asked to stop early.
    ExportResult runDatev(const QString &destination)
    {
        ExportOptions options;
        options.datev = true;
        std::atomic<bool> cancel{false};
        return ExportRun::runNow(gatherExportJob(KVExport(opened.library), docs, destination, options), cancel);
    }
};

TEST_F(DatevArchive, ArchivePassesUnzipAndXmllintAndHoldsTheStoresAmounts)
{
    if (!exporttest::haveProgram(QStringLiteral("unzip")) || !exporttest::haveProgram(QStringLiteral("xmllint")))
        GTEST_SKIP() << "unzip and xmllint are needed";
    // A calendar other than the Gregorian must not reach DATEV's dates.
    QLocale::setDefault(QLocale(QLocale::Thai, QLocale::Thailand));
    // Carries most of the checks below: a blank in the reference, the rate 19 given before 7, and
    // a contact of 60 characters against the 50 that supplierName may hold. The gross is the exact
    // sum of both parts, 11.90 + 10.70 = 22.60, so no untaxed line arises.
    add({.title = QStringLiteral("Chair"), .reference = QStringLiteral("RE 2023/0815"), .date = QDate(2024, 1, 5),
         .gross = QStringLiteral("22.60"), .taxes = {{19, QStringLiteral("1.90")}, {7, QStringLiteral("0.70")}},
         .contact = QString(60, QLatin1Char('S')), .iban = QStringLiteral("DE89370400440532013000"),
         .pdf = exporttest::pdfSaying(QStringLiteral("chair invoice"))});
    add({.title = QStringLiteral("Consulting"), .date = QDate(2024, 2, 29), .gross = QStringLiteral("1190.00"), .credit = true,
         .taxes = {{19, QStringLiteral("190.00")}}, .contact = QStringLiteral("Client"),
         .pdf = exporttest::pdfSaying(QStringLiteral("consulting"))});
    // This document has no PDF and the next has a gross of zero. Neither may reach the archive,
    // which is why five entries are expected from four documents.
    add({.title = QStringLiteral("No file"), .date = QDate(2024, 3, 1), .gross = QStringLiteral("5.00")});
    add({.title = QStringLiteral("Zero"), .date = QDate(2024, 3, 1), .gross = QStringLiteral("0.00"),
         .pdf = exporttest::pdfSaying(QStringLiteral("zero"))});
    const QString dir = folder();
    // The destination is a base name without an extension; the export is expected to append "
    // DATEV.zip" to it.
    const ExportResult result = runDatev(dir + QStringLiteral("/Books"));
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    const QString zip = dir + QStringLiteral("/Books DATEV.zip");
    // With -t unzip checks every entry against its checksum. The call passes no status pointer, so
    // run itself fails the test when unzip ends with anything but 0.
    exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip});
    // -Z1 lists bare entry names, one to a line, so splitting at newlines is enough even for names
    // with blanks.
    const QStringList entries = QString::fromUtf8(exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), 5) << "two documents with their PDF and ledger, and the list";
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.contains(QLatin1Char('/'))) << "no folder level";
    const QString out = dir + QStringLiteral("/unpacked");
    exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out});
    // --noout only parses, which shows that the XML is well-formed; it doesn't validate against a
    // schema.
    for (const QString &entry : entries)
        if (entry.endsWith(QLatin1String(".xml")))
            exporttest::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out + QLatin1Char('/') + entry});

    QFile list(out + QStringLiteral("/document.xml"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QDomDocument documents;
    ASSERT_TRUE(documents.setContent(&list, true));
    const QDomNodeList extensions = documents.elementsByTagName(QStringLiteral("extension"));
    // Two extension elements for each of the two exported documents, one for the ledger and one
    // for the PDF.
    ASSERT_EQ(extensions.size(), 4);
    QStringList ledgers;
    for (int i = 0; i < extensions.size(); ++i) {
        const QDomElement e = extensions.at(i).toElement();
        // A ledger is named in the datafile attribute, any other file in name. The same attribute
        // then picks out the ledgers, in the order document.xml lists them, so ledgers[0] is
        // expected to belong to docs[0].
        const QString named = e.hasAttribute(QStringLiteral("datafile")) ? e.attribute(QStringLiteral("datafile")) : e.attribute(QStringLiteral("name"));
        EXPECT_TRUE(entries.contains(named)) << "document.xml names only files in the archive: " << named.toStdString();
        if (e.hasAttribute(QStringLiteral("datafile")))
            ledgers << named;
    }
    ASSERT_EQ(ledgers.size(), 2);
    QFile first(out + QLatin1Char('/') + ledgers[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    QDomDocument ledger;
    ASSERT_TRUE(ledger.setContent(&first, true));
    const QDomElement consolidate = ledger.elementsByTagName(QStringLiteral("consolidate")).at(0).toElement();
    // The expected amount is read back from the stored document, so the ledger is compared with
    // the library and not with the text given to add.
    EXPECT_EQ(consolidate.attribute(QStringLiteral("consolidatedAmount")), docs[0]->gross()->toFixedString(2));
    // The Thai default locale is still set here; in the Buddhist calendar the year 2024 would read
    // 2567.
    EXPECT_EQ(consolidate.attribute(QStringLiteral("consolidatedDate")), QStringLiteral("2024-01-05"));
    EXPECT_EQ(consolidate.attribute(QStringLiteral("consolidatedInvoiceId")), QStringLiteral("RE2023/0815"));
    const QDomNodeList lines = ledger.elementsByTagName(QStringLiteral("accountsPayableLedger"));
    // One line per rate, the lower first although 19 was added first: 0.70 * 107 / 7 = 10.70 and
    // 1.90 * 119 / 19 = 11.90.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).firstChildElement(QStringLiteral("amount")).text(), QStringLiteral("10.70"));
    EXPECT_EQ(lines.at(0).firstChildElement(QStringLiteral("tax")).text(), QStringLiteral("7"));
    EXPECT_EQ(lines.at(1).firstChildElement(QStringLiteral("amount")).text(), QStringLiteral("11.90"));
    EXPECT_EQ(lines.at(0).firstChildElement(QStringLiteral("supplierName")).text(), QString(50, QLatin1Char('S')));
    EXPECT_EQ(lines.at(0).firstChildElement(QStringLiteral("date")).text(), QStringLiteral("2024-01-05"));
    // A document's ledger and PDF are expected to share the first 14 characters of their names.
    // Reading the PDF's text then proves that the ledger is paired with the right file, not just
    // with an existing one.
    const QString pdf = ledgers[0].left(14) + QStringLiteral(".pdf");
    EXPECT_TRUE(QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {out + QLatin1Char('/') + pdf, QStringLiteral("-")}))
                    .contains(QStringLiteral("chair invoice")));
}

TEST_F(DatevArchive, AnUnreadablePdfStopsTheArchiveAndLeavesNothing)
{
    add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("119.00"),
         .pdf = exporttest::pdfSaying(QStringLiteral("chair"))});
    add({.title = QStringLiteral("Lost"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("10.00"),
         .pdf = exporttest::pdfSaying(QStringLiteral("lost"))});
    // The second document's file went missing from the library folder.
    QStringList stored;
    // Looks through the library folder itself, since the export reads the PDFs from there. The
    // count of two below confirms that the path filter finds exactly one file per document before
    // one is removed.
    QDirIterator it(root, {QStringLiteral("*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.contains(QStringLiteral("/assets/")))
            stored << file;
    }
    ASSERT_EQ(stored.size(), 2);
    // The iterator promises no order, so sorting makes the choice of the removed file depend on
    // the paths alone.
    stored.sort();
    ASSERT_TRUE(QFile::remove(stored.last()));
    // Without this the export could still be served the removed file's bytes from the cache, and
    // the loss would go unnoticed.
    library().libraryAssets()->assetCache().clear();
    const QString dir = folder();
    const ExportResult result = runDatev(dir + QStringLiteral("/Books"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.errors.isEmpty());
    // Hidden entries are listed too, so that a working folder whose name starts with a dot would
    // also fail the check.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "no archive naming a missing file, no working folder: "
        << QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(',')).toStdString();
}

} // namespace
