/*
 * Checks the tables an export writes, from the choice of columns to the values that other programs
 * read back. Table-driven tests cover the small functions first: merging a stored column list into
 * the catalogue, quoting a CSV field, and naming spreadsheet columns and sheets. ExportTables then
 * saves a fixed set of documents, and its tests gather or run exports of them as CSV, JSON and
 * XLSX. The files are opened by Python or LibreOffice, and their amounts are compared with the
 * store's as decimals or digit strings, never as doubles. Many checks address a field by its
 * position among the visible columns, so they depend on the catalogue's order.
 */
#include "exportfixture.h"

#include "export/columnconfig.h"
#include "export/csvexport.h"
#include "export/exportrun.h"
#include "export/kvexport.h"
#include "export/xlsxexport.h"

#include "foundation/qzjson.h"
#include "library/kvtavrellibrary.h"
#include "model/records/categoryschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tavrel::exports;
using exporttest::DocSpec;
using tavrel::foundation::Decimal;

namespace {

// Gives the ids in list order, so that a comparison checks the order as well as the choice of
// columns.
QStringList ids(const QList<ColumnConfig> &columns, bool visibleOnly = false)
{
    QStringList out;
    for (const ColumnConfig &c : columns)
        if (!visibleOnly || !c.hidden)
            out << c.id;
    return out;
}

// The two rates give the catalogue its last two columns, tax7 and tax19, and the currency goes
// into titles such as "Amount in EUR".
const CatalogueContext kEuro{QStringLiteral("EUR"), {7, 19}};

// Without a stored list the defaults decide: 21 columns, ten of them visible. The checks by index
// below move if a column is added to the catalogue before them.
TEST(ColumnCatalogue, LoadingNothingGivesTheCatalogueWithItsDefaults)
{
    const QList<ColumnConfig> columns = mergedColumns(kEuro, std::nullopt);
    ASSERT_EQ(columns.size(), 21);
    EXPECT_EQ(ids(columns, true), (QStringList{"date", "provider", "category", "tags", "note", "taxNorm", "netNorm", "amount",
                                               "tax7", "tax19"}));
    EXPECT_EQ(columns[15].title, QStringLiteral("Amount in EUR"));
    EXPECT_EQ(columns[20].title, QStringLiteral("Tax 19%"));
    EXPECT_EQ(columns[9].wrapped, true);
    EXPECT_EQ(columns[4].col, 3);
}

struct MergeCase
{
    const char *name;
    const char *stored;
    // Only as many ids as are given here are compared, so a case names just the start that the
    // stored list decides.
    QStringList order;   // the first ids in order
    QStringList visible; // every visible id in order
};

class ColumnMerge : public ::testing::TestWithParam<MergeCase>
{
};

// The stored list decides order and visibility, and the catalogue decides which columns exist and
// how they are laid out. So the count stays at 21 whatever was stored.
TEST_P(ColumnMerge, KeepsTheUsersOrderAndVisibilityAndTheCataloguesFlags)
{
    const auto stored = tavrel::foundation::qzJSONParse(QByteArray(GetParam().stored));
    const QList<ColumnConfig> merged = mergedColumns(kEuro, stored);
    EXPECT_EQ(ids(merged).mid(0, GetParam().order.size()), GetParam().order);
    EXPECT_EQ(ids(merged, true), GetParam().visible);
    EXPECT_EQ(merged.size(), 21) << "every catalogue column once";
    for (const ColumnConfig &column : merged) {
        // The "reordered" case stores "sum" as false for this column, and the merge must not take
        // that over.
        if (column.id == QLatin1String("amount")) {
            EXPECT_EQ(column.sum, true) << "layout flags follow the catalogue";
        }
    }
}

// In the second case tax16 is dropped because the catalogue has only 7 and 19; tax7 keeps its
// first place and stays hidden, and tax19, which the list lacks, appears as the catalogue shows
// it. An entry without a title counts as absent, hidden flag included, so "provider" stays visible
// at its default place. Of two entries for one id the first wins: "note" stays visible although
// the second hides it.
INSTANTIATE_TEST_SUITE_P(
    Lists, ColumnMerge,
    ::testing::Values(
        MergeCase{"reordered", R"([{"id":"amount","title":"Sum","hidden":false,"sum":false},{"id":"date","title":"Day","hidden":false}])",
                  {"amount", "date", "id"},
                  {"amount", "date", "provider", "category", "tags", "note", "taxNorm", "netNorm", "tax7", "tax19"}},
        MergeCase{"removed rate dropped, new rate appended", R"([{"id":"tax16","title":"Tax 16%","hidden":false},{"id":"tax7","title":"T7","hidden":true}])",
                  {"tax7", "id"},
                  {"date", "provider", "category", "tags", "note", "taxNorm", "netNorm", "amount", "tax19"}},
        MergeCase{"entry without title falls back to its default place",
                  R"([{"id":"provider","hidden":true},{"id":"title","title":"Title","hidden":false}])",
                  {"title", "id"},
                  {"title", "date", "provider", "category", "tags", "note", "taxNorm", "netNorm", "amount", "tax7", "tax19"}},
        MergeCase{"not a list", R"({"id":"date"})", {"id", "reference"},
                  {"date", "provider", "category", "tags", "note", "taxNorm", "netNorm", "amount", "tax7", "tax19"}},
        MergeCase{"duplicate entry counts once", R"([{"id":"note","title":"A","hidden":false},{"id":"note","title":"B","hidden":true}])",
                  {"note", "id"},
                  {"note", "date", "provider", "category", "tags", "taxNorm", "netNorm", "amount", "tax7", "tax19"}}),
    [](const auto &info) {
        // GoogleTest allows only letters, digits and underscores in a case's name, so "not a list"
        // becomes "not_a_list". The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

struct FieldCase
{
    const char *name;
    // The kind of value matters as much as its text: a Decimal is formatted as an amount, and a
    // string is guarded against being read as a formula.
    ExportValue value;
    const char *field;
};

class CsvField : public ::testing::TestWithParam<FieldCase>
{
protected:
    // The expected amounts, such as "1,234.50", need a locale with a comma for groups and a point
    // for decimals. The default locale is global to the process, so TearDown puts it back for the
    // tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(CsvField, QuotesAndKeepsFormulaTextsAsText)
{
    EXPECT_EQ(csvField(GetParam().value).toStdString(), std::string(GetParam().field));
}

// A text that starts with =, +, - or @ gets an apostrophe in front, inside the quotes, and its own
// quotes are doubled: =HYPERLINK("x") becomes "'=HYPERLINK(""x"")". The text -2+3 is guarded in
// this way, but the amount -1234.5 is not, since it is a Decimal and should stay a number. A
// missing value still gives a quoted empty field.
INSTANTIATE_TEST_SUITE_P(
    Values, CsvField,
    ::testing::Values(FieldCase{"plain", QStringLiteral("Smith"), "\"Smith\""},
                      FieldCase{"quote_doubled", QStringLiteral("Say \"hi\""), "\"Say \"\"hi\"\"\""},
                      FieldCase{"semicolon_and_line_break_kept", QStringLiteral("a;b\nc"), "\"a;b\nc\""},
                      FieldCase{"formula", QStringLiteral("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\""},
                      FieldCase{"plus", QStringLiteral("+49 30 1234"), "\"'+49 30 1234\""},
                      FieldCase{"minus_text", QStringLiteral("-2+3"), "\"'-2+3\""},
                      FieldCase{"at", QStringLiteral("@SUM(A1)"), "\"'@SUM(A1)\""},
                      FieldCase{"negative_amount_stays_a_number", Decimal::fromStringOrNaN(u"-1234.5"), "\"-1,234.50\""},
                      FieldCase{"amount", Decimal::fromStringOrNaN(u"1234.5"), "\"1,234.50\""},
                      FieldCase{"nothing", std::monostate{}, "\"\""}),
    [](const auto &info) { return std::string(info.param.name); });

struct LetterCase
{
    int index;
    const char *letters;
};
class XlsColumnName : public ::testing::TestWithParam<LetterCase>
{
};
TEST_P(XlsColumnName, CountsLikeASpreadsheet)
{
    EXPECT_EQ(xlsColumnName(GetParam().index).toStdString(), GetParam().letters);
}
// The index counts from 0 and the letters have no zero digit, so after Z (25) comes AA (26). There
// are 26 + 676 = 702 names of one or two letters, which makes 701 "ZZ" and 702 "AAA".
INSTANTIATE_TEST_SUITE_P(Letters, XlsColumnName,
                         ::testing::Values(LetterCase{0, "A"}, LetterCase{25, "Z"}, LetterCase{26, "AA"}, LetterCase{51, "AZ"},
                                           LetterCase{52, "BA"}, LetterCase{701, "ZZ"}, LetterCase{702, "AAA"}));

struct SheetCase
{
    const char *title;
    const char *name;
};
class XlsSheetName : public ::testing::TestWithParam<SheetCase>
{
};
TEST_P(XlsSheetName, GivesANameTheWorkbookAccepts)
{
    // One sheet name is already taken, and it differs from the title "travel" only in case.
    // Workbooks compare sheet names without regard to case, hence the "(2)".
    QStringList taken{QStringLiteral("Travel")};
    EXPECT_EQ(xlsSheetName(QString::fromUtf8(GetParam().title), taken).toStdString(), GetParam().name);
}
// Each forbidden character becomes its own "-", so "?[" gives two. Apostrophes at the ends are
// removed, an empty title becomes "Sheet", and the long title is cut to 31 characters, the most a
// sheet name may have.
INSTANTIATE_TEST_SUITE_P(Names, XlsSheetName,
                         ::testing::Values(SheetCase{"Office", "Office"}, SheetCase{"a/b:c*d?[e]\\f", "a-b-c-d--e--f"},
                                           SheetCase{"'quoted'", "quoted"}, SheetCase{"", "Sheet"},
                                           SheetCase{"travel", "travel (2)"},
                                           SheetCase{"A very long category title that goes on", "A very long category title that"}));

// The documents of the library tests: debit and credit receipts, foreign
// currency, a plain document and texts that trip CSV readers.
class ExportTables : public exporttest::ExportLibraryTest
{
protected:
    void SetUp() override
    {
        // The base class opens the library that add() needs. A fatal failure there returns only
        // from the base's SetUp, so it has to be asked for here before anything is added.
        ExportLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        // A receipt without the credit flag, whose contact and notes hold quotes, a semicolon and
        // a line break, all of which must survive inside one CSV field.
        add({.title = QStringLiteral("Office chair"), .reference = QStringLiteral("RE 2023/0815"), .date = QDate(2024, 1, 5),
             .gross = QStringLiteral("1234.50"), .taxes = {{19, QStringLiteral("197.10")}},
             .contact = QStringLiteral("Smith \"the chair\" Ltd"), .category = QStringLiteral("Office"),
             .notes = QStringLiteral("two lines;\nand a semicolon")});
        // A credit with a large amount and two tax rates. Title and contact begin like formulas,
        // and its category differs from the last document's only in case; both documents end up on
        // one sheet, "travel".
        add({.title = QStringLiteral("=HYPERLINK(\"http://x\")"), .date = QDate(2024, 2, 29), .gross = QStringLiteral("99999999999.99"),
             .credit = true, .taxes = {{7, QStringLiteral("6.54")}, {19, QStringLiteral("0.01")}},
             .contact = QStringLiteral("+49 Kunde"), .category = QStringLiteral("travel")});
        // Has no amount, contact or category, so it stands for the empty cells and for the
        // "Unassigned" sheet.
        add({.title = QStringLiteral("Contract"), .date = QDate(2024, 3, 1)});
        add({.title = QStringLiteral("Lunch"), .date = QDate(2024, 3, 2), .gross = QStringLiteral("0.10"),
             .category = QStringLiteral("Travel")});
    }

    ExportJob job(const ExportOptions &options, const QString &destination)
    {
        return gatherExportJob(KVExport(opened.library), docs, destination, options);
    }
    // Runs to the end on the calling thread, so the files can be read as soon as it returns. The
    // flag is never set.
    ExportResult runJob(const ExportOptions &options, const QString &destination)
    {
        std::atomic<bool> cancel{false};
        return ExportRun::runNow(job(options, destination), cancel);
    }
    QString folder() { return testsupport::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
};

TEST_F(ExportTables, CsvReadByPythonHoldsTheStoresValuesDigitForDigit)
{
    ExportOptions options;
    options.csv = true;
    const QString dir = folder();
    const ExportResult result = runJob(options, dir + QStringLiteral("/Books.csv"));
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    const QJsonArray rows = exporttest::readBack(QStringLiteral("csv"), dir + QStringLiteral("/Books.csv"));
    // One header row and four documents. The line break inside the first document's note must not
    // add a row.
    ASSERT_EQ(rows.size(), 5);
    const QString currency = library().currency();
    // The titles of the default visible columns in their order; the indexes used below (1 contact,
    // 4 note, 7 amount, 8 and 9 the tax rates) refer to this list.
    const QStringList header{"Date", "Contact", "Category", "Tags", "Note", "Tax in " + currency, "Net in " + currency,
                             "Amount in " + currency, "Tax 7%", "Tax 19%"};
    EXPECT_EQ(rows[0].toVariant().toStringList(), header);
    // A quote or semicolon not escaped properly would show up here as a row with more or fewer
    // than ten fields.
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].toArray().size(), header.size());
    const QStringList first = rows[1].toVariant().toStringList();
    EXPECT_EQ(first[0], QLocale().toString(QDate(2024, 1, 5), QLocale::ShortFormat));
    EXPECT_EQ(first[1], QStringLiteral("Smith \"the chair\" Ltd"));
    EXPECT_EQ(first[4], QStringLiteral("two lines;\nand a semicolon"));
    EXPECT_EQ(first[7], QStringLiteral("1,234.50"));
    EXPECT_EQ(first[9], QStringLiteral("197.10"));
    const QStringList second = rows[2].toVariant().toStringList();
    EXPECT_EQ(second[1], QStringLiteral("'+49 Kunde")) << "a text a spreadsheet would compute stays text";
    EXPECT_EQ(second[7], QStringLiteral("99,999,999,999.99")) << "no digit lost through a double";
    EXPECT_EQ(second[8], QStringLiteral("6.54"));
    // Every amount against the store, digit for digit.
    for (int i = 0; i < docs.size(); ++i) {
        const QStringList row = rows[i + 1].toVariant().toStringList();
        QString shown = row[7];
        // Takes out the group separators so that "1,234.50" can be compared with the store's
        // "1234.50" as text, without going through a number.
        shown.remove(QLatin1Char(','));
        EXPECT_EQ(shown, exporttest::cents(tavrel::model::amountNormalized(*docs[i]))) << i;
    }
}

TEST_F(ExportTables, TheSignOptionSignsOnlyTheSpreadsheetWhereItIsShown)
{
    local().setLExportSign(true);
    save();
    // Starts from the saved settings, which is how the sign option gets into the export, and only
    // then switches the two outputs on.
    const ExportOptions options = [&] {
        ExportOptions o = ExportOptions::fromLocal(local());
        o.csv = o.xls = true;
        return o;
    }();
    // The job is only gathered and not run: the signs are already decided in the values it holds
    // for each table.
    const ExportJob gathered = job(options, folder() + QStringLiteral("/Books"));
    ASSERT_TRUE(gathered.csv && gathered.xlsx);
    // The amount's place among the visible columns, the same in both tables.
    const int amount = 7;
    EXPECT_EQ(std::get<Decimal>(gathered.csv->rows[0].values[amount]).toFixedString(2), QStringLiteral("1234.50"));
    // Without the credit flag 1234.50 turns negative in the spreadsheet, while the CSV row of the
    // same document keeps it positive.
    EXPECT_EQ(std::get<Decimal>(gathered.xlsx->rows[0].values[amount]).toFixedString(2), QStringLiteral("-1234.50"));
    EXPECT_EQ(std::get<Decimal>(gathered.xlsx->rows[1].values[amount]).toFixedString(2), QStringLiteral("99999999999.99"))
        << "a credit keeps its sign";
}

TEST_F(ExportTables, ExportFollowsTheColumnsTheEditorShowsAndKeepsHeadersAligned)
{
    // A list from an older version: a column without a title, a rate the
    // library no longer has, and no entry for the rates it has now.
    const auto stored = tavrel::foundation::qzJSONParse(
        QByteArray(R"([{"id":"amount","title":"Total","hidden":false},{"id":"provider","hidden":false},)"
                   R"({"id":"tax16","title":"Tax 16%","hidden":false},{"id":"date","title":"Date","hidden":true}])"));
    tavrel::model::qzSetExportColumns(local(), stored);
    save();
    // Made after the column list was saved, so that it works from the new list.
    const KVExport exporter(opened.library);
    const QStringList titles = exporter.columnTitles();
    const auto values = exporter.rowValues(*docs[0], false);
    ASSERT_TRUE(values);
    // Titles and values come from two separate calls, and a column dropped from only one of them
    // would shift every header after it.
    EXPECT_EQ(titles.size(), values->size());
    EXPECT_EQ(titles.first(), QStringLiteral("Total"));
    EXPECT_EQ(std::get<Decimal>(values->first()).toFixedString(2), QStringLiteral("1234.50"));
    // The rate 16 is gone because the catalogue no longer has it, whereas "Date" is missing only
    // because the list hides it.
    EXPECT_FALSE(titles.contains(QStringLiteral("Tax 16%")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Date")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Tax 19%"))) << "a rate the editor shows is exported";
}

TEST_F(ExportTables, JsonReadByPythonHoldsEveryDocument)
{
    ExportOptions options;
    options.json = true;
    const QString dir = folder();
    ASSERT_TRUE(runJob(options, dir + QStringLiteral("/Books")).ok);
    const QByteArray bytes = testsupport::fileBytes(dir + QStringLiteral("/Books.json"));
    // Looks at the raw bytes: the array must be closed, and nothing may come before or after it.
    EXPECT_TRUE(bytes.startsWith('[') && bytes.endsWith(']'));
    const QJsonArray items = exporttest::readBack(QStringLiteral("json"), dir + QStringLiteral("/Books.json"));
    ASSERT_EQ(items.size(), docs.size());
    for (int i = 0; i < docs.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        EXPECT_EQ(item.value(QStringLiteral("id")).toString(), docs[i]->uid());
        const QJsonValue gross = item.value(QStringLiteral("amountsOriginal")).toObject().value(QStringLiteral("gross"));
        // The gross has to be a JSON string, as toString gives an empty text for a JSON number,
        // which would not match. A document without a gross may have null, an empty text or no
        // entry at all.
        if (docs[i]->gross())
            EXPECT_EQ(Decimal::fromStringOrNaN(gross.toString()), *docs[i]->gross()) << gross.toString().toStdString();
        else
            EXPECT_TRUE(gross.isNull() || gross.toString().isEmpty());
    }
}

TEST_F(ExportTables, XlsxOpenedByLibreOfficeHoldsTheStoresAmountsAndSums)
{
    if (exporttest::soffice().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (libreoffice-calc-nogui)";
    ExportOptions options;
    options.xls = true;
    const QString dir = folder();
    ASSERT_TRUE(runJob(options, dir + QStringLiteral("/Books")).ok);
    const auto sheets = exporttest::sheetsOf(dir + QStringLiteral("/Books.xlsx"), dir + QStringLiteral("/read"));
    // Without grouping, all documents share one sheet.
    ASSERT_EQ(sheets.size(), 1) << sheets.keys().join(QLatin1Char(',')).toStdString();
    const QJsonArray rows = sheets.first();
    ASSERT_EQ(rows.size(), 6) << "header, four documents, sums";
    EXPECT_EQ(rows[0].toArray()[7].toString(), QStringLiteral("Amount in ") + library().currency());
    // Adds up the store's own amounts as decimals to check the sum row against: 1234.50 +
    // 99999999999.99 + 0.10 = 100000001234.59. The document without an amount adds nothing and
    // must have an empty cell, not a zero.
    Decimal total;
    for (int i = 0; i < docs.size(); ++i) {
        const QString cell = rows[i + 1].toArray()[7].toString();
        const auto amount = tavrel::model::amountNormalized(*docs[i]);
        if (amount) {
            EXPECT_EQ(Decimal::fromStringOrNaN(cell), *amount) << cell.toStdString();
            total += *amount;
        } else {
            EXPECT_TRUE(cell.isEmpty());
        }
    }
    // A string cell is never computed, so the text stands here without the apostrophe that the CSV
    // puts in front.
    EXPECT_EQ(rows[2].toArray()[1].toString(), QStringLiteral("+49 Kunde")) << "texts are string cells, never formulas";
    EXPECT_EQ(Decimal::fromStringOrNaN(rows[5].toArray()[7].toString()), total);
    EXPECT_TRUE(rows[5].toArray()[0].toString().isEmpty()) << "the date column has no sum";
}

TEST_F(ExportTables, XlsxGroupedCleansSheetNamesAndKeepsDocumentsOfADeletedCategory)
{
    if (exporttest::soffice().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (libreoffice-calc-nogui)";
    // This title and the next differ only in characters a sheet name can't hold. Both clean to
    // "Travel- abroad - 2024", so the second sheet needs a number.
    add({.title = QStringLiteral("Taxi"), .date = QDate(2024, 4, 1), .gross = QStringLiteral("12.00"),
         .category = QStringLiteral("Travel: abroad / 2024")});
    add({.title = QStringLiteral("Train"), .date = QDate(2024, 4, 1), .gross = QStringLiteral("13.00"),
         .category = QStringLiteral("Travel- abroad - 2024")});
    add({.title = QStringLiteral("Gone"), .date = QDate(2024, 4, 2), .gross = QStringLiteral("3.00"),
         .category = QStringLiteral("Old category")});
    // Deleted elsewhere: the document still names it.
    tavrel::model::CategorySchema *old = tavrel::model::qzCategory(*docs.last());
    ASSERT_TRUE(old);
    // Kept before the category is deleted, because it is written back into the document
    // afterwards.
    const QString oldUid = old->uid();
    old->setQzIsDeleted(true);
    save();
    // Set again after the deletion was saved, so that the document surely names a category that is
    // gone, whatever the deletion did to the reference.
    docs.last()->setCategory(oldUid);
    save();
    ExportOptions options;
    options.xls = options.xlsGrouped = true;
    const QString dir = folder();
    ASSERT_TRUE(runJob(options, dir + QStringLiteral("/Books")).ok);
    const auto sheets = exporttest::sheetsOf(dir + QStringLiteral("/Books.xlsx"), dir + QStringLiteral("/read"));
    // Two categories whose titles clean to one sheet name both keep a sheet.
    EXPECT_EQ(sheets.keys(), (QStringList{"Office", "Travel- abroad - 2024", "Travel- abroad - 2024 (2)", "Unassigned", "travel"}));
    // Each sheet has a header and a sum row besides its documents, hence the 2 taken off. The
    // total catches a document that is on no sheet as well as one that is on two.
    int rows = 0;
    for (const QJsonArray &sheet : sheets)
        rows += sheet.size() - 2;
    EXPECT_EQ(rows, docs.size()) << "every document on a sheet";
    ASSERT_TRUE(sheets.contains(QStringLiteral("Unassigned")));
    // Header, two documents and sums make four rows.
    EXPECT_EQ(sheets[QStringLiteral("Unassigned")].size(), 4) << "the plain document and the one whose category is gone";
}

TEST_F(ExportTables, XlsxThatCannotBeWrittenIsReported)
{
    // Calls the writer directly with a path whose folders do not exist. It must return false and
    // give a message, and it must not create the folders itself.
    ExportTable table = KVExport(opened.library).table(docs, false);
    QString error;
    EXPECT_FALSE(writeXlsx(table, folder() + QStringLiteral("/missing/folder/Books.xlsx"), false, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
