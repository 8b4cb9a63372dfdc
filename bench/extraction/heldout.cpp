// Writes invoices that no test or fixture has seen, to measure how well the
// program reads documents it was not tuned on: each one drawn from a seed
// with its own layout, labels, date style, font, amounts and account, as a
// text PDF (fonts embedded), as a 300 dpi scan of the same page (askew,
// grain, dust, JPEG) and as a CII or UBL e-invoice. The folder it writes is
// laid out as the sample corpus is (invoices/truth.json, einvoice/truth.json),
// so the corpus test of the started program measures it:
//
//   extraction_heldout <folder> <count> <seed>
//
// scripts/extraction-eval.sh runs the whole measurement.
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

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// One piece of text on the page, in points from the top left; right-aligned
// pieces end at x.
struct Piece
{
    double x = 0, y = 0;
    QString text;
    bool right = false;
    bool bold = false;
};

struct Page
{
    QString family;
    double size = 9;
    std::vector<Piece> pieces;
    std::vector<QLineF> rules;
    std::vector<std::pair<QRectF, int>> fills; // shaded boxes and their grey
    double bottom = 0;
};

struct Invoice
{
    bool german = true;
    QString currency;
    QDate date;
    qint64 net = 0, tax = 0; // cents
    int rate = 0;            // percent
    QString iban;            // empty when the page names none
    QString number;
    QString vendor;
};

QString pick(QRandomGenerator &r, const QStringList &from) { return from.at(int(r.bounded(int(from.size())))); }

// An account number with its check digits (ISO 7064 mod 97-10 over the
// account, the country and "00").
QString ibanOf(const QString &country, const QString &bban)
{
    int rest = 0;
    for (const QChar c : bban + country + QStringLiteral("00")) {
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - u'A' + 10;
        rest = v >= 10 ? (rest * 100 + v) % 97 : (rest * 10 + v) % 97;
    }
    return country + QStringLiteral("%1").arg(98 - rest, 2, 10, QLatin1Char('0')) + bban;
}

QString digits(QRandomGenerator &r, int length)
{
    QString out;
    for (int k = 0; k < length; ++k)
        out += QChar(u'0' + int(r.bounded(10)));
    return out;
}

QString grouped(const QString &iban)
{
    QString out;
    for (qsizetype k = 0; k < iban.size(); k += 4)
        out += (k ? QStringLiteral(" ") : QString()) + iban.mid(k, 4);
    return out;
}

QString money(qint64 cents, bool german, bool thousands)
{
    const qint64 whole = cents / 100;
    QString digits = QString::number(whole);
    if (thousands)
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, german ? QLatin1Char('.') : QLatin1Char(','));
    return digits + (german ? QLatin1Char(',') : QLatin1Char('.')) + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString decimal(qint64 cents) { return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

// A numeric day of the form dd/mm/yyyy only on British invoices: an American
// one would put the month first, which the page alone cannot tell.
QString dayText(QRandomGenerator &r, const QDate &d, bool german, bool numericDayFirst = true)
{
    static const QStringList de{QStringLiteral("Januar"), QStringLiteral("Februar"), QStringLiteral("März"), QStringLiteral("April"),
                                QStringLiteral("Mai"),    QStringLiteral("Juni"),    QStringLiteral("Juli"), QStringLiteral("August"),
                                QStringLiteral("September"), QStringLiteral("Oktober"), QStringLiteral("November"),
                                QStringLiteral("Dezember")};
    static const QStringList en{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                                QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                                QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                                QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    const int style = int(r.bounded(german || numericDayFirst ? 3 : 2));
    if (german)
        return style == 0 ? d.toString(QStringLiteral("dd.MM.yyyy"))
               : style == 1 ? QStringLiteral("%1. %2 %3").arg(d.day()).arg(de.at(d.month() - 1)).arg(d.year())
                            : d.toString(QStringLiteral("d.M.yyyy"));
    return style == 0 ? QStringLiteral("%1 %2 %3").arg(d.day()).arg(en.at(d.month() - 1)).arg(d.year())
           : style == 1 ? QStringLiteral("%1 %2, %3").arg(en.at(d.month() - 1)).arg(d.day()).arg(d.year())
                        : d.toString(QStringLiteral("dd/MM/yyyy"));
}

Invoice drawInvoice(QRandomGenerator &r)
{
    Invoice inv;
    inv.german = r.bounded(2) == 0;
    inv.currency = inv.german ? pick(r, {QStringLiteral("EUR"), QStringLiteral("EUR"), QStringLiteral("CHF")})
                              : pick(r, {QStringLiteral("GBP"), QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("EUR")});
    inv.date = QDate(2022, 1, 1).addDays(int(r.bounded(1400)));
    static const QStringList first{QStringLiteral("Hafer"), QStringLiteral("Lind"), QStringLiteral("Quell"), QStringLiteral("Brook"),
                                   QStringLiteral("Elm"),   QStringLiteral("Stein"), QStringLiteral("Marsh"), QStringLiteral("Falk")};
    static const QStringList second{QStringLiteral("hof"), QStringLiteral("berg"), QStringLiteral("field"), QStringLiteral("wood"),
                                    QStringLiteral("mann"), QStringLiteral("ton")};
    inv.vendor = pick(r, first) + pick(r, second) +
                 (inv.german ? pick(r, {QStringLiteral(" GmbH"), QStringLiteral(" KG"), QStringLiteral(" & Söhne")})
                             : pick(r, {QStringLiteral(" Ltd"), QStringLiteral(" LLC"), QStringLiteral(" & Co")}));
    inv.number = QStringLiteral("%1-%2").arg(pick(r, {QStringLiteral("R"), QStringLiteral("INV"), QStringLiteral("RE")}))
                     .arg(10000 + r.bounded(89999));
    // American invoices are paid by other means.
    if (r.bounded(10) < 7 && inv.currency != QStringLiteral("USD"))
        inv.iban = inv.currency == QStringLiteral("CHF")   ? ibanOf(QStringLiteral("CH"), digits(r, 17))
                   : inv.german || inv.currency == QStringLiteral("EUR") ? ibanOf(QStringLiteral("DE"), digits(r, 18))
                                                             : ibanOf(QStringLiteral("GB"), QStringLiteral("NWBK") + digits(r, 14));
    return inv;
}

// The page of an invoice in one of four layouts: labels and values in
// lines, a header grid with labels over values (ruled or not), the meta data
// in a right-hand column, a till-style narrow block.
Page layOut(QRandomGenerator &r, Invoice &inv)
{
    Page page;
    page.family = pick(r, {QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono"),
                           QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Serif Condensed")});
    page.size = 8.5 + r.bounded(3.0);
    const double lead = page.size * (1.45 + r.bounded(0.4));
    const bool g = inv.german;
    const bool thousands = r.bounded(2) == 0;
    const QString sym = inv.currency == QStringLiteral("EUR") ? QStringLiteral("€")
                        : inv.currency == QStringLiteral("GBP") ? QStringLiteral("£")
                        : inv.currency == QStringLiteral("USD") ? QStringLiteral("$")
                                                                : QStringLiteral("CHF");
    const bool symbolFirst = !g && sym.size() == 1;
    auto amount = [&](qint64 cents) {
        const QString m = money(cents, g, thousands);
        return symbolFirst ? sym + m : m + QLatin1Char(' ') + sym;
    };
    const int layout = int(r.bounded(4));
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
    const bool dayFirst = inv.currency != QStringLiteral("USD");
    const QString dateValue = dayText(r, inv.date, g, dayFirst);
    // A due or delivery date beside the issue date, as most invoices print.
    const QDate other = inv.date.addDays(r.bounded(2) ? 14 : -5);
    const QString otherLabel = other > inv.date ? (g ? QStringLiteral("Fällig am") : QStringLiteral("Due date"))
                                                : (g ? QStringLiteral("Lieferdatum") : QStringLiteral("Delivery date"));
    const QString otherValue = dayText(r, other, g, dayFirst);
    if (layout == 0 || layout == 3) {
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
        const double top = y - page.size - 3;
        const QStringList labels{numberLabel, dateLabel, otherLabel};
        const QStringList values{inv.number, dateValue, otherValue};
        for (int k = 0; k < 3; ++k) {
            page.pieces.push_back({left + 4 + col * k, y, labels.at(k)});
            page.pieces.push_back({left + 4 + col * k, y + lead, values.at(k)});
        }
        if (ruled) {
            const double bottom = y + lead + page.size * 0.6;
            if (r.bounded(2))
                page.fills.push_back({QRectF(left, top, col * 3, lead), 200 + int(r.bounded(40))});
            for (int k = 0; k <= 3; ++k)
                page.rules.push_back(QLineF(left + col * k, top, left + col * k, bottom));
            page.rules.push_back(QLineF(left, top, left + col * 3, top));
            page.rules.push_back(QLineF(left, bottom, left + col * 3, bottom));
        }
        y += lead * 2.5;
    } else {
        double my = y - lead * 2;
        const double labelX = 330;
        for (const auto &[label, value] : {std::pair{numberLabel, inv.number}, std::pair{dateLabel, dateValue},
                                           std::pair{otherLabel, otherValue}}) {
            page.pieces.push_back({labelX, my, label});
            page.pieces.push_back({right, my, value, true});
            my += lead;
        }
        page.pieces.push_back({left, y, g ? QStringLiteral("An: Praxis Dr. Olsen, Ringstraße 3") : QStringLiteral("To: Harbour Dental, 2 Dock Road")});
        y = std::max(y, my) + lead;
    }
    y += lead;
    page.pieces.push_back({left, y, g ? pick(r, {QStringLiteral("Rechnung"), QStringLiteral("RECHNUNG")})
                                      : pick(r, {QStringLiteral("Invoice"), QStringLiteral("TAX INVOICE")}), false, true});
    y += lead * 1.5;
    static const QStringList goodsDe{QStringLiteral("Wartung Heizungsanlage"), QStringLiteral("Büromaterial"), QStringLiteral("Fahrtkosten"),
                                     QStringLiteral("Beratung nach Aufwand"), QStringLiteral("Softwarelizenz"), QStringLiteral("Ersatzteile")};
    static const QStringList goodsEn{QStringLiteral("Boiler service"), QStringLiteral("Office supplies"), QStringLiteral("Travel costs"),
                                     QStringLiteral("Consulting hours"), QStringLiteral("Software licence"), QStringLiteral("Spare parts")};
    const int rate = inv.rate = g ? (inv.currency == QStringLiteral("CHF") ? 8 : pick(r, {QStringLiteral("19"), QStringLiteral("7")}).toInt())
                       : (inv.currency == QStringLiteral("USD") ? 0 : 20);
    const int count = 1 + int(r.bounded(4));
    for (int k = 0; k < count; ++k) {
        const qint64 cents = 500 + qint64(r.bounded(250000));
        inv.net += cents;
        page.pieces.push_back({left, y, pick(r, g ? goodsDe : goodsEn)});
        page.pieces.push_back({right, y, amount(cents), true});
        y += lead;
    }
    inv.tax = (inv.net * rate + 50) / 100;
    y += lead * 0.5;
    const double sumLabelX = layout == 3 ? left : 300;
    page.pieces.push_back({sumLabelX, y, g ? pick(r, {QStringLiteral("Nettobetrag"), QStringLiteral("Summe netto"), QStringLiteral("Zwischensumme netto")})
                                           : pick(r, {QStringLiteral("Subtotal"), QStringLiteral("Net total")})});
    page.pieces.push_back({right, y, amount(inv.net), true});
    y += lead;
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
    if (!inv.iban.isEmpty()) {
        page.pieces.push_back({left, y, (g ? QStringLiteral("Bankverbindung: IBAN ") : QStringLiteral("Please pay to IBAN ")) +
                                            (r.bounded(2) ? grouped(inv.iban) : inv.iban)});
        y += lead;
    }
    page.pieces.push_back({left, y, g ? QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.") : QStringLiteral("Payment within 30 days.")});
    page.bottom = y + 40;
    return page;
}

void draw(QPainter &p, const Page &page)
{
    for (const auto &[rect, grey] : page.fills)
        p.fillRect(rect, QColor(grey, grey, grey));
    QFont font(page.family);
    font.setPixelSize(int(page.size + 0.5));
    QFont bold = font;
    bold.setBold(true);
    for (const Piece &piece : page.pieces) {
        p.setFont(piece.bold ? bold : font);
        const double x = piece.right ? piece.x - QFontMetricsF(p.font()).horizontalAdvance(piece.text) : piece.x;
        p.drawText(QPointF(x, piece.y), piece.text);
    }
    p.setPen(QPen(Qt::black, 0.8));
    for (const QLineF &line : page.rules)
        p.drawLine(line);
}

bool writePdf(const Page &page, const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    draw(p, page);
    return p.end();
}

bool writeScan(const Page &page, const QString &path, QRandomGenerator &r)
{
    constexpr double dpi = 300.0, scale = dpi / 72.0;
    QImage scan(int(595 * scale), int(std::min(842.0, page.bottom) * scale), QImage::Format_Grayscale8);
    scan.fill(255);
    {
        QPainter p(&scan);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(scan.width() / 2.0, scan.height() / 2.0);
        p.rotate(r.bounded(3.0) - 1.5);
        p.translate(-scan.width() / 2.0, -scan.height() / 2.0);
        p.scale(scale, scale);
        draw(p, page);
    }
    const int noise = 8 + int(r.bounded(20));
    for (int y = 0; y < scan.height(); ++y) {
        uchar *line = scan.scanLine(y);
        for (int x = 0; x < scan.width(); ++x)
            line[x] = uchar(std::clamp(int(line[x]) - noise / 2 + int(r.bounded(2 * noise + 1)) - noise, 0, 255));
    }
    QPainter dust(&scan);
    dust.setPen(Qt::NoPen);
    dust.setBrush(QColor(70, 70, 70));
    for (int k = int(r.bounded(30)); k > 0; --k)
        dust.drawEllipse(QPointF(r.bounded(scan.width()), r.bounded(scan.height())), 1 + r.bounded(2.0), 1 + r.bounded(2.0));
    dust.end();
    scan.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    scan.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    return scan.save(path, "JPEG", 50 + int(r.bounded(35)));
}

// The payment means naming the account, when the invoice names one.
QString accountOf(const Invoice &inv, const QString &pattern) { return inv.iban.isEmpty() ? QString() : pattern.arg(inv.iban); }

QString ciiXml(const Invoice &inv, int rate)
{
    const QString account = accountOf(inv, QStringLiteral("<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>"
                                                          "<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>%1</ram:IBANID>"
                                                          "</ram:PayeePartyCreditorFinancialAccount></ram:SpecifiedTradeSettlementPaymentMeans>"));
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

QString ublXml(const Invoice &inv, int rate)
{
    const QString account = accountOf(inv, QStringLiteral("<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>"
                                                          "<cac:PayeeFinancialAccount><cbc:ID>%1</cbc:ID></cac:PayeeFinancialAccount>"
                                                          "</cac:PaymentMeans>\n"));
    // The namespaces OASIS gives the UBL documents, byte for byte.
    const QString ubl = QStringLiteral("urn:oasis:names:spec") + QStringLiteral("ification:ubl:schema:xsd:");
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<ubl:Invoice xmlns:ubl=\"%1Invoice-2\" xmlns:cac=\"%1CommonAggregateComponents-2\" "
                                        "xmlns:cbc=\"%1CommonBasicComponents-2\">\n")
                             .arg(ubl);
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

bool writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QJsonValue orNull(const QString &s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); }

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <count> <seed>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const int count = std::max(1, std::atoi(argv[2]));
    QRandomGenerator r(quint32(std::strtoul(argv[3], nullptr, 10)));
    if (!root.mkpath(QStringLiteral("invoices")) || !root.mkpath(QStringLiteral("einvoice/zugferd-1.0")))
        return 1;
    QJsonArray printed, einvoices;
    for (int k = 1; k <= count; ++k) {
        Invoice inv = drawInvoice(r);
        const Page page = layOut(r, inv);
        const QString stem = QStringLiteral("held-%1").arg(k, 3, 10, QLatin1Char('0'));
        const QJsonObject truth{{QStringLiteral("currency"), inv.currency},
                                {QStringLiteral("gross"), decimal(inv.net + inv.tax)},
                                {QStringLiteral("net"), decimal(inv.net)},
                                {QStringLiteral("tax"), decimal(inv.tax)},
                                {QStringLiteral("date"), inv.date.toString(Qt::ISODate)},
                                {QStringLiteral("iban"), orNull(inv.iban)}};
        QJsonObject text = truth, scan = truth;
        text.insert(QStringLiteral("file"), stem + QStringLiteral(".pdf"));
        text.insert(QStringLiteral("scanned"), false);
        scan.insert(QStringLiteral("file"), stem + QStringLiteral("-scan.jpg"));
        scan.insert(QStringLiteral("scanned"), true);
        if (!writePdf(page, root.filePath(QStringLiteral("invoices/") + stem + QStringLiteral(".pdf"))) ||
            !writeScan(page, root.filePath(QStringLiteral("invoices/") + stem + QStringLiteral("-scan.jpg")), r))
            return 1;
        printed << text << scan;
        const int rate = inv.rate;
        const bool ubl = r.bounded(2) == 0;
        const QString xmlName = stem + (ubl ? QStringLiteral(".ubl.xml") : QStringLiteral(".cii.xml"));
        if (!writeText(root.filePath(QStringLiteral("einvoice/") + xmlName), (ubl ? ublXml(inv, rate) : ciiXml(inv, rate)).toUtf8()))
            return 1;
        einvoices << QJsonObject{{QStringLiteral("file"), xmlName},
                                 {QStringLiteral("grand_total"), decimal(inv.net + inv.tax)},
                                 {QStringLiteral("tax_basis_total"), decimal(inv.net)},
                                 {QStringLiteral("tax_total"), decimal(inv.tax)},
                                 {QStringLiteral("issue_date"), inv.date.toString(Qt::ISODate)},
                                 {QStringLiteral("currency"), inv.currency},
                                 {QStringLiteral("iban"), orNull(inv.iban)}};
    }
    if (!writeText(root.filePath(QStringLiteral("invoices/truth.json")), QJsonDocument(printed).toJson()) ||
        !writeText(root.filePath(QStringLiteral("einvoice/truth.json")), QJsonDocument(einvoices).toJson()) ||
        !writeText(root.filePath(QStringLiteral("einvoice/zugferd-1.0/truth.json")), "[]\n"))
        return 1;
    std::printf("%d invoices written to %s\n", count, qPrintable(root.absolutePath()));
    return 0;
}
