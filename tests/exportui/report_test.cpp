/*
 * Checks how table rows are laid out on pages and what a report built from library documents holds
 * once it is a PDF. The layout cases feed made-up tables straight into a print document and read
 * the page views back. The report cases add documents through the fixture, turn them into a report
 * with buildReport, and either inspect its rows or save it and read the file with command-line PDF
 * tools. Layout and saving finish through the event loop, so results are read after spinUntil has
 * seen them complete.
 */
#include "exportfixture.h"

#include "export/kvreport.h"
#include "export/vqprintdocument.h"
#include "export/vqprintviews.h"
#include "settings/defaulttemplates.h"

#include "library/kvtavrellibrary.h"
#include "model/records/displaytext.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/localschema.h"
#include "model/records/settingsschema.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrel::exports;
using tavrel::foundation::Decimal;

namespace {

// Builds the section from fixed sizes and generated rows. The key "n" belongs to no column: it
// carries the row's index through the layout so that a test can tell which rows arrived and in
// what order.
std::shared_ptr<KVPrintDocumentSectionDefault> tableOf(int rows, const QString &longText = QString())
{
    auto section = std::make_shared<KVPrintDocumentSectionDefault>();
    section->baseFont = QFont(QStringLiteral("DejaVu Sans"), 8);
    section->titleString = QStringLiteral("Year");
    section->pageMargins = VQPrintMargins::marginsWithTop(20, 20, 40, 40);
    section->pageSize = QSizeF(595, 842);
    QList<VQPrintColumn> columns{VQPrintColumn::columnWithIdentifier(QStringLiteral("date"), 70),
                                 VQPrintColumn::columnWithIdentifier(QStringLiteral("note")),
                                 VQPrintColumn::columnWithIdentifier(QStringLiteral("amount"), 70)};
    columns[2].textAlignment = 1;
    // Fonts and alignment are filled in on the local list before it is handed to the section.
    for (VQPrintColumn &column : columns)
        column.font = section->baseFont;
    section->setColumnMargins(std::make_shared<VQPrintMargins>(VQPrintMargins::margins(5)));
    section->setColumns(columns);
    section->headers = {{"type", "header"}, {"date", "Date"}, {"note", "Note"}, {"amount", "Amount"}};
    QList<QVariantMap> values;
    // Days run from 1 to 28 and then repeat, so rows 0 and 28 both say 1/1/24; "n" alone is sure
    // to tell rows apart when they share a long note.
    for (int i = 0; i < rows; ++i)
        values << QVariantMap{{"type", "row"}, {"n", i}, {"date", QStringLiteral("1/%1/24").arg(i % 28 + 1)},
                              {"note", longText.isEmpty() ? QStringLiteral("row %1").arg(i) : longText},
                              {"amount", QStringLiteral("%1.00").arg(i)}};
    section->setValues(values);
    return section;
}

struct LayoutCase
{
    const char *name;
    int rows;
    int longWords; // words of the note, 0 for short rows
    // Page limit of the document, and also the exact page count expected when the table does not
    // fit.
    int maxPages;
    // Whether the layout is expected to end without a render error.
    bool fits;
};

class PrintLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(PrintLayout, KeepsEveryRowAndBoundsThePages)
{
    // With 5000 words the note is 24999 characters long; with 0 it stays empty and tableOf writes
    // "row 0", "row 1" and so on instead.
    const QString note = GetParam().longWords ? QStringList(GetParam().longWords, QStringLiteral("word")).join(QLatin1Char(' ')) : QString();
    VQPrintDocument document;
    document.maxPages = GetParam().maxPages;
    document.setSections({tableOf(GetParam().rows, note)});
    // The view is requested before the wait and its result dropped; the pages are read from later
    // calls, once the document reports completion.
    document.documentView();
    ASSERT_TRUE(testsupport::spinUntil([&] { return document.isCompleted(); }, 60000));
    // Checked in both directions: a table that fits must give no error, and one that does not must
    // give one.
    ASSERT_EQ(document.renderError().isEmpty(), GetParam().fits) << document.renderError().toStdString();
    // Past the limit the layout stops with exactly maxPages pages, 10 for the 5000 rows, so the
    // row checks below would not apply.
    if (!GetParam().fits) {
        EXPECT_EQ(document.documentView().pages.size(), GetParam().maxPages);
        return;
    }
    QList<int> all;
    for (const VQPrintPageView *page : document.documentView().pages)
        for (const VQPrintRowView *row : page->rows) {
            // The header map has no "n", so a header among a page's rows is not counted as data.
            if (row->values.contains(QStringLiteral("n")))
                all << row->values.value(QStringLiteral("n")).toInt();
            EXPECT_LE(row->frame.height(), 160.0);
        }
    ASSERT_EQ(all.size(), GetParam().rows) << "no row left out";
    // The count alone would accept 0, 2, 2 for three rows; comparing position with index also
    // catches a repeated or misplaced row.
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], i);
}

// The first field becomes part of the test's name, so it must be unique and hold letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, PrintLayout,
                         ::testing::Values(LayoutCase{"empty", 0, 0, 10, true}, LayoutCase{"one_page", 20, 0, 10, true},
                                           LayoutCase{"many_pages", 500, 0, 100, true},
                                           LayoutCase{"rows_higher_than_a_page_are_cut", 3, 5000, 10, true},
                                           LayoutCase{"too_many_pages", 5000, 0, 10, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The report saved as the sheet saves it: its pages through the kit, then
// the attached documents.
bool saveReportPdf(const ReportDocument &report, const QString &path, QString *error)
{
    VQPrintDocument document;
    document.setSections({report.section});
    bool done = false;
    bool ok = false;
    // The callback writes into this function's locals, which stay alive because the wait below
    // does not return before it has run, unless the minute runs out.
    saveReport(document, report, path, [&](bool result, const QString &why) {
        done = true;
        ok = result;
        *error = why;
    });
    // An ASSERT cannot stand in a function that returns a value. After a timeout the result is
    // false and the error text is left as it was.
    EXPECT_TRUE(testsupport::spinUntil([&] { return done; }, 60000));
    return ok;
}

class ReportTest : public exporttest::ExportLibraryTest
{
};

TEST_F(ReportTest, SumsWhatTheRowsShowAndMarksWhatCouldNotBeConverted)
{
    add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("119.00"),
         .taxes = {{19, QStringLiteral("19.00")}}, .pdf = exporttest::pdfSaying(QStringLiteral("attached chair"))});
    add({.title = QStringLiteral("Consulting"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("238.00"), .credit = true,
         .taxes = {{19, QStringLiteral("38.00")}}});
    auto *plain = add({.title = QStringLiteral("Contract"), .date = QDate(2024, 1, 7)});
    plain->setGross(Decimal(50000)); // a stored amount a plain document does not show
    add({.title = QStringLiteral("Zurich"), .date = QDate(2024, 1, 8), .gross = QStringLiteral("10.00"), .currency = QStringLiteral("CHF")});
    save();
    // The franc document was added last, so it is the one looked at here.
    ASSERT_FALSE(tavrel::model::amountNormalized(*docs.last())) << "no rate: not converted";

    // Unsigned, 119.00 and 238.00 add up to 357.00. Signed, the credit counts as plus and the
    // other as minus: 238.00 - 119.00 = 119.00.
    for (const bool sign : {false, true}) {
        ReportOptions options;
        options.title = QStringLiteral("January");
        options.sum = true;
        options.sign = sign;
        const ReportDocument report = buildReport(opened.library, docs, options);
        // Four documents and the sum row, which comes last.
        ASSERT_EQ(report.section->values().size(), 5);
        const QVariantMap sums = report.section->values().last();
        EXPECT_TRUE(sums.value(QStringLiteral("summary")).toBool());
        // Unsigned rows add up unsigned, signed ones signed; the contract's
        // stored amount and the unconverted francs count for nothing.
        EXPECT_EQ(sums.value(QStringLiteral("amount")).toString(), sign ? QStringLiteral("119.00") : QStringLiteral("357.00"));
        EXPECT_EQ(report.section->values()[2].value(QStringLiteral("amount")).toString(), QString());
        // Counts the francs but not the contract, which shows no amount at all.
        EXPECT_EQ(report.unconverted, 1);
        EXPECT_EQ(report.section->values()[3].value(QStringLiteral("amount")).toString(), QStringLiteral("not converted"));
    }
}

TEST_F(ReportTest, AReportWithAttachedDocumentsPassesQpdfAndReadsBack)
{
    add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("119.00"),
         .taxes = {{19, QStringLiteral("19.00")}}, .contact = QStringLiteral("Smith"),
         .pdf = exporttest::pdfSaying(QStringLiteral("attached chair"))});
    // Amounts run from 0.50 to 79.50, enough rows to need a second page.
    for (int i = 0; i < 80; ++i)
        add({.title = QStringLiteral("Row %1").arg(i), .date = QDate(2024, 2, 1 + i % 28), .gross = QStringLiteral("%1.50").arg(i),
             .contact = QStringLiteral("Client %1").arg(i)});
    ReportOptions options;
    options.title = QStringLiteral("Year 2024");
    options.sum = options.attach = true;
    // The options go through the local settings and back, so a title, sum or attach flag lost on
    // the way shows up in the checks below.
    options.saveTo(local());
    const ReportDocument report = buildReport(opened.library, docs, ReportOptions::fromLocal(local()));
    // One of the 81 documents has a PDF.
    ASSERT_EQ(report.attachments.size(), 1);
    const QString dir = testsupport::freshDir(QStringLiteral("report"));
    QString error;
    ASSERT_TRUE(saveReportPdf(report, dir + QStringLiteral("/Report.pdf"), &error)) << error.toStdString();
    // The qpdf check is skipped where the program is missing; pdftotext below is needed in any
    // case.
    if (exporttest::haveProgram(QStringLiteral("qpdf")))
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), dir + QStringLiteral("/Report.pdf")});
    const QString text = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dir + QStringLiteral("/Report.pdf"), QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("Year 2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("Smith")));
    EXPECT_TRUE(text.contains(QStringLiteral("79.50"))) << "no row dropped";
    EXPECT_TRUE(text.contains(QStringLiteral("attached chair")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2")));
    // Every amount of the store, digit for digit, in the report's text.
    Decimal total;
    // The amounts add up to 119 + 3200 = 3319. The dereference needs an amount that can be
    // converted, which holds here because no document names a foreign currency.
    for (auto *doc : docs) {
        EXPECT_TRUE(text.contains(tavrel::model::qzAmountText(doc->gross()))) << doc->title().toStdString();
        total += *tavrel::model::amountNormalized(*doc);
    }
    EXPECT_TRUE(text.contains(tavrel::model::qzAmountText(total))) << "the sum";
    // The first page as an image, to look at.
    if (exporttest::haveProgram(QStringLiteral("pdftoppm")))
        exporttest::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                     dir + QStringLiteral("/Report.pdf"),
                                                     QCoreApplication::applicationDirPath() + QStringLiteral("/report-page-1")});
}

TEST_F(ReportTest, FormattedAttachmentsCarryTheirStamps)
{
    library().settingsShare()->setSTemplatePDFTopLeft(tavrel::settings::qzDefaultTemplatePDFTopLeft());
    add({.title = QStringLiteral("Chair"), .reference = QStringLiteral("REF-CHAIR"), .date = QDate(2024, 1, 5),
         .gross = QStringLiteral("119.00"), .pdf = exporttest::pdfSaying(QStringLiteral("attached chair"))});
    add({.title = QStringLiteral("No file"), .reference = QStringLiteral("REF-NONE"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("5.00")});
    ReportOptions options;
    options.attach = options.attachFormatted = true;
    const ReportDocument report = buildReport(opened.library, docs, options);
    // Two, although one document has no PDF of its own: the formatted form covers it as well.
    ASSERT_EQ(report.formattedAttachments.size(), 2);
    const QString dir = testsupport::freshDir(QStringLiteral("report-formatted"));
    QString error;
    ASSERT_TRUE(saveReportPdf(report, dir + QStringLiteral("/Report.pdf"), &error)) << error.toStdString();
    const QString info = QString::fromUtf8(exporttest::run(QStringLiteral("pdfinfo"), {dir + QStringLiteral("/Report.pdf")}));
    // Three pages are one for the report and one for each attachment. The word boundary keeps 30
    // or more from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << info.toStdString();
    const QString text = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {dir + QStringLiteral("/Report.pdf"), QStringLiteral("-")}));
    // The chair's own PDF says just "attached chair", so its reference cannot have come from
    // there.
    EXPECT_TRUE(text.contains(QStringLiteral("REF-CHAIR")) && text.contains(QStringLiteral("REF-NONE"))) << text.toStdString();
}

} // namespace
