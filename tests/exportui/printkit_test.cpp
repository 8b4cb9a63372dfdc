/*
 * Exercises the print classes from values to rows, pages and finally a PDF on disk. The page and
 * save tests build sections with sectionOf, hand them to a VQPrintDocument and then read the pages
 * or the written file; the page table also reads what RecordingSection's hooks noted on the way.
 * Rendering and saving end later than the call that starts them, so a test spins until isCompleted
 * or a Saved record reports the end before it reads results. Row numbers under "n" tie the pages
 * to the values, and a row without one, such as a header, reads as -1. Lengths are in points: an
 * upright page of 842 with margins of 20 leaves 802 for rows.
 */
#include "exportfixture.h"

#include "export/kvprintdocumentsectiondefault.h"
#include "export/vqprintdocument.h"
#include "export/vqprintoperations.h"
#include "export/vqprintviews.h"
#include "export/ui/vqprintprinterpapers.h"

#include "common/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <numeric>
#include <set>

using namespace tavrel::exports;

namespace {

// A section whose hooks are set per case and which records what it was
// asked; rows carry their number under "n".
class RecordingSection : public VQPrintDocumentSection
{
public:
    // sectionOf sets a fixed height here, so the number of rows on a page does not depend on fonts
    // or on the length of the text.
    std::optional<double> rowHeight;         // the height hook's answer for every row
    // Looked up before rowHeight, by the number under "n". With {1, 900} row 1 asks for 900 points
    // while its neighbours keep the common height.
    std::map<int, double> heightOf;          // for single rows
    bool header = false;                     // a header row on every page
    std::set<int> breakBefore, breakAfter;   // rows the page ends before or after
    // A header row has no "n", so breakAfter cannot stand for it; this flag is its answer instead.
    bool breakAfterHeader = false;
    // The lists grow in call order, so a test can check order and repeats, not just which rows or
    // pages came up. The two break lists note a header as -1.
    QList<int> marginIndices, pagesAdded, rejected, askedBefore, askedAfter;
    int finished = 0;

    std::optional<VQPrintMargins> pageMarginsForPageIndex(VQPrintDocument &, int index) override
    {
        // The index is noted and no margins are given, so the page keeps the 20 points a side that
        // the page table counts on: 842 - 40 = 802.
        marginIndices << index;
        return std::nullopt;
    }
    void didAddPageView(VQPrintDocument &, VQPrintPageView &page) override { pagesAdded << page.index; }
    void didRejectRowView(VQPrintDocument &, VQPrintRowView &row) override { rejected << row.values.value("n").toInt(); }
    std::optional<double> heightForRowView(VQPrintDocument &, VQPrintRowView *row) override
    {
        // The validity check keeps the header apart from row 0, because a missing number would
        // convert to 0. With heightOf {0, 790} the header still gets 20 points, not 790, and that
        // leaves 782 for the row below it.
        const QVariant n = row->values.value("n");
        if (n.isValid() && heightOf.count(n.toInt()))
            return heightOf.at(n.toInt());
        return rowHeight;
    }
    bool shouldInsertPageBreakBeforeValues(VQPrintDocument &, const QVariantMap &values, VQPrintPageView &) override
    {
        // Noted before the answer is worked out, so rows that get a no are listed as well. That
        // lets a test prove a row was not asked for at all.
        askedBefore << values.value("n", -1).toInt();
        return breakBefore.count(values.value("n", -1).toInt());
    }
    bool shouldInsertPageBreakAfterValues(VQPrintDocument &, const QVariantMap &values, VQPrintPageView &) override
    {
        askedAfter << values.value("n", -1).toInt();
        // The test for "n" sends a header to breakAfterHeader and a data row to the set. Asking
        // the set alone would take the header for row 0, since toInt of a missing value is 0.
        return values.contains("n") ? breakAfter.count(values.value("n").toInt()) > 0 : breakAfterHeader;
    }
    std::optional<QVariantMap> headersForPageIndex(VQPrintDocument &, int) override
    {
        // The map leaves out "n" on purpose: that absence is how the other hooks and rowsByPage
        // recognise a header row.
        return header ? std::optional(QVariantMap{{"a", "A"}}) : std::nullopt;
    }
    void didFinishRenderingPages(VQPrintDocument &, const QList<VQPrintPageView *> &) override { ++finished; }
};

// Builds an upright section with the given number of rows, numbered from 0. With height 20 a page
// takes 802 / 20 = 40 rows, so 100 rows make pages of 40, 40 and 20.
std::shared_ptr<RecordingSection> sectionOf(int rows, double height)
{
    auto section = std::make_shared<RecordingSection>();
    section->pageSize = QSizeF(595, 842);
    section->rowHeight = height;
    // No width is given, so the column is flexible and takes the whole width between the margins.
    section->setColumns({VQPrintColumn::columnWithIdentifier("a")});
    QList<QVariantMap> values;
    // "n" has no column and so never shows in print, while "a" does; the save test looks for its
    // texts, such as "row 299", in the PDF.
    for (int i = 0; i < rows; ++i)
        values << QVariantMap{{"n", i}, {"a", QStringLiteral("row %1").arg(i)}};
    section->setValues(values);
    return section;
}

// An A4 section, then one on A4 turned.
QList<std::shared_ptr<VQPrintDocumentSection>> uprightAndTurned(int uprightRows, int turnedRows)
{
    // Only the page size changes, not the row height, so 595 - 40 = 555 points hold 27 rows of 20
    // here. The tests put one or two rows on it, which makes a single page.
    auto turned = sectionOf(turnedRows, 20);
    turned->pageSize = QSizeF(842, 595);
    return {sectionOf(uprightRows, 20), turned};
}

// Counts what the document reports to its owner, apart from what it tells the section. The
// document is given its address, so it is declared ahead of the document and outlives it.
struct Delegate : VQPrintDocumentDelegate
{
    int finished = 0;
    QList<VQPrintDocumentSection *> sections;
    void didFinishRenderingPages(VQPrintDocument &, const QList<VQPrintPageView *> &) override { ++finished; }
    void didAddSection(VQPrintDocument &, VQPrintDocumentSection &section) override { sections << &section; }
};

// The document's pages, waited for as the preview does.
void render(VQPrintDocument &document)
{
    // Asking for the view sets the rendering going; the pages are made while spinUntil runs, for
    // at most 30 seconds. Reading pages without this wait could find too few of them.
    document.documentView();
    // ASSERT_TRUE works only in a function that returns void, and it leaves just this helper:
    // after a timeout the calling test goes on with its next line.
    ASSERT_TRUE(testsupport::spinUntil([&] { return document.isCompleted(); }, 30000));
}

// Turns the laid out pages into plain numbers, one list per page in page order. A page with a
// header and rows 0 to 3 becomes {-1, 0, 1, 2, 3}, so both the count and the place of each row can
// be compared.
QList<QList<int>> rowsByPage(const VQPrintDocument &document)
{
    QList<QList<int>> pages;
    // documentView cannot be called on a const document, hence the cast; the loop itself only
    // reads. Call render first, or the list shows the pages made so far.
    for (const VQPrintPageView *page : const_cast<VQPrintDocument &>(document).documentView().pages) {
        QList<int> rows;
        for (const VQPrintRowView *row : page->rows)
            rows << row->values.value("n", -1).toInt();
        pages << rows;
    }
    return pages;
}

// --- columns -----------------------------------------------------------

struct ColumnCase
{
    const char *name;
    double pageWidth, left, right;
    // A width of 0 marks a flexible column. Flexible columns share equally what the fixed ones
    // leave of the page width less its side margins.
    QList<double> widths;
    QList<double> laidWidths;
    // Left edges count from the left margin, not from the edge of the page, so the first one is 0.
    QList<double> xs;
};

class ColumnLayout : public ::testing::TestWithParam<ColumnCase>
{
};

// Calls setupColumns on a bare page, with no document or section, so the case's numbers alone
// decide the result.
TEST_P(ColumnLayout, SharesWhatFixedColumnsLeave)
{
    VQPrintPageView page;
    page.frame = QRectF(0, 0, GetParam().pageWidth, 842);
    // The arguments run clockwise from the top: top, right, bottom, left. Swapping the last and
    // second would keep the widths, as only their sum counts there, so this table would not
    // notice.
    page.margins = VQPrintMargins::marginsWithTop(20, GetParam().right, 20, GetParam().left);
    QList<VQPrintColumn> columns;
    for (double width : GetParam().widths)
        columns << VQPrintColumn::columnWithIdentifier(QStringLiteral("c%1").arg(columns.size()), width);
    columns[0].x = 99; // the layout places copies anew
    const QList<VQPrintColumn> laid = page.setupColumns(columns);
    // Fatal on purpose, since the loop below indexes the expected lists by position and must not
    // run with a different number of columns.
    ASSERT_EQ(laid.size(), columns.size());
    for (qsizetype i = 0; i < laid.size(); ++i) {
        EXPECT_DOUBLE_EQ(laid[i].width, GetParam().laidWidths[i]) << i;
        EXPECT_DOUBLE_EQ(laid[i].x, GetParam().xs[i]) << i;
    }
    EXPECT_EQ(columns[0].x, 99) << "the section's columns stay as they were";
}

// First case: 595 - 40 - 20 = 535, less the fixed 70 is 465, shared by two as 232.5 each. The
// third column would begin at 302.5 but is placed at 302: positions drop their fraction, widths
// keep it. In the last case 66.67 likewise becomes 66. Fixed widths are never squeezed, so 800
// points of them in 535 leave the flexible column -265.
INSTANTIATE_TEST_SUITE_P(
    Tables, ColumnLayout,
    ::testing::Values(ColumnCase{"two_flexible_after_a_fixed", 595, 40, 20, {70, 0, 0}, {70, 232.5, 232.5}, {0, 70, 302}},
                      ColumnCase{"all_fixed", 595, 20, 20, {100, 200}, {100, 200}, {0, 100}},
                      ColumnCase{"one_flexible_takes_the_rest", 842, 40, 20, {70, 0, 70}, {70, 642, 70}, {0, 70, 712}},
                      ColumnCase{"fixed_wider_than_the_page_leave_a_negative_share", 595, 40, 20, {400, 400, 0}, {400, 400, -265},
                                 {0, 400, 800}},
                      ColumnCase{"fractions_place_at_whole_points", 100, 0, 0, {0, 0, 0}, {100.0 / 3, 100.0 / 3, 100.0 / 3}, {0, 33, 66}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the model's values ------------------------------------------------

TEST(PrintModel, MarginsPapersAndColumnsAsTheFactoriesMakeThem)
{
    // The braces of the expected margins list left, top, bottom, right, while the factories take
    // theirs clockwise from the top. So marginsInInchesWithTop(1, 0, 0.5, 2) gives left 2 * 72 =
    // 144, top 72, bottom 36 and right 0.
    struct MarginCase
    {
        const char *name;
        VQPrintMargins margins;
        VQPrintMargins expected;
    };
    // Ten millimetres in points, at 72 points to the inch: 10 / 25.4 * 72.
    const double mm10 = 28.34645669291339;
    for (const MarginCase &c : {MarginCase{"clockwise_from_the_top", VQPrintMargins::marginsWithTop(20, 20, 40, 40), {40, 20, 40, 20}},
                                MarginCase{"millimetres", VQPrintMargins::marginsInMillimeters(10), {mm10, mm10, mm10, mm10}},
                                MarginCase{"inches", VQPrintMargins::marginsInInches(0.5), {36, 36, 36, 36}},
                                MarginCase{"inches_by_side", VQPrintMargins::marginsInInchesWithTop(1, 0, 0.5, 2), {144, 72, 36, 0}}}) {
        EXPECT_NEAR(c.margins.left, c.expected.left, 1e-9) << c.name;
        EXPECT_NEAR(c.margins.top, c.expected.top, 1e-9) << c.name;
        EXPECT_NEAR(c.margins.bottom, c.expected.bottom, 1e-9) << c.name;
        EXPECT_NEAR(c.margins.right, c.expected.right, 1e-9) << c.name;
    }

    struct PaperCase
    {
        const char *name;
        QSizeF given, size, landscape;
    };
    // setSize stores the shorter side as the width whichever way the size is given, and
    // landscapeSize swaps the two. Both cases therefore expect the same pair of results.
    for (const PaperCase &c : {PaperCase{"turned", {842, 595}, {595, 842}, {842, 595}}, PaperCase{"upright", {595, 842}, {595, 842}, {842, 595}}}) {
        VQPrintPaper paper;
        paper.setSize(c.given);
        EXPECT_EQ(paper.size(), c.size) << c.name;
        EXPECT_EQ(paper.landscapeSize(), c.landscape) << c.name;
    }
    const auto papers = VQPrintPaper::papers();
    ASSERT_TRUE(papers.has_value());
    EXPECT_EQ(papers->value("A4").size(), QSizeF(595, 842));
    EXPECT_EQ(papers->value("Letter").size(), QSizeF(612, 792));
    EXPECT_FALSE(VQPrintPaper::paperNamed("no such paper"));
    ASSERT_TRUE(VQPrintPaper::defaultPaper());
    EXPECT_EQ(VQPrintPaper::defaultPaper()->name, QStringLiteral("A4"));

    auto margins = std::make_shared<VQPrintMargins>(VQPrintMargins::margins(7));
    VQPrintColumn column = VQPrintColumn::columnWithIdentifier("id", 30, margins);
    // x is a result of the layout and not a setting, so copy resets it to 0 while margins and
    // transformer carry over.
    column.x = 12;
    column.setValueTransformer([](const QVariant &) { return QVariant("changed"); });
    // An empty function does not clear the transformer, so a column that has one cannot be turned
    // back to plain values this way.
    column.setValueTransformer({});
    const VQPrintColumn copy = column.copy();
    EXPECT_EQ(copy.x, 0);
    // Compares the pointers, not the values: both columns refer to one margins object, so a change
    // made through either shows in the other.
    EXPECT_EQ(copy.margins.get(), margins.get()) << "a copy shares its margins";
    ASSERT_TRUE(copy.valueTransformer()) << "an empty transformer keeps the one set";
    EXPECT_EQ(copy.valueTransformer()(QVariant()).toString(), QStringLiteral("changed"));

    VQPrintDocumentSection section;
    EXPECT_EQ(*section.columnMargins(), VQPrintMargins::margins(2));
    // The section fills in its own margins of 2 for a column that brings none and leaves the
    // margins of 7 on the other untouched. The pointer check below shows that those are still
    // shared, not copied.
    section.setColumns({column, VQPrintColumn::columnWithIdentifier("plain")});
    EXPECT_EQ(section.columns()[0].margins.get(), margins.get());
    EXPECT_EQ(*section.columns()[1].margins, VQPrintMargins::margins(2));
}

TEST(PrintModel, PrintersPaperListsNameTheirFailures)
{
    // An unknown name gives an empty optional, whereas a printer that yields no papers throws.
    // Callers can thus tell the two apart.
    EXPECT_FALSE(ui::VQPrintPrinterPapers::paperSizesAndNamesForPrinter(QStringLiteral("no printer of this name")));
    try {
        // A default QPrinterInfo describes no printer, which brings on the failure without needing
        // any device. ADD_FAILURE is reached only if the call returns normally.
        ui::VQPrintPrinterPapers::extractInfoFromPrinter(QPrinterInfo());
        ADD_FAILURE() << "a printer without papers is no empty list";
    } catch (const VQPrintException &e) {
        EXPECT_EQ(e.name, QStringLiteral("Exception: Can't get paper list"));
    }
    // Every printer the machine has, found again by its name in other case.
    for (const QPrinterInfo &printer : QPrinterInfo::availablePrinters()) {
        // The upper case name must still find its printer, so the lookup ignores case. On a
        // machine without printers the loop has no turns and checks nothing.
        const auto papers = ui::VQPrintPrinterPapers::paperSizesAndNamesForPrinter(printer.printerName().toUpper());
        ASSERT_TRUE(papers.has_value()) << printer.printerName().toStdString();
        for (const VQPrintPaper &paper : *papers)
            EXPECT_LE(paper.size().width(), paper.size().height());
    }
}

TEST(PrintModel, ColumnsOfValuesBecomeRows)
{
    struct Case
    {
        const char *name;
        QVariantMap columns;
        QList<QVariantMap> rows;
    };
    // Arrays are read side by side, one row per position, up to the longest. "b" has one entry
    // against three in "a", so the second and third row lack the key "b" altogether instead of
    // holding an empty value. An entry that is no array, like "c", adds neither rows nor keys.
    for (const Case &c : {Case{"longest_array_counts",
                               {{"a", QVariantList{1, 2, 3}}, {"b", QVariantList{"x"}}, {"c", "no array"}},
                               {{{"a", 1}, {"b", "x"}}, {{"a", 2}}, {{"a", 3}}}},
                          Case{"no_arrays", {{"c", "no array"}}, {}}, Case{"empty", {}, {}}}) {
        VQPrintDocumentSection section;
        section.setValuesDictionary(c.columns);
        EXPECT_EQ(section.values(), c.rows) << c.name;
    }
}

// --- rows and cells ----------------------------------------------------

TEST(PrintRows, CellsTakeTheirHeightFromTheirContent)
{
    // Declared before the page, which keeps a plain pointer to it, so the document is destroyed
    // last.
    VQPrintDocument document;
    VQPrintPageView page;
    page.document = &document;
    page.frame = QRectF(0, 0, 595, 842);
    page.margins = VQPrintMargins::margins(20);
    // With no margins taken off, an image has the column's full width, and the heights below come
    // out exact.
    auto none = std::make_shared<VQPrintMargins>();
    VQPrintColumn text = VQPrintColumn::columnWithIdentifier("text", 100, none);
    VQPrintColumn image = VQPrintColumn::columnWithIdentifier("image", 100, none);
    // Placed by hand, because these columns go to rowViewForValues without passing through
    // setupColumns.
    image.x = 100;
    VQPrintColumn narrow = VQPrintColumn::columnWithIdentifier("narrow", 10, none);
    const QList<VQPrintColumn> columns{text, image, narrow};

    // 200 by 100 scaled into a column 100 wide is 50 high. As the only cell in the row, it also
    // sets the row's height.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const auto row = page.rowViewForValues({{"image", wide}, {"narrow", "hidden"}}, columns, false);
    ASSERT_TRUE(row->cells.contains("image"));
    EXPECT_EQ(row->cells.value("image")->frame.height(), 50) << "an image keeps its ratio in its width";
    EXPECT_EQ(row->frame.height(), 50);
    EXPECT_FALSE(row->cells.contains("narrow")) << "10 points wide or less: no cell";
    EXPECT_FALSE(row->cells.contains("text")) << "no value, no cell";

    const auto bare = page.rowViewForValues({}, columns, false);
    EXPECT_EQ(bare->frame.height(), 10) << "a row without cells";
    const auto empty = page.rowViewForValues({{"text", ""}}, columns, false);
    const auto line = page.rowViewForValues({{"text", "one line"}}, columns, false);
    EXPECT_EQ(empty->cells.value("text")->frame.height(), line->cells.value("text")->frame.height()) << "an empty text is one line";
    // The words need far more than 100 points, so they must wrap. The test asks for more than
    // three lines' height and not an exact figure, as that depends on the font.
    const auto tall = page.rowViewForValues({{"text", QStringList(40, "word").join(' ')}}, columns, false);
    EXPECT_GT(tall->frame.height(), 3 * line->frame.height()) << "text wraps within its width";

    // Header texts stand as they are; every data value is transformed, an
    // absent one too.
    VQPrintColumn upper = VQPrintColumn::columnWithIdentifier("text", 100, none);
    // Gives absent values a text of their own, which shows that the transformer runs before it is
    // decided whether a cell is made: without one, a missing value left no cell above.
    upper.setValueTransformer([](const QVariant &v) { return QVariant(v.isValid() ? v.toString().toUpper() : QStringLiteral("none")); });
    const auto header = page.rowViewForValues({{"text", "title"}}, {upper}, true);
    const auto data = page.rowViewForValues({{"text", "value"}}, {upper}, false);
    const auto absent = page.rowViewForValues({}, {upper}, false);
    const auto textOf = [](const VQPrintRowView &r) {
        // cells holds its views by a base type, so the cast is needed to reach the text. It is
        // sound only for text cells, and the column "text" has no other kind here.
        return static_cast<const VQPrintCellView *>(r.cells.value("text"))->attributedString.text;
    };
    EXPECT_EQ(textOf(*header), QStringLiteral("title"));
    EXPECT_EQ(textOf(*data), QStringLiteral("VALUE"));
    EXPECT_EQ(textOf(*absent), QStringLiteral("none"));
}

// --- pages -------------------------------------------------------------

struct PageCase
{
    const char *name;
    int rows;
    // The height of a header row too, since the section's height hook answers with it for rows
    // without a number.
    double height;
    std::function<void(RecordingSection &)> setUp;
    QList<int> rowsPerPage; // rows placed on each page, header rows included
    std::function<void(const RecordingSection &, const QList<QList<int>> &)> check;
};

class PageLayout : public ::testing::TestWithParam<PageCase>
{
};

// Runs one case and checks the rules that hold for the whole table; a case's own check then covers
// what is special to it. With no rows the page lists are empty, yet both finish counts must still
// be 1.
TEST_P(PageLayout, FillsPagesAndAsksTheSection)
{
    auto section = sectionOf(GetParam().rows, GetParam().height);
    if (GetParam().setUp)
        GetParam().setUp(*section);
    // Section and delegate come before the document, so both are still there when it is destroyed.
    Delegate delegate;
    VQPrintDocument document(&delegate);
    document.setSections({section});
    render(document);
    const QList<QList<int>> pages = rowsByPage(document);
    QList<int> counts;
    for (const QList<int> &rows : pages)
        counts << int(rows.size());
    EXPECT_EQ(counts, GetParam().rowsPerPage);
    // Every row is on a page, once, in order.
    QList<int> all;
    // Skips headers, which read as -1, and joins the pages. A row that was dropped, placed twice
    // or moved out of order makes the result differ from 0, 1, 2 and so on.
    for (const QList<int> &rows : pages)
        for (int n : rows)
            if (n >= 0)
                all << n;
    QList<int> expected(GetParam().rows);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(all, expected);
    // Asked once per page, told once per page and once at the end.
    QList<int> indices(pages.size());
    std::iota(indices.begin(), indices.end(), 0);
    EXPECT_EQ(section->marginIndices, indices);
    EXPECT_EQ(section->pagesAdded, indices);
    EXPECT_EQ(section->finished, 1);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(delegate.sections.size(), 1);
    EXPECT_EQ(document.hasPages(), !pages.isEmpty());
    EXPECT_EQ(section->pages.size(), pages.size());
    if (GetParam().check)
        GetParam().check(*section, pages);
}

// Header rows count as rows. With one, 100 rows of 20 fill pages of 1 + 39, 1 + 39 and 1 + 22, so
// the second page starts with row 39. A break before row 4 gives 1 + 4 and 1 + 6. Row 4 is asked
// about once, while the first page is open, and not again as leader of the next, which would
// otherwise break without end.
INSTANTIATE_TEST_SUITE_P(
    Tables, PageLayout,
    ::testing::Values(
        PageCase{"no_rows_no_page", 0, 20, {}, {}, {}},
        PageCase{"one_page", 10, 20, {}, {10}, {}},
        // 802 points inside the margins: 40 rows of 20 a page.
        PageCase{"full_pages_carry_over", 100, 20, {}, {40, 40, 20}, {}},
        PageCase{"a_header_row_on_every_page", 100, 20, [](RecordingSection &s) { s.header = true; }, {40, 40, 23},
                 [](const RecordingSection &, const QList<QList<int>> &pages) {
                     for (const QList<int> &rows : pages)
                         EXPECT_EQ(rows.first(), -1) << "the header leads";
                     EXPECT_EQ(pages[1][1], 39) << "the row that did not fit starts the next page after its header";
                 }},
        PageCase{"break_before_is_not_asked_for_a_first_row", 10, 20,
                 [](RecordingSection &s) {
                     s.header = true;
                     s.breakBefore = {0, 4};
                 },
                 {5, 7},
                 [](const RecordingSection &s, const QList<QList<int>> &) {
                     EXPECT_EQ(s.askedBefore, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "rows 0 and 4 each led their page";
                 }},
        PageCase{"break_after_is_asked_for_the_header_too", 6, 20,
                 [](RecordingSection &s) {
                     s.header = true;
                     s.breakAfter = {2};
                 },
                 {4, 4},
                 [](const RecordingSection &s, const QList<QList<int>> &) {
                     EXPECT_EQ(s.askedAfter, (QList<int>{-1, 0, 1, 2, -1, 3, 4, 5}));
                 }},
        PageCase{"a_break_after_the_header_alone_is_not_taken", 3, 20,
                 [](RecordingSection &s) {
                     s.header = true;
                     s.breakAfterHeader = true;
                 },
                 {4}, {}},
        PageCase{"a_row_higher_than_any_page_is_cut_not_dropped", 3, 20,
                 [](RecordingSection &s) { s.heightOf = {{1, 900}}; }, {1, 1, 1},
                 [](const RecordingSection &s, const QList<QList<int>> &) {
                     // Row 1 is turned away once, by the page that already holds row 0. On a fresh
                     // page it is cut from 900 to 802 points instead, so a row too high for any
                     // page cannot be passed on for ever.
                     EXPECT_EQ(s.rejected, QList<int>{1});
                     const VQPrintRowView *cut = s.pages[1]->rows.first();
                     EXPECT_EQ(cut->frame.height(), 802) << "cut to the page";
                     // index counts within the page, not the section: row 2 is the first on its
                     // page and has index 0.
                     EXPECT_EQ(s.pages[2]->rows.first()->index, 0);
                 }},
        PageCase{"a_row_too_high_below_its_header_is_cut_to_what_is_left", 2, 20,
                 [](RecordingSection &s) {
                     s.header = true;
                     s.heightOf = {{0, 790}};
                 },
                 {2, 2},
                 [](const RecordingSection &s, const QList<QList<int>> &) {
                     // The header takes 20 of the 802 points. Row 0 wants 790 but is the first
                     // data row, so it stays and is cut to 782; a new page would begin with the
                     // same header and have no more room.
                     EXPECT_EQ(s.pages[0]->rows[1]->frame.height(), 782);
                     EXPECT_EQ(s.pages[0]->rows[1]->index, 1);
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

// The view puts 20 points around and between pages. The narrower page sits at 20 + (842 - 595) / 2
// = 143.5, placed at 143. Heights add up as 20 + 842 + 20 + 595 + 20.
TEST(PrintPages, NarrowerPagesAreCentredUnderTheWidest)
{
    VQPrintDocument document;
    document.setSections(uprightAndTurned(1, 1));
    render(document);
    const VQPrintDocumentView &view = document.documentView();
    EXPECT_EQ(view.pageWidth, 842);
    ASSERT_EQ(view.pages.size(), 2);
    EXPECT_EQ(view.pages[0]->frame.topLeft(), QPointF(143, 20));
    EXPECT_EQ(view.pages[1]->frame.topLeft(), QPointF(20, 842 + 40));
    EXPECT_EQ(view.frame.size(), QSizeF(882, 842 + 40 + 595 + 20));
}

TEST(PrintPages, ADocumentWithoutRowsIsItsMarginsAlone)
{
    VQPrintDocument document;
    EXPECT_EQ(document.documentView().frame.size(), QSizeF(40, 40)) << "before rendering";
    document.setSections({sectionOf(0, 20)});
    render(document);
    EXPECT_FALSE(document.hasPages());
    // Once rendered, the height is the top gap of 20 plus each page with the gap below it, so with
    // no pages only 20 is left. The width stays at the two side gaps.
    EXPECT_EQ(document.documentView().frame.size(), QSizeF(40, 20));
}

// --- printing and saving -----------------------------------------------

QString pdfText(const QString &path)
{
    // The last argument "-" makes pdftotext write to standard output, which run hands back. The
    // tool must be installed on the machine that runs the tests.
    return QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}));
}

// Holds the result of one save. done separates a save still waiting from one that failed, and ok
// false with an empty error means cancelled, not failed.
struct Saved
{
    bool done = false;
    bool ok = false;
    QString error;
    VQPrintDocument::Outcome outcome()
    {
        // Captures the address of this record, so the record must not move or go away before the
        // save has reported.
        return [this](bool result, const QString &why) {
            done = true;
            ok = result;
            error = why;
        };
    }
};

TEST(PrintSave, ASaveAskedForWhileRenderingWaitsAndReadsBack)
{
    VQPrintDocument document;
    document.setSections(uprightAndTurned(300, 2));
    const QString dir = testsupport::freshDir(QStringLiteral("printkit-save"));
    Saved first;
    // Nothing has called render yet: the save starts the pages itself and keeps its outcome until
    // they are done.
    document.writeToURL(dir + QStringLiteral("/first.pdf"), first.outcome());
    EXPECT_FALSE(document.isCompleted()) << "asked while the pages are still made";
    ASSERT_TRUE(testsupport::spinUntil([&] { return first.done; }, 30000));
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_TRUE(document.isCompleted());
    ASSERT_TRUE(document.PDFDocument().has_value()) << "kept for the next print or save";
    exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), dir + QStringLiteral("/first.pdf")});
    const QString text = pdfText(dir + QStringLiteral("/first.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("row 0")) && text.contains(QStringLiteral("row 299")));
    // Without a page range pdfinfo gives only one size. 300 rows at 40 a page make 8 upright
    // pages, and the turned section adds the ninth, the one that must read 842 x 595.
    const QString info = QString::fromUtf8(exporttest::run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                                                          QStringLiteral("9"), dir + QStringLiteral("/first.pdf")}));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+9\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595 x 842")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+9 size:\\s+842 x 595")))) << "the turned section's page";

    // The second save writes the kept PDF.
    Saved second;
    document.writeToURL(dir + QStringLiteral("/second.pdf"), second.outcome());
    ASSERT_TRUE(testsupport::spinUntil([&] { return second.done; }, 30000));
    ASSERT_TRUE(second.ok);
    // Byte for byte equality with the kept PDF shows that the second save copied it.
    EXPECT_EQ(testsupport::fileBytes(dir + QStringLiteral("/second.pdf")), *document.PDFDocument());
}

TEST(PrintSave, FailuresAreToldAndLeaveNoFile)
{
    struct Case
    {
        const char *name;
        std::function<void(VQPrintDocument &)> before;
        QString path; // relative to a fresh folder
        bool errorText;
        // Tells where a save stopped. For the missing folder the PDF is complete and only the
        // writing fails, so it stays; the other two cases end before there is a whole PDF.
        bool pdfKept;
    };
    // 200 rows of 20 need five pages, which is more than the three allowed. The cancelled document
    // reports back too, though with no error text, so a caller is not left waiting.
    for (const Case &c : {Case{"a_cancelled_document_starts_nothing", [](VQPrintDocument &d) { d.cancel(); }, "out.pdf", false, false},
                          Case{"a_folder_that_is_not_there", {}, "missing/out.pdf", true, true},
                          Case{"more_pages_than_allowed", [](VQPrintDocument &d) { d.maxPages = 3; }, "out.pdf", true, false}}) {
        VQPrintDocument document;
        document.setSections({sectionOf(200, 20)});
        if (c.before)
            c.before(document);
        const QString dir = testsupport::freshDir(QStringLiteral("printkit-fail"));
        Saved saved;
        document.writeToURL(dir + "/" + c.path, saved.outcome());
        ASSERT_TRUE(testsupport::spinUntil([&] { return saved.done; }, 30000)) << c.name;
        EXPECT_FALSE(saved.ok) << c.name;
        EXPECT_EQ(!saved.error.isEmpty(), c.errorText) << c.name << ": " << saved.error.toStdString();
        // The folder is fresh for each case, so anything found in it would have been left by the
        // failed save.
        EXPECT_EQ(exporttest::fileTree(dir), QStringList()) << c.name;
        EXPECT_EQ(document.PDFDocument().has_value(), c.pdfKept) << c.name;
    }
}

// A progress window whose cancel is used once the given page goes out.
struct CancellingWindow : VQPrintBusyWindow
{
    explicit CancellingWindow(int atPage, QList<QString> *log) : atPage(atPage), log(log) {}
    ~CancellingWindow() override { *log << QStringLiteral("dropped"); }
    void show() override { *log << QStringLiteral("shown"); }
    void hide() override { *log << QStringLiteral("hidden"); }
    void setProgress(int maximum, int value) override
    {
        // The maximum is the number of pages, and the 300 rows of the test below fill eight.
        EXPECT_EQ(maximum, 8);
        reached = value;
    }
    // The first condition makes -1 mean no cancel. Without it, reached, which also starts at -1,
    // would count as having got there before any progress was made.
    bool cancelRequested() const override { return atPage >= 0 && reached >= atPage; }
    int atPage;
    int reached = -1;
    QList<QString> *log;
};

TEST(PrintSave, TheProgressWindowsCancelStopsTheBuildAndKeepsNothing)
{
    // Declared ahead of the document, because a window writes "dropped" here from its destructor
    // and the document may still hold one when it is destroyed.
    QList<QString> log;
    int cancelAt = 2;
    VQPrintDocument document;
    document.setSections({sectionOf(300, 20)});
    // cancelAt is captured by reference and read whenever a window is made, so changing it later
    // affects the next save's window without setting a new factory.
    document.busyWindowFactory = [&](VQPrintDocument &) { return std::make_unique<CancellingWindow>(cancelAt, &log); };
    const QString dir = testsupport::freshDir(QStringLiteral("printkit-cancel"));
    Saved cancelled;
    Saved queued;
    document.writeToURL(dir + QStringLiteral("/cancelled.pdf"), cancelled.outcome());
    // Asked for while the first save is still open. The cancel ends both, and each gets its own
    // outcome with an empty error.
    document.writeToURL(dir + QStringLiteral("/queued.pdf"), queued.outcome());
    ASSERT_TRUE(testsupport::spinUntil([&] { return cancelled.done && queued.done; }, 30000));
    EXPECT_FALSE(cancelled.ok || queued.ok);
    EXPECT_TRUE(cancelled.error.isEmpty() && queued.error.isEmpty()) << "a cancel is no failure";
    EXPECT_EQ(exporttest::fileTree(dir), QStringList());
    EXPECT_FALSE(document.PDFDocument().has_value()) << "no half-built PDF is kept";
    // The outcomes can arrive before the window is released, so the log is read only once the
    // document holds no window. Otherwise "dropped" might not be there yet.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !document.busyWindowController(); }));
    EXPECT_EQ(log.first(), QStringLiteral("shown"));
    EXPECT_EQ(log.last(), QStringLiteral("dropped"));

    // The next save builds the pages again.
    cancelAt = -1;
    Saved again;
    document.writeToURL(dir + QStringLiteral("/again.pdf"), again.outcome());
    ASSERT_TRUE(testsupport::spinUntil([&] { return again.done; }, 30000));
    EXPECT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_TRUE(document.PDFDocument().has_value());
    EXPECT_EQ(exporttest::fileTree(dir), QStringList{"again.pdf"});
}

// --- the report's section ----------------------------------------------

TEST(ReportSection, TitleHeaderShadingRulesSumsAndPageNumbers)
{
    auto section = std::make_shared<KVPrintDocumentSectionDefault>();
    section->baseFont = QFont(QStringLiteral("DejaVu Sans"), 8);
    section->titleString = QStringLiteral("Year");
    section->headers = {{"type", "header"}, {"a", "Title A"}};
    section->pageMargins = VQPrintMargins::marginsWithTop(20, 20, 40, 40);
    section->pageSize = QSizeF(595, 842);
    section->setColumnMargins(std::make_shared<VQPrintMargins>(VQPrintMargins::margins(5)));
    VQPrintColumn column = VQPrintColumn::columnWithIdentifier("a");
    column.font = section->baseFont;
    // The added mark would show in the header as "Title A!" if header texts went through the
    // transformer.
    column.setValueTransformer([](const QVariant &v) { return QVariant(v.toString() + QStringLiteral("!")); });
    section->setColumns({column});
    QList<QVariantMap> rows;
    for (int i = 0; i < 120; ++i)
        rows << QVariantMap{{"type", "row"}, {"a", QStringLiteral("row %1").arg(i)}};
    // Makes row 3 far higher than the section allows, to bring out its limit of 160 points.
    rows[3]["a"] = QStringList(800, "tall").join(' ');
    // The key "summary" alone sets this row apart: it gets bold text, no shading and no rule
    // beneath it.
    rows << QVariantMap{{"summary", true}, {"a", "sum"}};
    section->setValues(rows);
    VQPrintDocument document;
    document.setSections({section});
    render(document);
    const auto &pages = document.documentView().pages;
    // Fatal because the checks below index pages 0 to 2, and the last page must not be page 1,
    // whose rules are expected under all of its rows.
    ASSERT_GE(pages.size(), 3);
    // The top margin of 20 plus a band of 30 for the title. Later pages have no title, so their
    // rows begin at the margin.
    EXPECT_EQ(pages[0]->rows.first()->frame.y(), 50) << "the title's band above the table on the first page";
    EXPECT_EQ(pages[1]->rows.first()->frame.y(), 20);
    // Leaves out the last page, which may hold too few rows for these indices and ends with the
    // unshaded sum.
    for (const VQPrintPageView *page : pages.mid(0, pages.size() - 1)) {
        const VQPrintRowView *header = page->rows.first();
        const auto *cell = static_cast<const VQPrintCellView *>(header->cells.value("a"));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->attributedString.text, QStringLiteral("Title A")) << "header texts are not transformed";
        EXPECT_TRUE(cell->attributedString.font.bold());
        EXPECT_FALSE(header->backgroundColor.has_value());
        // Shading starts anew on each page with the first row below the header. The expected grey
        // goes through QColor as well, because a colour stores its parts rounded and might not
        // equal a plain 0.9.
        EXPECT_EQ(page->rows[1]->backgroundColor->redF(), QColor::fromRgbF(0.9, 0.9, 0.9).redF()) << "the first data row is dark";
        EXPECT_EQ(page->rows[2]->backgroundColor->redF(), QColor::fromRgbF(0.98, 0.98, 0.98).redF());
    }
    // Index 4 is data row 3, the tall one, since the header takes index 0.
    EXPECT_EQ(pages[0]->rows[4]->frame.height(), 160) << "cut to 160 points";
    const VQPrintRowView *sum = pages.last()->rows.last();
    EXPECT_FALSE(sum->backgroundColor.has_value());
    EXPECT_TRUE(static_cast<const VQPrintCellView *>(sum->cells.value("a"))->attributedString.font.bold());
    // Decorations: a title only on the first page, a page number on each,
    // a rule under every row but the sum.
    const auto decorations = [](const VQPrintPageView &page) {
        QStringList texts;
        int rules = 0;
        for (const auto &view : page.subviews()) {
            if (const auto *cell = dynamic_cast<const VQPrintCellView *>(view.get()))
                texts << cell->attributedString.text;
            if (dynamic_cast<const VQPrintFrameView *>(view.get()))
                ++rules;
        }
        return std::pair(texts, rules);
    };
    EXPECT_EQ(decorations(*pages[0]).first, (QStringList{"Year", "Page 1"}));
    EXPECT_EQ(decorations(*pages[2]).first, QStringList{"Page 3"});
    // The header counts here too: it has a rule under it like the data rows.
    EXPECT_EQ(decorations(*pages[1]).second, pages[1]->rows.size());
    EXPECT_EQ(decorations(*pages.last()).second, pages.last()->rows.size() - 1) << "none under the sum";
    for (const auto &view : pages[2]->subviews()) {
        if (const auto *cell = dynamic_cast<const VQPrintCellView *>(view.get())) {
            // Page 3 has no title, so its one text cell is the number. The box starts at the left
            // margin of 40, is 595 - 40 - 20 = 535 wide, and lies within the bottom margin of 40,
            // clear of the rows.
            EXPECT_EQ(cell->frame, QRectF(40, 842 - 30, 535, 20)) << "the number in the foot";
        }
    }
}

} // namespace
