// The feature script over pages as recognition hands them over: words with
// their confidence, in the order the recogniser reads its blocks, which is
// not the order of the printed lines. A till receipt's amounts come as a
// block after all of its labels; stray marks stand where a scan had blanks.
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/orvkit.h"

#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <optional>

using namespace tavrel::recognition;

namespace {

// A word at x on printed line `line` (16 points apart), as recognition
// gives it.
struct Word
{
    double x;
    int line;
    const char *text;
};

// Blocks of words in the order recognition reads them.
SmartFoundDocument recognisedPage(const std::vector<std::vector<Word>> &blocks)
{
    SmartFoundPage page;
    page.size = SmartFoundSize(QSizeF(595, 842));
    page.items = std::vector<SmartFoundItem>{};
    QStringList text;
    for (const auto &block : blocks)
        for (const Word &w : block) {
            const QString word = QString::fromUtf8(w.text);
            SmartFoundBox box;
            box.x = w.x;
            box.y = 40.0 + 16.0 * w.line;
            box.w = word.size() * 5.5;
            box.h = 11;
            SmartFoundItem item(word, box);
            item.cf = 0.9;
            page.items->push_back(item);
            text << word;
        }
    return test::pdfDocument({page}, text.join(QLatin1Char(' ')));
}

// Words of one printed line from x on, one word every `step` points.
std::vector<Word> line(int at, double x, const std::vector<const char *> &words)
{
    std::vector<Word> out;
    for (const char *w : words) {
        out.push_back({x, at, w});
        x += 6.0 * double(std::strlen(w)) + 6.0;
    }
    return out;
}

std::vector<Word> join(std::initializer_list<std::vector<Word>> parts)
{
    std::vector<Word> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Case
{
    const char *name;
    std::vector<std::vector<Word>> blocks;
    QDate date;
    double gross, tax; // tax 0: none or 0
    const char *currency = nullptr; // null: not looked at
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case kCases[] = {
    // Labels first, then the column of amounts at the right edge.
    {"till receipt, amounts read after their labels",
     {join({line(0, 20, {"Drogerie", "am", "Markt"}), line(1, 20, {"Datum", "14.03.2024", "10:42"}), line(3, 20, {"Zahncreme"}),
            line(4, 20, {"Duschgel"}), line(5, 20, {"Waschmittel"}), line(7, 20, {"SUMME", "EUR"}), line(8, 20, {"Bar"}),
            line(9, 20, {"Rückgeld"}), line(11, 20, {"MwSt", "19", "%"})}),
      join({line(4, 250, {"2,45"}), line(5, 250, {"12,90"}), line(7, 250, {"15,35"}), line(8, 250, {"20,00"}), line(9, 250, {"4,65"}),
            line(11, 120, {"12,90", "2,45", "15,35"})})},
     QDate(2024, 3, 14), 15.35, 2.45},
    {"till receipt, tax row and totals read as a second block",
     {join({line(0, 20, {"Backstube", "Lüders"}), line(1, 20, {"12.01.2025", "07:55"}), line(3, 20, {"Brötchen", "x6"}),
            line(4, 20, {"Kaffee"}), line(6, 20, {"Total"}), line(7, 20, {"enth.", "MwSt", "7%"})}),
      join({line(3, 240, {"3,60"}), line(4, 240, {"2,80"}), line(6, 240, {"6,40"}), line(7, 240, {"0,42"})})},
     QDate(2025, 1, 12), 6.40, 0.42},
    // The tax row's net misread ("95.69" as "99.209"): its tax is still the
    // rate's share of the printed total.
    {"till receipt, tax row's net garbled",
     {join({line(0, 20, {"Quay", "Fuel"}), line(1, 20, {"19/12/2023", "16:06"}), line(3, 20, {"Coffee"}), line(4, 20, {"Batteries"}),
            line(6, 20, {"TOTAL", "GBP"}), line(7, 20, {"Card", "payment"}), line(9, 20, {"VAT%", "Net", "VAT", "Gross"}),
            line(10, 20, {"A", "20", "%"})}),
      join({line(3, 240, {"79.72"}), line(4, 240, {"35.11"}), line(6, 240, {"114.83"}), line(7, 240, {"114.83"}),
            line(10, 110, {"99.209", "19.14", "114.83"})})},
     QDate(2023, 12, 19), 114.83, 19.14},
    // "VAT 20% 70.00" read as "7000": the net beside the tax word is no tax.
    {"VAT analysis with the tax's decimal point lost",
     {join({line(0, 40, {"Brookfield", "Ltd"}), line(1, 40, {"Invoice", "date:", "4", "March", "2024"}),
            line(3, 40, {"Joinery", "works", "£350.00"}), line(5, 40, {"VAT", "analysis", "·", "Net", "total", "£350.00"}),
            line(6, 40, {"VAT", "20%", "7000"}), line(7, 40, {"Total", "due", "£420.00"})})},
     QDate(2024, 3, 4), 420.00, 70.00},
    // "19,00" read as "29,00": no rate of the page gives it on the net.
    {"tax misread, matching no rate of the page",
     {join({line(0, 40, {"Haferhof", "GmbH"}), line(1, 40, {"Rechnungsdatum:", "02.05.2024"}),
            line(3, 40, {"Summe", "netto", "100,00", "€"}), line(4, 40, {"MwSt.", "19", "%", "29,00", "€"}),
            line(5, 40, {"Gesamtbetrag", "119,00", "€"})})},
     QDate(2024, 5, 2), 119.00, 19.00},
    // The gross named with the tax word: never the tax.
    {"sum including the tax, no other total",
     {join({line(0, 40, {"Druckerei", "Vossberg", "KG"}), line(1, 40, {"Datum", "12.09.2013"}), line(3, 40, {"Nettobetrag", "70,00", "EUR"}),
            line(4, 40, {"Summe", "inkl.", "USt", "83,30", "EUR"})})},
     QDate(2013, 9, 12), 83.30, 13.30},
    {"total incl. VAT after the VAT line",
     {join({line(0, 40, {"Marsh", "&", "Co"}), line(1, 40, {"Date:", "3", "June", "2024"}), line(3, 40, {"Net", "£200.00"}),
            line(4, 40, {"VAT", "20%", "£40.00"}), line(5, 40, {"Total", "incl.", "VAT", "£240.00"})})},
     QDate(2024, 6, 3), 240.00, 40.00},
    // The blank after "Datum" read as a stray ":" on a signature line.
    {"contract start on a signature line",
     {join({line(0, 40, {"Lindberg", "Energie", "GmbH"}), line(1, 300, {"Bremen,", "12.02.2024"}), line(3, 40, {"Rechnung", "Nr.", "R-20211"}),
            line(4, 40, {"Grundpreis", "100,00", "€"}), line(5, 40, {"19", "%", "MwSt.", "19,00", "€"}),
            line(6, 40, {"Rechnungsbetrag", "119,00", "€"}), line(8, 40, {"Vertragsbeginn"}),
            join({line(9, 40, {"Datum", ":", "01.03.2024"}), line(9, 300, {"Unterschrift"})})})},
     QDate(2024, 2, 12), 119.00, 19.00},
    {"date under a signature line's label",
     {join({line(0, 40, {"Stein", "KG"}), line(1, 300, {"Freiburg,", "5.", "Juni", "2024"}), line(3, 40, {"Wartung", "200,00", "€"}),
            line(4, 40, {"19", "%", "USt.", "38,00", "€"}), line(5, 40, {"Endbetrag", "238,00", "€"}),
            join({line(7, 40, {"Ort,", "Datum", ":"}), line(7, 300, {"Unterschrift"})}), line(8, 40, {"01.07.2024"})})},
     QDate(2024, 6, 5), 238.00, 38.00},
    // Most pound signs read as dollar signs, one read right.
    {"pound signs read as dollar signs",
     {join({line(0, 40, {"Elmwood", "Ltd"}), line(1, 40, {"Invoice", "date:", "19", "January", "2022"}),
            line(3, 40, {"Boiler", "service", "$1257.80"}), line(4, 40, {"Travel", "costs", "£601.70"}), line(5, 40, {"Subtotal", "$1859.50"}),
            line(6, 40, {"VAT", "20%", "$371.90"}), line(7, 40, {"Balance", "due", "$2231.40"})})},
     QDate(2022, 1, 19), 2231.40, 371.90, "GBP"},
};

class RecognisedPages : public testing::TestWithParam<Case>
{};

} // namespace

TEST_P(RecognisedPages, ValuesAreThoseThePageShows)
{
    const Case &c = GetParam();
    JavascriptFeaturesAPI api;
    const auto result = api.parseFeatures(recognisedPage(c.blocks), nullptr);
    ASSERT_TRUE(result);
    const QVariantMap info = result->value(QStringLiteral("info")).toMap();
    EXPECT_EQ(dateFromDays(info.value(QStringLiteral("date")).toLongLong()), c.date);
    EXPECT_NEAR(info.value(QStringLiteral("gross")).toDouble(), c.gross, 0.005);
    EXPECT_NEAR(info.value(QStringLiteral("tax")).toDouble(), c.tax, 0.005) << "tax " << info.value(QStringLiteral("tax")).toString().toStdString();
    if (c.currency) {
        EXPECT_EQ(info.value(QStringLiteral("currency")).toString(), QLatin1String(c.currency));
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, RecognisedPages, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case> &info) {
    std::string name;
    for (const char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});
