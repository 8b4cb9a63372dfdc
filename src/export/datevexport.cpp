/*
 * Builds a ZIP archive for DATEV from values gathered beforehand. datevDocument copies what is
 * needed out of a record, so that writeDatevArchive can work later without it. For a document that
 * can be booked the archive gets the PDF and a ledger XML under a shared base name; the ledger's
 * lines come from datevLedgerLines, its number from datevInvoiceId. document.xml goes in last,
 * because it lists the pairs that were really written. One failing step gives up the whole
 * archive.
 */
#include "export/datevexport.h"

#include "export/ziparchive.h"

#include "foundation/log.h"
#include "foundation/qzbundle.h"
#include "foundation/qzid.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "foundation/qzdates.h"

#include <QFile>
#include <QLocale>
#include <QXmlStreamWriter>

#include <algorithm>

namespace tavrel::exports {

using tavrel::foundation::Decimal;

namespace {

// XML namespaces are compared text for text, so these are identifiers and not addresses to fetch.
// The first two also open the schemaLocation attributes, followed by the name of the matching
// schema file.
const QString kDocumentNamespace = QStringLiteral("http://xml.datev.de/bedi/tps/document/v06.0");
const QString kLedgerNamespace = QStringLiteral("http://xml.datev.de/bedi/tps/ledger/v060");
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Dates in DATEV's files are Gregorian whatever calendar the user reads.
QString isoDay(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool allowedInInvoiceId(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("$&%*+-/").contains(c);
}

// Needs a gross that is present and a valid date, since both are used unchecked; writeDatevArchive
// skips other documents before it gets here.
QByteArray ledgerXml(const DatevDocument &doc, const std::optional<QString> &invoiceId, const DatevOptions &options)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeDefaultNamespace(kLedgerNamespace);
    xml.writeNamespace(kXsi, QStringLiteral("xsi"));
    xml.writeStartElement(kLedgerNamespace, QStringLiteral("LedgerImport"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("6.0"));
    xml.writeAttribute(QStringLiteral("generator_info"), options.generatorInfo);
    xml.writeAttribute(QStringLiteral("generating_system"), options.generatingSystem);
    xml.writeAttribute(kXsi, QStringLiteral("schemaLocation"),
                       kLedgerNamespace + QStringLiteral(" Belegverwaltung_online_ledger_import_v060.xsd"));
    xml.writeStartElement(kLedgerNamespace, QStringLiteral("consolidate"));
    xml.writeAttribute(QStringLiteral("consolidatedAmount"), doc.gross->toFixedString(2));
    xml.writeAttribute(QStringLiteral("consolidatedDate"), isoDay(doc.date));
    xml.writeAttribute(QStringLiteral("consolidatedCurrencyCode"), doc.currencyCode);
    // Without a usable number the attribute is left out here, whereas each line's invoiceId
    // element below is still written, with the text "Unbekannt".
    if (invoiceId)
        xml.writeAttribute(QStringLiteral("consolidatedInvoiceId"), *invoiceId);
    const QString lineName = doc.credit ? QStringLiteral("accountsReceivableLedger") : QStringLiteral("accountsPayableLedger");
    for (const DatevLedgerLine &line : datevLedgerLines(doc)) {
        xml.writeStartElement(kLedgerNamespace, lineName);
        xml.writeTextElement(kLedgerNamespace, QStringLiteral("date"), isoDay(doc.date));
        xml.writeTextElement(kLedgerNamespace, QStringLiteral("amount"), line.amount.toFixedString(2));
        if (line.rate)
            xml.writeTextElement(kLedgerNamespace, QStringLiteral("tax"), line.rate->toString());
        xml.writeTextElement(kLedgerNamespace, QStringLiteral("currencyCode"),
                             doc.currencyCode.isEmpty() ? doc.defaultCurrencyCode : doc.currencyCode);
        xml.writeTextElement(kLedgerNamespace, QStringLiteral("invoiceId"), invoiceId.value_or(QStringLiteral("Unbekannt")));
        if (!doc.iban.isEmpty())
            xml.writeTextElement(kLedgerNamespace, QStringLiteral("iban"), doc.iban);
        if (!doc.contactTitle.isEmpty())
            xml.writeTextElement(kLedgerNamespace, doc.credit ? QStringLiteral("customerName") : QStringLiteral("supplierName"),
                                 doc.contactTitle.left(50));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

struct Listed
{
    const DatevDocument *doc;
    QString base;
};

// Lists the written documents. The file names are derived from the base alone, so they have to
// match the names writeDatevArchive gave the archive's entries.
QByteArray documentXml(const QList<Listed> &listed, const DatevOptions &options)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeDefaultNamespace(kDocumentNamespace);
    xml.writeNamespace(kXsi, QStringLiteral("xsi"));
    xml.writeStartElement(kDocumentNamespace, QStringLiteral("archive"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("6.0"));
    xml.writeAttribute(QStringLiteral("generatingSystem"), options.generatingSystem);
    xml.writeAttribute(kXsi, QStringLiteral("schemaLocation"), kDocumentNamespace + QStringLiteral(" Document_v060.xsd"));
    xml.writeStartElement(kDocumentNamespace, QStringLiteral("header"));
    xml.writeTextElement(kDocumentNamespace, QStringLiteral("date"),
                         options.now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    xml.writeEndElement();
    xml.writeStartElement(kDocumentNamespace, QStringLiteral("content"));
    for (const Listed &entry : listed) {
        xml.writeStartElement(kDocumentNamespace, QStringLiteral("document"));
        xml.writeStartElement(kDocumentNamespace, QStringLiteral("extension"));
        xml.writeAttribute(kXsi, QStringLiteral("type"),
                           entry.doc->credit ? QStringLiteral("accountsReceivableLedger") : QStringLiteral("accountsPayableLedger"));
        xml.writeAttribute(QStringLiteral("datafile"), entry.base + QStringLiteral(".xml"));
        // An empty element takes its attributes after it is begun and closes itself, so it has no
        // writeEndElement of its own; the one after the second property closes the extension.
        xml.writeEmptyElement(kDocumentNamespace, QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("value"), entry.doc->date.toString(QStringLiteral("yyyy-MM")));
        xml.writeAttribute(QStringLiteral("key"), QStringLiteral("1"));
        xml.writeEmptyElement(kDocumentNamespace, QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("value"),
                           entry.doc->credit ? QStringLiteral("Ausgangsrechnungen") : QStringLiteral("Eingangsrechnungen"));
        xml.writeAttribute(QStringLiteral("key"), QStringLiteral("3"));
        xml.writeEndElement();
        xml.writeEmptyElement(kDocumentNamespace, QStringLiteral("extension"));
        xml.writeAttribute(kXsi, QStringLiteral("type"), QStringLiteral("File"));
        xml.writeAttribute(QStringLiteral("name"), entry.base + QStringLiteral(".pdf"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

QString datevGeneratorInfo()
{
    const QString build = tavrel::foundation::qzBuildNumber();
    return QStringLiteral("%1 %2 (%3)")
        .arg(tavrel::foundation::qzBundleName(), tavrel::foundation::qzBundleShortVersion(),
             build.isEmpty() ? QStringLiteral("0") : build);
}

// Leaves the pdf member unset. The caller adds the reader; a document that has a file but no
// reader makes writeDatevArchive fail.
DatevDocument datevDocument(const tavrel::model::DocumentSchema &doc)
{
    DatevDocument out;
    out.uid = doc.uid();
    out.name = doc.name();
    out.title = doc.title();
    out.gross = doc.gross();
    if (doc.date().isValid())
        out.date = tavrel::foundation::qzCalendarDay(doc.date());
    out.credit = doc.credit();
    out.hasFile = !doc.asset().isEmpty();
    out.currencyCode = doc.currencyCode();
    out.defaultCurrencyCode = tavrel::model::defaultCurrencyCode(doc);
    out.iban = doc.iban();
    out.contactTitle = tavrel::model::qzContactTitle(doc).value_or(QString());
    // The rate comes as a binary double; fifteen significant digits turn it back into the short
    // decimal, 7.7 into "7.7" and not into a long tail of digits.
    for (const tavrel::model::TaxDetail &detail : tavrel::model::qzTaxDetailsList(doc))
        out.taxDetails.emplace_back(Decimal::fromString(QString::number(detail.percent(), 'g', 15)).value_or(Decimal()),
                                    detail.amount());
    return out;
}

// The source is chosen before its characters are filtered: a name made up only of refused
// characters gives nothing, and the title is not tried. "RE 2024/0815" becomes "RE2024/0815", the
// space being dropped.
std::optional<QString> datevInvoiceId(const QString &name, const QString &title, const QString &uid)
{
    const QString &source = !name.isEmpty() ? name : !title.isEmpty() ? title : uid;
    QString id;
    for (const QChar c : source) {
        if (allowedInInvoiceId(c))
            id += c;
        if (id.size() == 12)
            break;
    }
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// A gross of 226 with 7 of tax at 7 % and 19 at 19 %: 7 × 107 / 7 gives 107 and leaves 119, then
// 19 × 119 / 19 gives 119 and leaves 0, so there is no untaxed line. With a gross of 236 the same
// taxes leave a third line of 10 without a rate.
QList<DatevLedgerLine> datevLedgerLines(const DatevDocument &doc)
{
    QList<DatevLedgerLine> lines;
    if (!doc.gross || doc.gross->isNaN())
        return lines;
    auto details = doc.taxDetails;
    // A fixed order, so that the same document always splits the same way.
    std::stable_sort(details.begin(), details.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Each line is taken out of this remainder, so the lines' amounts add up to the gross exactly.
    Decimal remaining = *doc.gross;
    const Decimal hundred(100);
    const Decimal tolerance(5, -2);
    for (const auto &[rate, amount] : details) {
        // A rate of zero would be divided by below, and a NaN would spoil the remainder. The part
        // of the gross behind such an entry ends up in the untaxed rest.
        if (amount.isZero() || amount.isNaN() || rate.isZero() || rate.isNaN())
            continue;
        Decimal lineGross = (amount * (hundred + rate) / rate).twoDigits();
        // A line that comes within the tolerance of what is left, or goes beyond it, takes all of
        // it. Otherwise a small rounding difference would show up as an untaxed line of its own.
        if (lineGross > remaining || lineGross + tolerance > remaining)
            lineGross = remaining;
        remaining -= lineGross;
        lines << DatevLedgerLine{lineGross, rate};
    }
    if (!remaining.isZero())
        lines << DatevLedgerLine{remaining, std::nullopt};
    return lines;
}

// shouldStop is asked before each document and documentDone called after it, for skipped ones too,
// so that the caller's count reaches the size of docs.
bool writeDatevArchive(const QList<DatevDocument> &docs, const QString &zipPath, const DatevOptions &options,
                       QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    ZipArchive archive;
    // The archive is closed before its file is removed, since some systems refuse to delete an
    // open file.
    const auto fail = [&](const QString &why) {
        *error = why;
        archive.close();
        QFile::remove(zipPath);
        QZ_LOG_WARNING(QStringLiteral("DATEV export failed: ") + why);
        return false;
    };
    if (!archive.open(zipPath))
        return fail(archive.errorString());
    QList<Listed> listed;
    for (const DatevDocument &doc : docs) {
        if (options.shouldStop && options.shouldStop())
            return fail(QStringLiteral("Cancelled"));
        // Such documents are passed over without an error. A file that should be there but cannot
        // be read is an error, as the archive would otherwise lack a booking unnoticed.
        if (!doc.gross || doc.gross->isNaN() || doc.gross->isZero() || !doc.date.isValid() || !doc.hasFile) {
            QZ_LOG_INFO(QStringLiteral("Skip export of %1").arg(doc.uid));
            if (options.documentDone)
                options.documentDone();
            continue;
        }
        const QString base = tavrel::foundation::qzNewId().left(14);
        const std::optional<QByteArray> pdf = doc.pdf ? doc.pdf() : std::nullopt;
        if (!pdf)
            return fail(QStringLiteral("The PDF of %1 could not be read").arg(doc.uid));
        if (!archive.add(base + QStringLiteral(".pdf"), *pdf, options.now))
            return fail(archive.errorString());
        if (!archive.add(base + QStringLiteral(".xml"), ledgerXml(doc, datevInvoiceId(doc.name, doc.title, doc.uid), options),
                         options.now))
            return fail(archive.errorString());
        listed << Listed{&doc, base};
        if (options.documentDone)
            options.documentDone();
    }
    // Written even when no document was taken; the content element is then empty.
    if (!archive.add(QStringLiteral("document.xml"), documentXml(listed, options), options.now))
        return fail(archive.errorString());
    // A ZIP ends with its directory, so the archive counts as written only once closing has
    // worked.
    if (!archive.close())
        return fail(archive.errorString());
    return true;
}

} // namespace tavrel::exports
