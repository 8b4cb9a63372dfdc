// Extraction quality on the sample documents, field by field. Each field is
// held at the level it reached so that a change to the scripts cannot lower
// it unnoticed; raise the floors when the scripts get better.
#include "recognition/javascripteinvoiceapi.h"
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/orvkit.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <map>
#include <thread>

using namespace tavrel::recognition;

namespace {

// The strings passed to Tally::check have to be spelled as here, because they key the counts in
// right. The script gives the VAT id under "vatid", so the tests look that key up and pass "vatId"
// on.
const char *const kFields[] = {"gross", "net", "tax", "currency", "date", "iban", "vatId"};

// The caller raises total once per document and check judges single fields, so a document that
// could not be read still weighs on the percentages.
struct Tally
{
    std::map<std::string, int> right;
    int total = 0;
    std::vector<std::string> misses;

    void check(const std::string &file, const std::string &field, const QVariant &got, const QJsonValue &want)
    {
        // Amounts may differ by less than half a cent: 119.00 wanted passes with 119.004 read and
        // fails with 119.01. Dates arrive as a day count and are compared as calendar dates.
        // Spaces are taken out of the expected VAT id alone, so "DE 123 456 789" matches a read
        // "DE123456789", while IBAN and currency have to match character by character.
        bool same;
        // A null and a missing key in the truth both mean that the document lacks the field. Then
        // only an absent value is right, and an invented one counts as a miss.
        if (want.isNull() || want.isUndefined())
            same = !got.isValid() || got.isNull();
        else if (field == "gross" || field == "net" || field == "tax")
            same = got.isValid() && std::abs(got.toDouble() - want.toString().toDouble()) < 0.005;
        else if (field == "date")
            same = got.isValid() && dateFromDays(got.toLongLong()) == QDate::fromString(want.toString(), Qt::ISODate);
        else if (field == "vatId")
            same = got.toString() == want.toString().remove(QLatin1Char(' '));
        else
            same = got.toString() == want.toString();
        if (same)
            ++right[field];
        else
            misses.push_back(file + " " + field + ": got " + got.toString().toStdString() + " want " +
                             want.toVariant().toString().toStdString());
    }

    void report(const std::string &what, bool withMisses = true) const
    {
        std::string line = what + " accuracy over " + std::to_string(total) + ":";
        // A field has no entry in right until its first hit, hence count before at. Integer
        // division rounds down, so 14 of 15 prints as 93%, and a total of zero prints 0% without
        // dividing.
        for (const char *f : kFields)
            line += std::string(" ") + f + "=" + std::to_string(total && right.count(f) ? 100 * right.at(f) / total : 0) + "%";
        std::printf("%s\n", line.c_str());
        for (const auto &m : misses)
            if (withMisses)
                std::printf("  miss %s\n", m.c_str());
    }
};

// The syntax, version and carrier of an e-invoice as its truth names them,
// for the figures by version.
std::string versionOf(const QJsonObject &t)
{
    // The order of the tests decides the name. The ZUGFeRD 1 format wins whatever the profile
    // says, and an XRechnung version in the profile wins over Peppol. A profile with
    // "xrechnung_3.0" and the format "UBL" gives "XRechnung 3.0 UBL".
    const QString format = t.value(QStringLiteral("format")).toString();
    const QString profile = t.value(QStringLiteral("profile")).toString();
    QString name;
    if (format == QLatin1String("CII-ZUGFeRD1"))
        name = QStringLiteral("ZUGFeRD 1.0 CII");
    else if (const auto m = QRegularExpression(QStringLiteral("xrechnung_(\\d+\\.\\d+)")).match(profile); m.hasMatch())
        name = QStringLiteral("XRechnung %1 %2").arg(m.captured(1), format);
    else if (profile.contains(QLatin1String("peppol")))
        name = QStringLiteral("Peppol BIS 3 ") + format;
    else
        name = QStringLiteral("EN 16931 ") + format;
    if (t.value(QStringLiteral("source")).toString() == QLatin1String("pdf"))
        name += QStringLiteral(" in PDF");
    return name.toStdString();
}

QJsonArray truth(const QString &relative)
{
    // A file that cannot be opened yields an empty array, so the loops over it do nothing. The
    // fixed document counts asserted by the tests turn that into a failure.
    QFile f(testsupport::fixturePath(relative));
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).array();
}

// The word form of a text PDF's pages with boxes in points from the top left,
// read with poppler's pdftotext (an independent reader of the same text
// layer the PDF layer extracts).
std::optional<SmartFoundDocument> foundDocumentOf(const QString &path, int maxPages)
{
    // pdftotext runs twice because -bbox prints the positioned words as markup, while the running
    // text for doc.text comes from a plain run.
    QProcess bbox;
    bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!bbox.waitForFinished(30000) || bbox.exitCode() != 0)
        return std::nullopt;
    QProcess plain;
    plain.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    plain.waitForFinished(30000);
    SmartFoundDocument doc;
    doc.author = QString();
    doc.creator = QString();
    doc.source = QStringLiteral("pdf");
    doc.text = QString::fromUtf8(plain.readAllStandardOutput());
    doc.pages = std::vector<SmartFoundPage>{};
    QXmlStreamReader xml(bbox.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The attributes are taken before readElementText below, which moves the reader on to the
        // end of the element.
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            SmartFoundPage page;
            page.size = SmartFoundSize(QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()));
            page.items = std::vector<SmartFoundItem>{};
            // Words follow the start tag of their page, so the last page pushed is the one they
            // belong to. A word before the first page is passed over.
            doc.pages->push_back(page);
        } else if (xml.name() == QLatin1String("word") && !doc.pages->empty()) {
            SmartFoundBox box;
            box.x = a.value(QLatin1String("xMin")).toDouble();
            box.y = a.value(QLatin1String("yMin")).toDouble();
            box.w = a.value(QLatin1String("xMax")).toDouble() - *box.x;
            box.h = a.value(QLatin1String("yMax")).toDouble() - *box.y;
            doc.pages->back().items->push_back(SmartFoundItem(xml.readElementText(), box));
        }
    }
    // The cut touches the pages alone; doc.text still holds the text of the pages beyond maxPages.
    if (int(doc.pages->size()) > maxPages)
        doc.pages->resize(std::size_t(maxPages));
    return doc;
}

} // namespace

TEST(ExtractionAccuracy, TextPdfs)
{
    TAVREL_SKIP_WITHOUT_FIXTURES(QStringLiteral("invoices/truth.json"));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Tally tally;
    int identifiers = 0;
    for (const QJsonValue &v : truth(QStringLiteral("invoices/truth.json"))) {
        const QJsonObject t = v.toObject();
        if (t.value(QStringLiteral("format")).toString() != QLatin1String("pdf-text"))
            continue;
        const QString path = testsupport::fixturePath(QStringLiteral("invoices/") + t.value(QStringLiteral("file")).toString());
        // The byte argument is ignored and the file is read by its path, so the literal passed as
        // data below has no effect on the words found.
        const auto extractor = [path](const QByteArray &, int maxPages) { return foundDocumentOf(path, maxPages); };
        JavascriptFeaturesAPI api;
        const auto info = api.parseFeaturesForImport("pdf", nullptr, extractor);
        ASSERT_TRUE(info) << path.toStdString();
        ++tally.total;
        const std::string file = t.value(QStringLiteral("file")).toString().toStdString();
        tally.check(file, "gross", info->value(QStringLiteral("gross")), t.value(QStringLiteral("gross")));
        tally.check(file, "net", info->value(QStringLiteral("net")), t.value(QStringLiteral("net")));
        tally.check(file, "tax", info->value(QStringLiteral("tax")), t.value(QStringLiteral("tax")));
        tally.check(file, "currency", info->value(QStringLiteral("currency")), t.value(QStringLiteral("currency")));
        tally.check(file, "date", info->value(QStringLiteral("date")), t.value(QStringLiteral("date")));
        tally.check(file, "iban", info->value(QStringLiteral("iban")), t.value(QStringLiteral("iban")));
        tally.check(file, "vatId", info->value(QStringLiteral("vatid")), t.value(QStringLiteral("vatId")));
        // The loop does not stop at a hit, so the last "identifier" entry in found is the one
        // compared.
        QString identifier;
        for (const QVariant &f : info->value(QStringLiteral("found")).toList())
            if (f.toMap().value(QStringLiteral("type")) == QStringLiteral("identifier"))
                identifier = f.toMap().value(QStringLiteral("value")).toString();
        if (identifier == t.value(QStringLiteral("invoiceNumber")).toString())
            ++identifiers;
        else
            tally.misses.push_back(file + " identifier: got " + identifier.toStdString());
    }
    // The figures are printed before they are checked, so they show even when an ASSERT ends the
    // test.
    tally.report("text PDFs");
    std::printf("  document numbers: %d\n", identifiers);
    EXPECT_EQ(identifiers, 15);
    ASSERT_EQ(tally.total, 15);
    // Reached: every field right on all 15 text PDFs.
    for (const char *f : kFields)
        EXPECT_EQ(tally.right[f], 15) << f;
}

TEST(ExtractionAccuracy, EInvoices)
{
    TAVREL_SKIP_WITHOUT_FIXTURES(QStringLiteral("einvoice/truth.json"));
    Tally tally;
    std::map<std::string, Tally> byVersion;
    // All reading runs on this one thread. It fills the tallies by reference without a lock, which
    // holds because the test's own thread touches them only after the join.
    std::thread worker([&] {
        // One context for the whole corpus: evaluating the bundle per file
        // would only measure the engine's start-up.
        JavascriptEInvoiceAPI api;
        // Each set names its files relative to the folder of its truth file.
        QList<std::pair<QString, QJsonValue>> samples;
        for (const QString &folder : {QStringLiteral("einvoice/"), QStringLiteral("einvoice/zugferd-1.0/")})
            for (const QJsonValue &v : truth(folder + QStringLiteral("truth.json")))
                samples.append({folder, v});
        for (const auto &[folder, v] : samples) {
            const QJsonObject t = v.toObject();
            const QString file = t.value(QStringLiteral("file")).toString();
            QFile f(testsupport::fixturePath(folder + file));
            // A file that cannot be opened is left out of the totals, so the count of 152 asserted
            // below no longer holds.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            QVariantMap values;
            const auto apply = [&](const QVariantMap &m) { values = m; };
            // The carrier picks the entry point. Both hand the fields over through apply; of the
            // XML call's own result only its presence matters here, as the sign that the file was
            // read.
            const bool ok = t.value(QStringLiteral("source")).toString() == QLatin1String("pdf")
                                ? api.parseEInvoiceBin(bytes, apply)
                                : api.pdfFromXmlBin(bytes, apply).has_value();
            const std::string name = file.toStdString();
            // Each file counts twice, once in the overall tally and once in that of its version,
            // which the lookup creates on first use.
            for (Tally *each : {&tally, &byVersion[versionOf(t)]}) {
                ++each->total;
                // An unread file has already raised total, so it counts against all the fields but
                // is listed as a single miss.
                if (!ok) {
                    each->misses.push_back(name + " unread");
                    continue;
                }
                each->check(name, "gross", values.value(QStringLiteral("gross")), QJsonValue(t.value(QStringLiteral("grand_total"))));
                each->check(name, "net", values.value(QStringLiteral("net")), t.value(QStringLiteral("tax_basis_total")));
                each->check(name, "tax", values.value(QStringLiteral("tax")), t.value(QStringLiteral("tax_total")));
                each->check(name, "currency", values.value(QStringLiteral("currency")), t.value(QStringLiteral("currency")));
                each->check(name, "date", values.value(QStringLiteral("date")), t.value(QStringLiteral("issue_date")));
                each->check(name, "iban", values.value(QStringLiteral("iban")), t.value(QStringLiteral("iban")));
                each->check(name, "vatId", values.value(QStringLiteral("vatid")), t.value(QStringLiteral("seller_vat_id")));
            }
        }
    });
    worker.join();
    tally.report("e-invoices");
    for (const auto &[version, each] : byVersion)
        each.report("  " + version, false);
    // The number of files has to be pinned first: the loop below compares with total itself and
    // would also pass with no file read, as 0 equals 0.
    ASSERT_EQ(tally.total, 152);
    for (const char *f : kFields)
        EXPECT_EQ(tally.right[f], tally.total) << f;
}
