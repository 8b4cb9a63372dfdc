// Writes documents that no test or fixture has seen, to measure how well the
// program reads what users file: invoices in six layouts, till receipts and
// statements of account, each drawn from a seed with its own labels, date
// style, font, amounts and account. Each is written as a text PDF (fonts
// embedded) and as a scan of the same page: mostly an image PDF as a scanner
// writes it (grey or colour JPEG, or bilevel as a fax-mode scanner gives it,
// at 200 to 300 dpi, askew, with grain and dust), now and then a JPEG picture.
// Each invoice is also an e-invoice: a PDF/A-3 carrying its CII data as
// factur-x.xml, or bare CII or UBL XML. The folder it writes is laid out as the
// sample corpus is (invoices/truth.json, einvoice/truth.json), so the corpus
// test of the started program measures it:
//
//   extraction_heldout <folder> <count> <seed>
//
// scripts/extraction-eval.sh runs the whole measurement.
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// One piece of text on the page, in points from the top left; right-aligned
// pieces end at x.
struct Piece
{
    // The point is the text's baseline, since draw hands it to drawText as a position. A piece
    // therefore rises above y, and a box or rule around it has to start higher up.
    double x = 0, y = 0;
    QString text;
    bool right = false;
    bool bold = false;
};

// A layout function fills a page and draw paints it, once for the PDF and once for the scan, so
// both show the same words at the same places. Nothing in it depends on the output's resolution.
struct Page
{
    QString family;
    // In points, and it may be fractional. draw rounds it to a whole pixel size, so 8.4 is painted
    // as 8 and 8.5 as 9, while the line distances in the layouts use the unrounded value.
    double size = 9;
    std::vector<Piece> pieces;
    std::vector<QLineF> rules;
    std::vector<std::pair<QRectF, int>> fills; // shaded boxes and their grey
    // Set last by each layout, a margin below the final line. It is the sheet's height in the PDF
    // of a narrow page and, capped at 842, the height of a scan. A piece added below it would be
    // cut off there.
    double bottom = 0;
    double width = 595; // a till roll is narrower than a sheet
};

enum class Kind { invoice, receipt, statement };

// Filled in two stages: drawInvoice sets language, currency, date, vendor, number and account,
// then layOut adds the amounts and the rate and, on a receipt, replaces the vendor and clears the
// account. The expected values can be read only after both.
struct Invoice
{
    Kind kind = Kind::invoice;
    bool german = true;
    QString currency;
    QDate date;
    // Whole cents keep net + tax equal to the printed gross exactly. Text is made from them only
    // by money for the page and decimal for the data files.
    qint64 net = 0, tax = 0; // cents
    int rate = 0;            // percent
    QString iban;            // empty when the page names none
    QString number;
    QString vendor;
};

// The list must not be empty. A repeated entry raises its odds: EUR, EUR, CHF gives EUR in two
// draws of three.
QString pick(QRandomGenerator &r, const QStringList &from) { return from.at(int(r.bounded(int(from.size())))); }

// An account number with its check digits (ISO 7064 mod 97-10 over the
// account, the country and "00").
QString ibanOf(const QString &country, const QString &bban)
{
    // Taking the remainder at each character keeps the value small: it is at most 96, and 96 * 100
    // + 35 = 9635 fits an int, while the whole number of more than 20 digits would not.
    int rest = 0;
    for (const QChar c : bban + country + QStringLiteral("00")) {
        // Letters count from A = 10 to Z = 35, so D becomes 13. Two-digit values shift the
        // remainder by 100 instead of 10 in the next line. Lowercase letters would give wrong
        // values, so the account has to be in capitals.
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - u'A' + 10;
        rest = v >= 10 ? (rest * 100 + v) % 97 : (rest * 10 + v) % 97;
    }
    // The remainder lies between 0 and 96, so the check number lies between 98 and 2. It is padded
    // to two places: a remainder of 90 gives 08.
    return country + QStringLiteral("%1").arg(98 - rest, 2, 10, QLatin1Char('0')) + bban;
}

QString digits(QRandomGenerator &r, int length)
{
    // Kept as text because leading zeros belong to an account number and 18 digits have to come
    // out as 18 characters.
    QString out;
    for (int k = 0; k < length; ++k)
        out += QChar(u'0' + int(r.bounded(10)));
    return out;
}

QString grouped(const QString &iban)
{
    QString out;
    // The space goes before each block but the first, so there is none at either end. A German
    // number of 22 characters becomes five blocks of four and one of two.
    for (qsizetype k = 0; k < iban.size(); k += 4)
        out += (k ? QStringLiteral(" ") : QString()) + iban.mid(k, 4);
    return out;
}

// Expects an amount that is not negative, as each caller passes. With thousands set, 1234567 cents
// becomes 12.345,67 in German and 12,345.67 in English.
QString money(qint64 cents, bool german, bool thousands)
{
    const qint64 whole = cents / 100;
    QString digits = QString::number(whole);
    // Works from the right, so an insertion does not move the places still to come: 1234567
    // becomes 1234.567 at position 4, then 1.234.567 at position 1. Three digits or fewer start at
    // 0 or below and get no separator.
    if (thousands)
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, german ? QLatin1Char('.') : QLatin1Char(','));
    return digits + (german ? QLatin1Char(',') : QLatin1Char('.')) + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// The machine form for the truth files and the XML: a point, two decimals and no grouping whatever
// the page's language, so 5 cents is 0.05.
QString decimal(qint64 cents) { return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

// A numeric day of the form dd/mm/yyyy only on British invoices: an American
// one would put the month first, which the page alone cannot tell.
QString dayText(QRandomGenerator &r, const QDate &d, bool german, bool numericDayFirst = true)
{
    // Both lists are indexed with month() - 1, because QDate counts months from 1.
    static const QStringList de{QStringLiteral("Januar"), QStringLiteral("Februar"), QStringLiteral("März"), QStringLiteral("April"),
                                QStringLiteral("Mai"),    QStringLiteral("Juni"),    QStringLiteral("Juli"), QStringLiteral("August"),
                                QStringLiteral("September"), QStringLiteral("Oktober"), QStringLiteral("November"),
                                QStringLiteral("Dezember")};
    static const QStringList en{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                                QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                                QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                                QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    // The numeric English form is the third style, so drawing from two styles leaves it out. The
    // flag has no effect on German pages, whose numeric forms put the day first anyway.
    const int style = int(r.bounded(german || numericDayFirst ? 3 : 2));
    // For 5 March 2024 the three styles give 05.03.2024, 5. März 2024 and 5.3.2024.
    if (german)
        return style == 0 ? d.toString(QStringLiteral("dd.MM.yyyy"))
               : style == 1 ? QStringLiteral("%1. %2 %3").arg(d.day()).arg(de.at(d.month() - 1)).arg(d.year())
                            : d.toString(QStringLiteral("d.M.yyyy"));
    // For the same day these give 5 March 2024, March 5, 2024 and 05/03/2024.
    return style == 0 ? QStringLiteral("%1 %2 %3").arg(d.day()).arg(en.at(d.month() - 1)).arg(d.year())
           : style == 1 ? QStringLiteral("%1 %2, %3").arg(en.at(d.month() - 1)).arg(d.day()).arg(d.year())
                        : d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Draws what does not depend on the layout. The amounts stay zero, because the layout that prints
// the lines adds them up. Each draw moves the shared generator on, so adding, removing or
// reordering one changes all documents after it for the same seed.
Invoice drawInvoice(QRandomGenerator &r)
{
    Invoice inv;
    inv.german = r.bounded(2) == 0;
    inv.currency = inv.german ? pick(r, {QStringLiteral("EUR"), QStringLiteral("EUR"), QStringLiteral("CHF")})
                              : pick(r, {QStringLiteral("GBP"), QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("EUR")});
    // The offset runs from 0 to 1399 days, so the dates end on 31 October 2025.
    inv.date = QDate(2022, 1, 1).addDays(int(r.bounded(1400)));
    static const QStringList first{QStringLiteral("Hafer"), QStringLiteral("Lind"), QStringLiteral("Quell"), QStringLiteral("Brook"),
                                   QStringLiteral("Elm"),   QStringLiteral("Stein"), QStringLiteral("Marsh"), QStringLiteral("Falk")};
    static const QStringList second{QStringLiteral("hof"), QStringLiteral("berg"), QStringLiteral("field"), QStringLiteral("wood"),
                                    QStringLiteral("mann"), QStringLiteral("ton")};
    // Some endings contain an ampersand, which is why ciiXml and ublXml escape the name before
    // putting it into markup.
    inv.vendor = pick(r, first) + pick(r, second) +
                 (inv.german ? pick(r, {QStringLiteral(" GmbH"), QStringLiteral(" KG"), QStringLiteral(" & Söhne")})
                             : pick(r, {QStringLiteral(" Ltd"), QStringLiteral(" LLC"), QStringLiteral(" & Co")}));
    // The number has five digits, 10000 to 99998. Nothing keeps two documents from drawing the
    // same one; the running number in the file name is what tells them apart.
    inv.number = QStringLiteral("%1-%2").arg(pick(r, {QStringLiteral("R"), QStringLiteral("INV"), QStringLiteral("RE")}))
                     .arg(10000 + r.bounded(89999));
    // American invoices are paid by other means.
    if (r.bounded(10) < 7 && inv.currency != QStringLiteral("USD"))
        inv.iban = inv.currency == QStringLiteral("CHF")   ? ibanOf(QStringLiteral("CH"), digits(r, 17))
                   : inv.german || inv.currency == QStringLiteral("EUR") ? ibanOf(QStringLiteral("DE"), digits(r, 18))
                                                             : ibanOf(QStringLiteral("GB"), QStringLiteral("NWBK") + digits(r, 14));
    // The account is still empty here for USD and for about three in ten of the others. The rest
    // have the length their country prescribes: 21 characters for CH, 22 for DE and for GB, whose
    // account part starts with four letters.
    return inv;
}

// Faces of office printers and letterheads: sans, serif, condensed,
// typewriter and geometric.
const QStringList kFamilies{QStringLiteral("DejaVu Serif"),       QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans Condensed"),
                            QStringLiteral("DejaVu Serif Condensed"), QStringLiteral("Nimbus Sans"),   QStringLiteral("Nimbus Roman"),
                            QStringLiteral("Nimbus Mono PS"),     QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("URW Gothic"),
                            QStringLiteral("C059"),               QStringLiteral("P052")};

// Any currency other than the three named comes back as CHF. The layouts look at the length of the
// result: one character may stand before the amount, a three-letter code stands after it.
QString symbolOf(const QString &currency)
{
    return currency == QStringLiteral("EUR") ? QStringLiteral("€") : currency == QStringLiteral("GBP") ? QStringLiteral("£")
           : currency == QStringLiteral("USD") ? QStringLiteral("$") : QStringLiteral("CHF");
}

// A till receipt: a narrow roll, the shop's name and address, the day with
// the time of sale, items with their amounts in a right-hand column, the
// total, cash given and change, and the tax as a table row (rate, net, tax,
// gross) or as a line of what the total contains.
Page layReceipt(QRandomGenerator &r, Invoice &inv)
{
    Page page;
    page.family = pick(r, {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Nimbus Mono PS"), QStringLiteral("DejaVu Sans Condensed"),
                           QStringLiteral("Nimbus Sans Narrow")});
    // The bound is a floating-point number, so this draws a fraction: the size runs from 8 to just
    // below 10 points. A whole-number bound would give only whole sizes.
    page.size = 8 + r.bounded(2.0);
    // Always below 595, which is how writePdf recognises a roll and gives it its own sheet size
    // instead of A4.
    page.width = 210 + r.bounded(40.0);
    const double lead = page.size * (1.35 + r.bounded(0.3));
    const bool g = inv.german;
    const double left = 12, right = page.width - 12;
    // A receipt prints no account, so the one drawn earlier has to go; otherwise the truth file
    // would expect a number that is nowhere on the page.
    inv.iban.clear();
    // A whole percentage. Zero, for USD, also leaves out the tax lines further down.
    inv.rate = g ? (inv.currency == QStringLiteral("CHF") ? 8 : pick(r, {QStringLiteral("19"), QStringLiteral("7")}).toInt())
                 : (inv.currency == QStringLiteral("USD") ? 0 : 20);
    static const QStringList shopsDe{QStringLiteral("Drogerie am Markt"), QStringLiteral("Bäckerei Lüders"), QStringLiteral("Baumarkt Stein"),
                                     QStringLiteral("Tankstelle Nord"), QStringLiteral("Bürobedarf Falk")};
    static const QStringList shopsEn{QStringLiteral("Corner Stores"), QStringLiteral("Harbour Café"), QStringLiteral("Elm Hardware"),
                                     QStringLiteral("Quay Fuel"), QStringLiteral("Marsh Stationers")};
    // Replaces the company name drawn before, so that the vendor kept with the document is the one
    // printed here.
    inv.vendor = pick(r, g ? shopsDe : shopsEn);
    double y = 30;
    page.pieces.push_back({left, y, inv.vendor, false, true});
    y += lead;
    page.pieces.push_back({left, y, g ? QStringLiteral("Hauptstraße 12, 28195 Bremen") : QStringLiteral("2 Dock Road, Hull HU1 2AB")});
    y += lead * 1.5;
    // The hour runs from 7 to 18 and is not padded, the minute is: 7:05.
    const QString time = QStringLiteral("%1:%2").arg(7 + r.bounded(12)).arg(r.bounded(60), 2, 10, QLatin1Char('0'));
    // Only USD receipts put the month first, 03/14/2024 for 14 March; the other English ones print
    // 14/03/2024. The truth file holds the ISO form of the same date in either case.
    const QString day = inv.currency == QStringLiteral("USD") ? inv.date.toString(QStringLiteral("MM/dd/yyyy"))
                        : g ? inv.date.toString(QStringLiteral("dd.MM.yyyy")) : inv.date.toString(QStringLiteral("dd/MM/yyyy"));
    page.pieces.push_back({left, y, (r.bounded(2) ? (g ? QStringLiteral("Datum ") : QStringLiteral("Date ")) : QString()) + day + QLatin1Char(' ') + time});
    y += lead * 1.5;
    static const QStringList itemsDe{QStringLiteral("Zahncreme"), QStringLiteral("Duschgel"), QStringLiteral("Brötchen"), QStringLiteral("Schrauben"),
                                     QStringLiteral("Druckerpapier"), QStringLiteral("Kaffee"), QStringLiteral("Batterien")};
    static const QStringList itemsEn{QStringLiteral("Toothpaste"), QStringLiteral("Shower gel"), QStringLiteral("Bread rolls"), QStringLiteral("Screws"),
                                     QStringLiteral("Printer paper"), QStringLiteral("Coffee"), QStringLiteral("Batteries")};
    // Till prices include the tax; the net is what is left of the gross.
    qint64 gross = 0;
    // One to six items. The counter runs down because its value is not needed in the loop.
    for (int k = 1 + int(r.bounded(6)); k > 0; --k) {
        // Prices run from 0.49 to 40.48.
        const qint64 cents = 49 + qint64(r.bounded(4000));
        gross += cents;
        page.pieces.push_back({left, y, pick(r, g ? itemsDe : itemsEn)});
        page.pieces.push_back({right, y, money(cents, g, false), true});
        y += lead;
    }
    // Takes the tax out of a gross amount, rounded to the nearest cent in whole numbers: the added
    // half divisor does the rounding. For 10.00 at 19 % this is (19000 + 59) / 119 = 160, the
    // exact value being 159.66.
    inv.tax = inv.rate ? (gross * inv.rate + (100 + inv.rate) / 2) / (100 + inv.rate) : 0;
    // Taken as the remainder, not rounded on its own, so net and tax add up to the printed total:
    // 10.00 less 1.60 is 8.40.
    inv.net = gross - inv.tax;
    y += lead * 0.5;
    // The amounts on a receipt carry no symbol, so the code beside the total is the one place
    // where the page names its currency.
    const QString code = inv.currency;
    page.pieces.push_back({left, y, (g ? pick(r, {QStringLiteral("SUMME"), QStringLiteral("Summe"), QStringLiteral("GESAMT")})
                                       : pick(r, {QStringLiteral("TOTAL"), QStringLiteral("Total")})) + QLatin1Char(' ') + code, false, true});
    page.pieces.push_back({right, y, money(gross, g, false), true, true});
    y += lead;
    if (r.bounded(2)) {
        // The next full ten above the total, sometimes ten more: 23.45 is paid with 30.00 or
        // 40.00. An even 20.00 is paid with 30.00 at least, so the change is never zero. These are
        // further large amounts on the page that are not the total.
        const qint64 given = (gross / 1000 + 1) * 1000 + (r.bounded(2) ? 1000 : 0);
        page.pieces.push_back({left, y, g ? QStringLiteral("Bar") : QStringLiteral("Cash")});
        page.pieces.push_back({right, y, money(given, g, false), true});
        y += lead;
        page.pieces.push_back({left, y, g ? QStringLiteral("Rückgeld") : QStringLiteral("Change")});
        page.pieces.push_back({right, y, money(given - gross, g, false), true});
        y += lead;
    } else {
        // The card line repeats the total, so the same amount stands on the page twice under
        // different words.
        page.pieces.push_back({left, y, g ? QStringLiteral("Kartenzahlung") : QStringLiteral("Card payment")});
        page.pieces.push_back({right, y, money(gross, g, false), true});
        y += lead;
    }
    y += lead * 0.5;
    // Without a rate the receipt shows no tax at all, and its truth has a tax of 0.00 and a net
    // equal to the gross.
    if (inv.rate) {
        const QString word = g ? QStringLiteral("MwSt") : QStringLiteral("VAT");
        if (r.bounded(2)) {
            // The header is one piece of text with its columns set apart by spaces, while the
            // amounts below are separate right-aligned pieces 55 points apart.
            page.pieces.push_back({left, y, g ? QStringLiteral("MwSt%   Netto   Steuer   Brutto") : QStringLiteral("VAT%    Net     VAT      Gross")});
            y += lead;
            // A percent sign with no digit after it is not a place marker, so arg leaves the last
            // one alone: A 19 %.
            page.pieces.push_back({left, y, QStringLiteral("A %1 %").arg(inv.rate)});
            page.pieces.push_back({right - 110, y, money(inv.net, g, false), true});
            page.pieces.push_back({right - 55, y, money(inv.tax, g, false), true});
            page.pieces.push_back({right, y, money(gross, g, false), true});
        } else {
            page.pieces.push_back({left, y, (g ? QStringLiteral("enth. %1 %2 %") : QStringLiteral("incl. %1 %2%")).arg(word).arg(inv.rate)});
            page.pieces.push_back({right, y, money(inv.tax, g, false), true});
        }
        y += lead;
    }
    y += lead;
    page.pieces.push_back({left, y, g ? QStringLiteral("Vielen Dank für Ihren Einkauf!") : QStringLiteral("Thank you for shopping with us")});
    // Ends the roll 30 points below the last baseline, so its length follows from the number of
    // items.
    page.bottom = y + 30;
    return page;
}

// A statement of account: the open invoices of a customer with their days
// and amounts, and the balance to pay. It states no tax of its own.
Page layStatement(QRandomGenerator &r, Invoice &inv)
{
    // Uses the vendor, date and account from drawInvoice and sets the amounts itself. The
    // document's own number is not printed; the rows carry numbers of their own.
    Page page;
    page.family = pick(r, kFamilies);
    page.size = 8.5 + r.bounded(2.5);
    const double lead = page.size * (1.45 + r.bounded(0.3));
    const bool g = inv.german;
    const QString sym = symbolOf(inv.currency);
    // English pages print £12.00, German ones 12,00 €. The length test keeps a three-letter code
    // behind the amount in any language.
    const bool symbolFirst = !g && sym.size() == 1;
    // Drawn once for the page, so the amounts on it agree on whether thousands are separated.
    const bool thousands = r.bounded(2) == 0;
    auto amount = [&](qint64 cents) {
        const QString m = money(cents, g, thousands);
        return symbolFirst ? sym + m : m + QLatin1Char(' ') + sym;
    };
    const double left = 50 + r.bounded(20.0), right = 540 - r.bounded(20.0);
    double y = 55;
    page.pieces.push_back({left, y, inv.vendor, false, true});
    y += lead * 2;
    page.pieces.push_back({left, y, g ? QStringLiteral("Kontoauszug / Offene Posten") : QStringLiteral("Statement of account"), false, true});
    y += lead;
    page.pieces.push_back({left, y, (g ? QStringLiteral("Datum: ") : QStringLiteral("Statement date: ")) + dayText(r, inv.date, g, inv.currency != QStringLiteral("USD"))});
    y += lead * 2;
    page.pieces.push_back({left, y, g ? QStringLiteral("Rechnung") : QStringLiteral("Invoice")});
    page.pieces.push_back({left + 130, y, g ? QStringLiteral("vom") : QStringLiteral("dated")});
    page.pieces.push_back({right, y, g ? QStringLiteral("Offen") : QStringLiteral("Open"), true});
    y += lead;
    qint64 open = 0;
    // Two to five open invoices, each between 10.00 and 909.99.
    for (int k = 2 + int(r.bounded(4)); k > 0; --k) {
        const qint64 cents = 1000 + qint64(r.bounded(90000));
        open += cents;
        page.pieces.push_back({left, y, QStringLiteral("R-%1").arg(20000 + r.bounded(9999))});
        // Each listed day lies 10 to 89 days before the statement's own, so the date the truth
        // file expects is the latest on the page.
        page.pieces.push_back({left + 130, y, inv.date.addDays(-10 - int(r.bounded(80))).toString(g ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd/MM/yyyy"))});
        page.pieces.push_back({right, y, amount(cents), true});
        y += lead;
    }
    // The balance goes into net with a tax of zero, because the gross is written as net + tax:
    // this makes the expected gross equal the printed balance.
    inv.net = open;
    inv.tax = 0;
    inv.rate = 0;
    y += lead * 0.5;
    page.pieces.push_back({left, y, g ? pick(r, {QStringLiteral("Offener Saldo"), QStringLiteral("Zu zahlen")})
                                      : pick(r, {QStringLiteral("Balance due"), QStringLiteral("Amount due")}), false, true});
    page.pieces.push_back({right, y, amount(open), true, true});
    y += lead * 2;
    if (!inv.iban.isEmpty()) {
        page.pieces.push_back({left, y, (g ? QStringLiteral("Bitte überweisen Sie auf IBAN ") : QStringLiteral("Please pay to IBAN ")) + grouped(inv.iban)});
        y += lead;
    }
    // Only the scan uses this height. The statement keeps the default width, so its PDF is a full
    // A4 page.
    page.bottom = y + 40;
    return page;
}

// The page of an invoice in one of six layouts: labels and values in lines,
// a header grid with labels over values (ruled or not), the meta data in a
// right-hand column, a narrow block, an item table with quantities and unit
// prices, a letter with the place and day at the top.
Page layOut(QRandomGenerator &r, Invoice &inv)
{
    // The other two kinds have layouts of their own and return here. Whichever path is taken, the
    // amounts and the rate of inv are set on return.
    if (inv.kind == Kind::receipt)
        return layReceipt(r, inv);
    if (inv.kind == Kind::statement)
        return layStatement(r, inv);
    Page page;
    page.family = pick(r, kFamilies);
    page.size = 8.5 + r.bounded(3.0);
    const double lead = page.size * (1.45 + r.bounded(0.4));
    const bool g = inv.german;
    const bool thousands = r.bounded(2) == 0;
    const QString sym = symbolOf(inv.currency);
    const bool symbolFirst = !g && sym.size() == 1;
    auto amount = [&](qint64 cents) {
        const QString m = money(cents, g, thousands);
        return symbolFirst ? sym + m : m + QLatin1Char(' ') + sym;
    };
    // 0, 3 and 4 share the same header lines and differ further down: 3 puts the labels of the
    // sums at the left edge, 4 has the item table. 1 is the grid, 2 the right-hand column and 5
    // the letter.
    const int layout = int(r.bounded(6));
    double y = 50 + r.bounded(20.0);
    const double left = 45 + r.bounded(25.0), right = 540 - r.bounded(25.0);
    page.pieces.push_back({left, y, inv.vendor, false, true});
    y += lead;
    page.pieces.push_back({left, y, g ? pick(r, {QStringLiteral("Lindenallee 7, 50667 Köln"), QStringLiteral("Marktplatz 2, 79098 Freiburg")})
                                      : pick(r, {QStringLiteral("4 Mill Lane, Leeds LS1 5AB"), QStringLiteral("17 Quay Street, Cardiff CF10 1EA")})});
    y += lead * 2;
    const QString dateLabel = g ? pick(r, {QStringLiteral("Rechnungsdatum"), QStringLiteral("Datum"), QStringLiteral("Belegdatum")})
                                : pick(r, {QStringLiteral("Invoice date"), QStringLiteral("Date"), QStringLiteral("Date of issue")});
    const QString numberLabel = g ? pick(r, {QStringLiteral("Rechnungsnummer"), QStringLiteral("Rechnung Nr.")})
                                  : pick(r, {QStringLiteral("Invoice number"), QStringLiteral("Invoice No.")});
    // Dollar invoices avoid the numeric form: 05/03/2024 could be read either way, and the
    // expected date would then not follow from the page.
    const bool dayFirst = inv.currency != QStringLiteral("USD");
    const QString dateValue = dayText(r, inv.date, g, dayFirst);
    // A due or delivery date beside the issue date, as most invoices print.
    const QDate other = inv.date.addDays(r.bounded(2) ? 14 : -5);
    // The label follows from the day itself: 14 days later is a due date, 5 days earlier a
    // delivery date. So the issue date is the earlier of the two on some pages and the later on
    // others.
    const QString otherLabel = other > inv.date ? (g ? QStringLiteral("Fällig am") : QStringLiteral("Due date"))
                                                : (g ? QStringLiteral("Lieferdatum") : QStringLiteral("Delivery date"));
    // Draws its own style, so the two dates on one page may be written differently, such as 5
    // March 2024 beside March 19, 2024.
    const QString otherValue = dayText(r, other, g, dayFirst);
    if (layout == 5) {
        // The place and day at the right, the number in the subject line.
        page.pieces.push_back({right, y - lead, (g ? QStringLiteral("Köln, ") : QStringLiteral("Leeds, ")) + dateValue, true});
        // The date above carries no label in this layout; only the place in front of it marks it
        // as the day of writing.
        page.pieces.push_back({left, y, g ? QStringLiteral("An: Praxis Dr. Olsen, Ringstraße 3") : QStringLiteral("To: Harbour Dental, 2 Dock Road")});
        y += lead * 2;
        page.pieces.push_back({left, y, (g ? QStringLiteral("Rechnung Nr. ") : QStringLiteral("Invoice No. ")) + inv.number + QStringLiteral(" – ") +
                                            otherLabel + QLatin1Char(' ') + otherValue});
        y += lead;
    } else if (layout == 0 || layout == 3 || layout == 4) {
        // Values start at a fixed distance from the labels, so they line up in a column whatever
        // the length of the label.
        const double valueX = left + 110;
        for (const auto &[label, value] : {std::pair{numberLabel, inv.number}, std::pair{dateLabel, dateValue},
                                           std::pair{otherLabel, otherValue}}) {
            page.pieces.push_back({left, y, label + QLatin1Char(':')});
            page.pieces.push_back({valueX, y, value});
            y += lead;
        }
    } else if (layout == 1) {
        const double col = 120 + r.bounded(20.0);
        const bool ruled = r.bounded(2) == 0;
        // The text stands on its baseline, so the box has to start a font size and a little more
        // above the first row to enclose it.
        const double top = y - page.size - 3;
        const QStringList labels{numberLabel, dateLabel, otherLabel};
        const QStringList values{inv.number, dateValue, otherValue};
        // Label and value of one column share the same x and stand one line apart. A reader has to
        // pair them downwards, not along the row.
        for (int k = 0; k < 3; ++k) {
            page.pieces.push_back({left + 4 + col * k, y, labels.at(k)});
            page.pieces.push_back({left + 4 + col * k, y + lead, values.at(k)});
        }
        if (ruled) {
            // Far enough below the baseline of the second row to leave room for letters that reach
            // under it.
            const double bottom = y + lead + page.size * 0.6;
            if (r.bounded(2))
                page.fills.push_back({QRectF(left, top, col * 3, lead), 200 + int(r.bounded(40))});
            // Three columns need four upright lines, so k includes 3.
            for (int k = 0; k <= 3; ++k)
                page.rules.push_back(QLineF(left + col * k, top, left + col * k, bottom));
            page.rules.push_back(QLineF(left, top, left + col * 3, top));
            page.rules.push_back(QLineF(left, bottom, left + col * 3, bottom));
        }
        y += lead * 2.5;
    } else {
        // Goes back two lines, which puts the first entry of the right-hand column level with the
        // vendor's address.
        double my = y - lead * 2;
        const double labelX = 330;
        for (const auto &[label, value] : {std::pair{numberLabel, inv.number}, std::pair{dateLabel, dateValue},
                                           std::pair{otherLabel, otherValue}}) {
            page.pieces.push_back({labelX, my, label});
            page.pieces.push_back({right, my, value, true});
            my += lead;
        }
        page.pieces.push_back({left, y, g ? QStringLiteral("An: Praxis Dr. Olsen, Ringstraße 3") : QStringLiteral("To: Harbour Dental, 2 Dock Road")});
        // Continues below the longer of the two columns; going on from y alone would run the body
        // into the entries at the right.
        y = std::max(y, my) + lead;
    }
    y += lead;
    // The letter has already named the invoice in its subject line, so it gets no title.
    if (layout != 5)
        page.pieces.push_back({left, y, g ? pick(r, {QStringLiteral("Rechnung"), QStringLiteral("RECHNUNG")})
                                          : pick(r, {QStringLiteral("Invoice"), QStringLiteral("TAX INVOICE")}), false, true});
    y += lead * 1.5;
    static const QStringList goodsDe{QStringLiteral("Wartung Heizungsanlage"), QStringLiteral("Büromaterial"), QStringLiteral("Fahrtkosten"),
                                     QStringLiteral("Beratung nach Aufwand"), QStringLiteral("Softwarelizenz"), QStringLiteral("Ersatzteile")};
    static const QStringList goodsEn{QStringLiteral("Boiler service"), QStringLiteral("Office supplies"), QStringLiteral("Travel costs"),
                                     QStringLiteral("Consulting hours"), QStringLiteral("Software licence"), QStringLiteral("Spare parts")};
    // Kept in inv as well, because main passes the rate to the XML writers after the layout is
    // done.
    const int rate = inv.rate = g ? (inv.currency == QStringLiteral("CHF") ? 8 : pick(r, {QStringLiteral("19"), QStringLiteral("7")}).toInt())
                       : (inv.currency == QStringLiteral("USD") ? 0 : 20);
    const int count = 1 + int(r.bounded(4));
    if (layout == 4) {
        // Position, text, quantity, unit price and amount in columns under
        // a header row.
        const double qtyX = right - 190, unitX = right - 90;
        page.pieces.push_back({left, y, g ? QStringLiteral("Pos.") : QStringLiteral("Item"), false, true});
        page.pieces.push_back({left + 35, y, g ? QStringLiteral("Beschreibung") : QStringLiteral("Description"), false, true});
        page.pieces.push_back({qtyX, y, g ? QStringLiteral("Menge") : QStringLiteral("Qty"), true, true});
        page.pieces.push_back({unitX, y, g ? QStringLiteral("Einzelpreis") : QStringLiteral("Unit price"), true, true});
        page.pieces.push_back({right, y, g ? QStringLiteral("Betrag") : QStringLiteral("Amount"), true, true});
        // Half a font size under the baseline, so the line passes below the header's words and not
        // through them.
        page.rules.push_back(QLineF(left, y + page.size * 0.5, right, y + page.size * 0.5));
        y += lead * 1.2;
        for (int k = 0; k < count; ++k) {
            const int qty = 1 + int(r.bounded(12));
            const qint64 unit = 100 + qint64(r.bounded(30000));
            // Adds to the zero an Invoice starts with. Laying out the same Invoice twice would
            // count its items twice. The unit price is a 64-bit value, so the product is too.
            inv.net += qty * unit;
            page.pieces.push_back({left, y, QString::number(k + 1)});
            page.pieces.push_back({left + 35, y, pick(r, g ? goodsDe : goodsEn)});
            page.pieces.push_back({qtyX, y, QString::number(qty), true});
            // The unit price has no currency sign while the row's amount has one, so the two
            // right-hand columns differ in form.
            page.pieces.push_back({unitX, y, money(unit, g, thousands), true});
            page.pieces.push_back({right, y, amount(qty * unit), true});
            y += lead;
        }
        // y has already moved on to the next row, so the line is drawn half a line back, just
        // under the last item.
        page.rules.push_back(QLineF(left, y - lead * 0.5, right, y - lead * 0.5));
    } else {
        for (int k = 0; k < count; ++k) {
            // 5.00 to 2504.99, which is enough for the thousands separator to show in single
            // items.
            const qint64 cents = 500 + qint64(r.bounded(250000));
            inv.net += cents;
            page.pieces.push_back({left, y, pick(r, g ? goodsDe : goodsEn)});
            page.pieces.push_back({right, y, amount(cents), true});
            y += lead;
        }
    }
    // Rounded once, on the sum of the items, to the nearest cent: 10.05 at 19 % is (19095 + 50) /
    // 100 = 191 cents, the exact value being 190.95. A rate of zero gives zero, as 50 / 100 is cut
    // to 0.
    inv.tax = (inv.net * rate + 50) / 100;
    y += lead * 0.5;
    // In the narrow layout the words stand at the left edge, far from their amounts; in the others
    // they stand nearer to them.
    const double sumLabelX = layout == 3 ? left : 300;
    page.pieces.push_back({sumLabelX, y, g ? pick(r, {QStringLiteral("Nettobetrag"), QStringLiteral("Summe netto"), QStringLiteral("Zwischensumme netto")})
                                           : pick(r, {QStringLiteral("Subtotal"), QStringLiteral("Net total")})});
    page.pieces.push_back({right, y, amount(inv.net), true});
    y += lead;
    // Without tax the line is left out, and the net and the final amount on the page are the same.
    if (rate > 0) {
        page.pieces.push_back({sumLabelX, y, g ? QStringLiteral("%1 %2 %").arg(pick(r, {QStringLiteral("MwSt."), QStringLiteral("USt.")})).arg(rate)
                                               : QStringLiteral("VAT %1%").arg(rate)});
        page.pieces.push_back({right, y, amount(inv.tax), true});
        y += lead;
    }
    page.pieces.push_back({sumLabelX, y, g ? pick(r, {QStringLiteral("Gesamtbetrag"), QStringLiteral("Zu zahlen"), QStringLiteral("Endbetrag")})
                                           : pick(r, {QStringLiteral("Total"), QStringLiteral("Amount due"), QStringLiteral("Balance due")}),
                          false, true});
    page.pieces.push_back({right, y, amount(inv.net + inv.tax), true, true});
    y += lead * 2;
    // Printed in blocks of four or in one run, so both spellings occur; the truth file holds the
    // form without spaces.
    if (!inv.iban.isEmpty()) {
        page.pieces.push_back({left, y, (g ? QStringLiteral("Bankverbindung: IBAN ") : QStringLiteral("Please pay to IBAN ")) +
                                            (r.bounded(2) ? grouped(inv.iban) : inv.iban)});
        y += lead;
    }
    page.pieces.push_back({left, y, g ? QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.") : QStringLiteral("Payment within 30 days.")});
    page.bottom = y + 40;
    return page;
}

// Works in the page's points and leaves the scale to the caller: writePdf sets 72 dots per inch,
// writeScan scales the painter. The ink of the text is the caller's pen too.
void draw(QPainter &p, const Page &page)
{
    // Painted first, so the shading lies behind the words and lines; painted later it would cover
    // them.
    for (const auto &[rect, grey] : page.fills)
        p.fillRect(rect, QColor(grey, grey, grey));
    QFont font(page.family);
    font.setPixelSize(int(page.size + 0.5));
    QFont bold = font;
    bold.setBold(true);
    for (const Piece &piece : page.pieces) {
        p.setFont(piece.bold ? bold : font);
        // Measured with the font just set on the painter, because a bold piece is wider than a
        // plain one and would otherwise end beyond its x.
        const double x = piece.right ? piece.x - QFontMetricsF(p.font()).horizontalAdvance(piece.text) : piece.x;
        p.drawText(QPointF(x, piece.y), piece.text);
    }
    // Set only after the text. Set earlier it would replace the ink colour writeScan has chosen,
    // and its words would come out pure black.
    p.setPen(QPen(Qt::black, 0.8));
    for (const QLineF &line : page.rules)
        p.drawLine(line);
}

bool writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only if the file opened and took the full number of bytes; write returns -1 on an
    // error, which fails the comparison too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool writePdf(const Page &page, QIODevice *device)
{
    QPdfWriter writer(device);
    // Only a till roll is narrower than 595 points, and it gets a sheet of its own size. Pages of
    // the default width become A4 whatever their bottom is.
    writer.setPageSize(page.width < 595 ? QPageSize(QSizeF(page.width, page.bottom), QPageSize::Point) : QPageSize(QPageSize::A4));
    // Without margins the painter's origin is the corner of the sheet, where the page's
    // coordinates start.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one unit of the painter is one point, so draw needs no scaling here.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Office"));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    draw(p, page);
    // Ending the painter completes the document while the writer and its device still exist, and
    // the result tells whether that worked.
    return p.end();
}

bool writePdf(const Page &page, const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && writePdf(page, &f);
}

// How a scanner stores a page: a JPEG of a grey or colour page, or a
// bilevel page (the black and white of a fax-mode or document scanner,
// thresholded and packed one bit a pixel).
enum class ScanForm { grey, colour, bilevel };

// A one-page PDF holding the image alone, the page as large as the image at
// its resolution, as scanners and their drivers write them.
QByteArray imagePdf(const QImage &scan, double dpi, ScanForm form, int quality)
{
    QByteArray data, dictionary;
    if (form == ScanForm::bilevel) {
        const QImage grey = scan.convertToFormat(QImage::Format_Grayscale8);
        // Each row of a one-bit image in a PDF starts on a whole byte, so the width is rounded up:
        // 661 pixels take 83 bytes.
        const int rowBytes = (grey.width() + 7) / 8;
        // Starts with all bits clear, which is black; the loop only sets the white ones.
        QByteArray bits(qsizetype(rowBytes) * grey.height(), '\0');
        for (int y = 0; y < grey.height(); ++y) {
            const uchar *line = grey.constScanLine(y);
            // The target row is found by its own length, since QImage pads its rows differently.
            // Within a byte the leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
            uchar *out = reinterpret_cast<uchar *>(bits.data()) + qsizetype(y) * rowBytes;
            for (int x = 0; x < grey.width(); ++x)
                if (line[x] >= 150) // white is 1 in a DeviceGray bitmap
                    out[x / 8] |= uchar(0x80 >> (x % 8));
        }
        data = qCompress(bits, 9).mid(4); // zlib's stream without Qt's length
        dictionary = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode";
    } else {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        scan.save(&buffer, "JPEG", quality);
        // The named colour space has to agree with the channels in the JPEG data, because a PDF
        // reader takes the number of components from it.
        dictionary = QByteArray("/ColorSpace ") + (scan.isGrayscale() ? "/DeviceGray" : "/DeviceRGB") +
                     " /BitsPerComponent 8 /Filter /DCTDecode";
    }
    // Turns pixels back into points, so the page has the size of the scanned sheet: 1652 pixels at
    // 200 dpi make 594.72 points.
    const QByteArray w = QByteArray::number(scan.width() * 72.0 / dpi, 'f', 2), h = QByteArray::number(scan.height() * 72.0 / dpi, 'f', 2);
    // An image is drawn into a square of one unit; the matrix stretches that square over the whole
    // page.
    const QByteArray content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    // The comment with bytes above 127 tells programs that move the file to treat it as binary.
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;
    // Numbers the objects in the order of the calls, starting at 1, and notes where each begins.
    // The references in the bodies below are written out as fixed numbers, so the five calls have
    // to stay in this order.
    const auto object = [&](const QByteArray &body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(scan.width()) + " /Height " + QByteArray::number(scan.height()) + " " +
           dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
    // Taken before the table is added, because the file's end has to name the place where the
    // table starts.
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, counting the space before the line break, since readers
    // find entries by calculation. The first line of the table, for object 0, is why the count is
    // one more than the number of objects.
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Scans the page as a user's scanner would: at 200 to 300 dpi, askew, with
// grain and dust, stored as an image PDF (grey, colour or bilevel) or, now
// and then, as a JPEG picture. Returns the file's name, empty on failure.
QString writeScan(const Page &page, const QDir &folder, const QString &stem, QRandomGenerator &r)
{
    const double dpi = pick(r, {QStringLiteral("200"), QStringLiteral("240"), QStringLiteral("300"), QStringLiteral("300")}).toDouble();
    const double scale = dpi / 72.0;
    // Out of ten scans about four are grey, three colour and three bilevel.
    const int kind = int(r.bounded(10));
    const ScanForm form = kind < 4 ? ScanForm::grey : kind < 7 ? ScanForm::colour : ScanForm::bilevel;
    // One in five of the grey and colour scans is stored as a plain picture. For a bilevel scan
    // the second test is skipped, and with it a draw from the generator.
    const bool picture = form != ScanForm::bilevel && r.bounded(5) == 0;
    // The scan ends where the page's content ends, or at the height of A4 if that is less, so a
    // short page gives a short image and not an empty lower half.
    QImage scan(int(page.width * scale), int(std::min(842.0, page.bottom) * scale),
                form == ScanForm::colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    // Recycled and tinted paper, ink a little off black.
    const int paper = 240 + int(r.bounded(16));
    scan.fill(form == ScanForm::colour ? QColor(paper, paper - int(r.bounded(10)), paper - 5 - int(r.bounded(20))) : QColor(paper, paper, paper));
    {
        // The inner block ends this painter before the loops below write to the pixels directly.
        QPainter p(&scan);
        p.setRenderHint(QPainter::Antialiasing);
        // About half of the colour scans have dark blue ink, the others near black.
        p.setPen(form == ScanForm::colour && r.bounded(2) ? QColor(20, 30, 80 + int(r.bounded(40))) : QColor(20, 20, 20));
        // The step set last acts first: points are scaled to pixels, the middle of the image is
        // moved to the origin, the page is turned by up to 1.5 degrees either way and moved back.
        // Without the two shifts it would turn about its corner.
        p.translate(scan.width() / 2.0, scan.height() / 2.0);
        p.rotate(r.bounded(3.0) - 1.5);
        p.translate(-scan.width() / 2.0, -scan.height() / 2.0);
        p.scale(scale, scale);
        draw(p, page);
    }
    // The strength of the grain, 8 to 27 grey levels, is drawn once and holds for the whole scan.
    const int noise = 8 + int(r.bounded(20));
    for (int y = 0; y < scan.height(); ++y) {
        if (form == ScanForm::colour) {
            QRgb *line = reinterpret_cast<QRgb *>(scan.scanLine(y));
            for (int x = 0; x < scan.width(); ++x) {
                // Grain that darkens on the whole: at a strength of 10 the change runs from -15 to
                // 5. One value serves the three channels of a pixel, so brightness varies and the
                // tint stays much the same.
                const int d = int(r.bounded(2 * noise + 1)) - noise - noise / 2;
                line[x] = qRgb(std::clamp(qRed(line[x]) + d, 0, 255), std::clamp(qGreen(line[x]) + d, 0, 255), std::clamp(qBlue(line[x]) + d, 0, 255));
            }
        } else {
            uchar *line = scan.scanLine(y);
            for (int x = 0; x < scan.width(); ++x)
                line[x] = uchar(std::clamp(int(line[x]) - noise / 2 + int(r.bounded(2 * noise + 1)) - noise, 0, 255));
        }
    }
    QPainter dust(&scan);
    dust.setPen(Qt::NoPen);
    dust.setBrush(QColor(70, 70, 70));
    // Up to 29 specks with radii of 1 to 3 pixels. They come after the grain, so they are an even
    // grey.
    for (int k = int(r.bounded(30)); k > 0; --k)
        dust.drawEllipse(QPointF(r.bounded(scan.width()), r.bounded(scan.height())), 1 + r.bounded(2.0), 1 + r.bounded(2.0));
    // The painter has to let go of the image before it is read and saved.
    dust.end();
    // An image stores dots per metre as a whole number, hence the rounding: 240 dpi is 9448.8 and
    // becomes 9449. A JPEG picture has no page size of its own, so this is how it carries its
    // resolution; imagePdf is given the dpi instead.
    scan.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    scan.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    const int quality = 50 + int(r.bounded(35));
    if (picture) {
        const QString name = stem + QStringLiteral("-scan.jpg");
        return scan.save(folder.filePath(name), "JPEG", quality) ? name : QString();
    }
    // Only the ending differs from the picture's name, so main has to take the returned name into
    // the truth file and cannot build it itself.
    const QString name = stem + QStringLiteral("-scan.pdf");
    return writeText(folder.filePath(name), imagePdf(scan, dpi, form, quality)) ? name : QString();
}

// The payment means naming the account, when the invoice names one.
QString accountOf(const Invoice &inv, const QString &pattern) { return inv.iban.isEmpty() ? QString() : pattern.arg(inv.iban); }

// Describes the invoice as a single line item priced at the whole net, so the line, the tax base
// and the totals agree however many items the page prints. The amounts come from inv, which layOut
// must have filled.
QString ciiXml(const Invoice &inv, int rate)
{
    // Empty when the invoice has no account. The whole payment element then disappears, not just
    // its content.
    const QString account = accountOf(inv, QStringLiteral("<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>"
                                                          "<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>%1</ram:IBANID>"
                                                          "</ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>"));
    // The first arg call fills markers 1 to 9 in one pass, each wherever it occurs; marker 10, the
    // gross, is left for the second call. Values have to stay in the order of their numbers. The
    // tax category depends only on whether the rate is zero.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
               "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" "
               "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n"
               "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017</ram:ID>"
               "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>\n"
               "<rsm:ExchangedDocument><ram:ID>%1</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
               "<udt:DateTimeString format=\"102\">%2</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>\n"
               "<rsm:SupplyChainTradeTransaction>\n"
               "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>1</ram:LineID>"
               "</ram:AssociatedDocumentLineDocument><ram:SpecifiedTradeProduct><ram:Name>Leistung</ram:Name></ram:SpecifiedTradeProduct>"
               "<ram:SpecifiedLineTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>%3</ram:ChargeAmount>"
               "</ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement><ram:SpecifiedLineTradeDelivery>"
               "<ram:BilledQuantity unitCode=\"C62\">1</ram:BilledQuantity></ram:SpecifiedLineTradeDelivery>"
               "<ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>%8</ram:CategoryCode>"
               "<ram:RateApplicablePercent>%4</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
               "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>%3</ram:LineTotalAmount>"
               "</ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement></ram:IncludedSupplyChainTradeLineItem>\n"
               "<ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:Name>%5</ram:Name></ram:SellerTradeParty>"
               "<ram:BuyerTradeParty><ram:Name>Praxis Dr. Olsen</ram:Name></ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement>\n"
               "<ram:ApplicableHeaderTradeDelivery/>\n"
               "<ram:ApplicableHeaderTradeSettlement><ram:InvoiceCurrencyCode>%6</ram:InvoiceCurrencyCode>%7"
               "<ram:ApplicableTradeTax><ram:CalculatedAmount>%9</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode>"
               "<ram:BasisAmount>%3</ram:BasisAmount><ram:CategoryCode>%8</ram:CategoryCode>"
               "<ram:RateApplicablePercent>%4</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
               "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>%3</ram:LineTotalAmount>"
               "<ram:TaxBasisTotalAmount>%3</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID=\"%6\">%9</ram:TaxTotalAmount>"
               "<ram:GrandTotalAmount>%10</ram:GrandTotalAmount><ram:DuePayableAmount>%10</ram:DuePayableAmount>"
               "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>\n"
               "</rsm:SupplyChainTradeTransaction>\n</rsm:CrossIndustryInvoice>\n")
        .arg(inv.number, inv.date.toString(QStringLiteral("yyyyMMdd")), decimal(inv.net), QString::number(rate) + QStringLiteral(".00"),
             inv.vendor.toHtmlEscaped(), inv.currency, account, rate ? QStringLiteral("S") : QStringLiteral("Z"), decimal(inv.tax))
        .arg(decimal(inv.net + inv.tax));
}

// Carries the same values as ciiXml in the other syntax: again one line item worth the net, but
// with the date in ISO form and the rate without decimals.
QString ublXml(const Invoice &inv, int rate)
{
    const QString account = accountOf(inv, QStringLiteral("<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>"
                                                          "<cac:PayeeFinancialAccount><cbc:ID>%1</cbc:ID></cac:PayeeFinancialAccount>"
                                                          "</cac:PaymentMeans>\n"));
    // The namespaces OASIS gives the UBL documents, byte for byte.
    const QString ubl = QStringLiteral("urn:oasis:names:spec") + QStringLiteral("ification:ubl:schema:xsd:");
    // Filled on its own because its marker 1 is the namespace prefix, while marker 1 of the body
    // is the invoice number.
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<ubl:Invoice xmlns:ubl=\"%1Invoice-2\" xmlns:cac=\"%1CommonAggregateComponents-2\" "
                                        "xmlns:cbc=\"%1CommonBasicComponents-2\">\n")
                             .arg(ubl);
    // The arg calls bind to the body alone, before the two parts are joined, so they do not reach
    // into the head. As in ciiXml, the gross waits for the second call.
    return head + QStringLiteral(
               "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</cbc:CustomizationID>\n"
               "<cbc:ID>%1</cbc:ID><cbc:IssueDate>%2</cbc:IssueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>\n"
               "<cbc:DocumentCurrencyCode>%3</cbc:DocumentCurrencyCode>\n"
               "<cac:AccountingSupplierParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>%4</cbc:RegistrationName>"
               "</cac:PartyLegalEntity></cac:Party></cac:AccountingSupplierParty>\n"
               "<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>Praxis Dr. Olsen</cbc:RegistrationName>"
               "</cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>\n%5"
               "<cac:TaxTotal><cbc:TaxAmount currencyID=\"%3\">%6</cbc:TaxAmount><cac:TaxSubtotal>"
               "<cbc:TaxableAmount currencyID=\"%3\">%7</cbc:TaxableAmount><cbc:TaxAmount currencyID=\"%3\">%6</cbc:TaxAmount>"
               "<cac:TaxCategory><cbc:ID>%8</cbc:ID><cbc:Percent>%9</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
               "</cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>\n"
               "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"%3\">%7</cbc:LineExtensionAmount>"
               "<cbc:TaxExclusiveAmount currencyID=\"%3\">%7</cbc:TaxExclusiveAmount>"
               "<cbc:TaxInclusiveAmount currencyID=\"%3\">%10</cbc:TaxInclusiveAmount>"
               "<cbc:PayableAmount currencyID=\"%3\">%10</cbc:PayableAmount></cac:LegalMonetaryTotal>\n"
               "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity unitCode=\"C62\">1</cbc:InvoicedQuantity>"
               "<cbc:LineExtensionAmount currencyID=\"%3\">%7</cbc:LineExtensionAmount><cac:Item><cbc:Name>Leistung</cbc:Name>"
               "<cac:ClassifiedTaxCategory><cbc:ID>%8</cbc:ID><cbc:Percent>%9</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
               "</cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount currencyID=\"%3\">%7</cbc:PriceAmount></cac:Price>"
               "</cac:InvoiceLine>\n</ubl:Invoice>\n")
        .arg(inv.number, inv.date.toString(Qt::ISODate), inv.currency, inv.vendor.toHtmlEscaped(), account, decimal(inv.tax), decimal(inv.net),
             rate ? QStringLiteral("S") : QStringLiteral("Z"), QString::number(rate))
        .arg(decimal(inv.net + inv.tax));
}


// The invoice's page as a PDF/A-3 that carries its CII data, as Factur-X
// and ZUGFeRD 2 writers make it: the page the office program printed, then
// an update that attaches the XML under the name its version gives it (in
// the name tree and as the document's associated file) and declares the
// archive part and the invoice in the document's XMP metadata.
QByteArray eInvoicePdf(const Page &page, const QByteArray &xml, const QString &attachment)
{
    // The printed bytes stay as they are and the update is added behind them, so the offsets in
    // the printer's own table remain right. An empty result means that printing failed or an
    // expected part was not found.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        if (!buffer.open(QIODevice::WriteOnly) || !writePdf(page, &buffer))
            return {};
    }
    // The catalogue may span several lines, so the dot has to match line breaks. The match is the
    // shortest one that ends with the close of the object, which keeps it from running into the
    // next.
    const QRegularExpression catalogRe(QStringLiteral("(\\d+) 0 obj\\s*<<(\\s*/Type\\s*/Catalog.*?)>>\\s*endobj"),
                                       QRegularExpression::DotMatchesEverythingOption);
    // Latin-1 maps each byte to one character, so the binary parts do no harm and captured text
    // turns back into the same bytes.
    const QString head = QString::fromLatin1(pdf);
    const QRegularExpressionMatch catalog = catalogRe.match(head);
    // Searched from the last trailer on, since the same characters could occur earlier in the
    // file.
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(head, head.lastIndexOf(QStringLiteral("trailer")));
    const QRegularExpressionMatch start = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(head, head.lastIndexOf(QStringLiteral("startxref")));
    const QRegularExpressionMatch info = QRegularExpression(QStringLiteral("/Info (\\d+ 0 R)")).match(head, head.lastIndexOf(QStringLiteral("trailer")));
    // The document information is optional and is only passed on if present. The other three are
    // needed to link the update to the file.
    if (!catalog.hasMatch() || !size.hasMatch() || !start.hasMatch())
        return {};
    QByteArray entries = catalog.captured(2).toLatin1();
    // The metadata of the update takes the place of the printer's.
    entries = QString::fromLatin1(entries).remove(QRegularExpression(QStringLiteral("/Metadata\\s+\\d+\\s+0\\s+R"))).toLatin1();
    // The stated size is one more than the highest object number, so it is the first free one:
    // with a size of 20 the new objects are 20, 21 and 22, and the new size is 23.
    const int first = size.captured(1).toInt();
    const QByteArray n = attachment.toLatin1();
    const QByteArray level = n == "factur-x.xml" ? "EN 16931" : "COMFORT";
    const QByteArray xmp =
        "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>3</pdfaid:part>"
        "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n"
        "<rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">"
        "<fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>" + n + "</fx:DocumentFileName>"
        "<fx:Version>1.0</fx:Version><fx:ConformanceLevel>" + level + "</fx:ConformanceLevel></rdf:Description>\n"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    // Numbers are kept with the offsets because they do not run on without a gap: the catalogue
    // keeps its old number, far from the three new ones.
    std::vector<std::pair<int, qsizetype>> offsets;
    const auto object = [&](int number, const QByteArray &body) {
        offsets.push_back({number, pdf.size()});
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int file = first, spec = first + 1, metadata = first + 2, root = catalog.captured(1).toInt();
    // Sets the first new object apart from the end mark of the printed file.
    pdf += "\n";
    // Both sizes are the byte count of the encoded XML. The #2F is the way a PDF name spells a
    // slash.
    object(file, "<< /Type /EmbeddedFile /Subtype /text#2Fxml /Params << /Size " + QByteArray::number(xml.size()) + " >> /Length " +
                     QByteArray::number(xml.size()) + " >>\nstream\n" + xml + "\nendstream");
    // The name is given here, in the catalogue's name tree and in the metadata, and the three have
    // to agree for a reader to find the data.
    object(spec, "<< /Type /Filespec /F (" + n + ") /UF (" + n + ") /Desc (Invoice data) /AFRelationship /Alternative /EF << /F " +
                     QByteArray::number(file) + " 0 R /UF " + QByteArray::number(file) + " 0 R >> >>");
    object(metadata, "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream");
    // Written under its old number, it takes the place of the earlier catalogue for a reader that
    // starts at the end. The old entries are copied along, or the document would lose its pages.
    object(root, "<<" + entries + " /Metadata " + QByteArray::number(metadata) + " 0 R /Names << /EmbeddedFiles << /Names [(" + n + ") " +
                     QByteArray::number(spec) + " 0 R] >> >> /AF [" + QByteArray::number(spec) + " 0 R] >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n";
    // Each object gets a section of its own with a count of 1, which allows the numbers to come in
    // any order.
    for (const auto &[number, offset] : offsets)
        pdf += QByteArray::number(number) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The link to the previous table lets a reader find the objects the update does not repeat,
    // such as the pages and fonts.
    pdf += "trailer\n<< /Size " + QByteArray::number(first + 3) + " /Root " + QByteArray::number(root) + " 0 R" +
           (info.hasMatch() ? " /Info " + info.captured(1).toLatin1() : QByteArray()) + " /Prev " + start.captured(1).toLatin1() +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// An empty text becomes a JSON null, so the truth file says that the page names no account instead
// of expecting an empty one.
QJsonValue orNull(const QString &s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); }

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object exists, because that is when Qt picks its
    // platform. With it the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and painting need the application object, so it comes before any page is drawn.
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <count> <seed>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // At least one document; a count that is not a number reads as 0 and becomes 1.
    const int count = std::max(1, std::atoi(argv[2]));
    // One generator feeds all documents in turn, so a document depends on the seed and on all
    // draws before it.
    QRandomGenerator r(quint32(std::strtoul(argv[3], nullptr, 10)));
    // mkpath creates the folders in between, so the second path makes the einvoice folder as well.
    if (!root.mkpath(QStringLiteral("invoices")) || !root.mkpath(QStringLiteral("einvoice/zugferd-1.0")))
        return 1;
    QJsonArray printed, einvoices;
    const QDir invoices(root.filePath(QStringLiteral("invoices")));
    for (int k = 1; k <= count; ++k) {
        Invoice inv = drawInvoice(r);
        // About seven invoices, two receipts and one statement in ten.
        const int kind = int(r.bounded(10));
        inv.kind = kind < 7 ? Kind::invoice : kind < 9 ? Kind::receipt : Kind::statement;
        // Has to come before the truth is put together: it sets the amounts and changes the vendor
        // and account of a receipt.
        const Page page = layOut(r, inv);
        // Padded to three digits, held-001, so names sort in order up to 999; larger numbers
        // simply grow longer.
        const QString stem = QStringLiteral("held-%1").arg(k, 3, 10, QLatin1Char('0'));
        const QJsonObject truth{{QStringLiteral("currency"), inv.currency},
                                {QStringLiteral("gross"), decimal(inv.net + inv.tax)},
                                {QStringLiteral("net"), decimal(inv.net)},
                                {QStringLiteral("tax"), decimal(inv.tax)},
                                {QStringLiteral("date"), inv.date.toString(Qt::ISODate)},
                                {QStringLiteral("iban"), orNull(inv.iban)},
                                {QStringLiteral("kind"), inv.kind == Kind::invoice   ? QStringLiteral("invoice")
                                                         : inv.kind == Kind::receipt ? QStringLiteral("receipt")
                                                                                     : QStringLiteral("statement")}};
        // The printed words, for measuring recognition's character error
        // on the scans (the recognition benchmark reads them).
        QStringList words;
        for (const Piece &piece : page.pieces)
            words << piece.text;
        const QString printedText = words.join(QLatin1Char('\n'));
        const QString scanName = writeScan(page, invoices, stem, r);
        if (scanName.isEmpty() || !writePdf(page, invoices.filePath(stem + QStringLiteral(".pdf"))))
            return 1;
        // Two copies of the same expected values, one for the text PDF and one for the scan. Only
        // the scan's entry gets the printed words.
        QJsonObject text = truth, scan = truth;
        text.insert(QStringLiteral("file"), stem + QStringLiteral(".pdf"));
        text.insert(QStringLiteral("scanned"), false);
        scan.insert(QStringLiteral("file"), scanName);
        scan.insert(QStringLiteral("scanned"), true);
        scan.insert(QStringLiteral("text"), printedText);
        printed << text << scan;
        // Receipts and statements have no e-invoice; going on here also skips the draws below.
        if (inv.kind != Kind::invoice)
            continue;
        // Most e-invoices arrive as PDFs carrying their data; XRechnung and
        // UBL ones as bare XML.
        const int rate = inv.rate;
        // Two in three become a PDF with attached data. The remaining third is split about evenly
        // between bare CII and bare UBL.
        const int form = int(r.bounded(3));
        const bool ubl = form == 2 && r.bounded(2) == 0;
        const QString fileName = stem + (form < 2 ? QStringLiteral("-einvoice.pdf") : ubl ? QStringLiteral(".ubl.xml") : QStringLiteral(".cii.xml"));
        const QByteArray xml = (ubl ? ublXml(inv, rate) : ciiXml(inv, rate)).toUtf8();
        // About three in four attachments carry the first of the two names. Bare XML takes the
        // other branch and draws nothing here.
        const QByteArray bytes =
            form < 2 ? eInvoicePdf(page, xml, r.bounded(4) ? QStringLiteral("factur-x.xml") : QStringLiteral("zugferd-invoice.xml")) : xml;
        // Covers a failed eInvoicePdf as well, which shows as an empty array, so no empty file is
        // written and listed as an invoice.
        if (bytes.isEmpty() || !writeText(root.filePath(QStringLiteral("einvoice/") + fileName), bytes))
            return 1;
        einvoices << QJsonObject{{QStringLiteral("file"), fileName},
                                 {QStringLiteral("grand_total"), decimal(inv.net + inv.tax)},
                                 {QStringLiteral("tax_basis_total"), decimal(inv.net)},
                                 {QStringLiteral("tax_total"), decimal(inv.tax)},
                                 {QStringLiteral("issue_date"), inv.date.toString(Qt::ISODate)},
                                 {QStringLiteral("currency"), inv.currency},
                                 {QStringLiteral("iban"), orNull(inv.iban)}};
    }
    // The truth files come last, so a run that fails on the way returns 1 without having written
    // them. The third is an empty list, as no document is put into that folder.
    if (!writeText(root.filePath(QStringLiteral("invoices/truth.json")), QJsonDocument(printed).toJson()) ||
        !writeText(root.filePath(QStringLiteral("einvoice/truth.json")), QJsonDocument(einvoices).toJson()) ||
        !writeText(root.filePath(QStringLiteral("einvoice/zugferd-1.0/truth.json")), "[]\n"))
        return 1;
    // The two numbers differ by the receipts and statements drawn, each of which counts as a
    // document only.
    std::printf("%d documents and %lld e-invoices written to %s\n", count, static_cast<long long>(einvoices.size()),
                qPrintable(root.absolutePath()));
    return 0;
}
