// Every syntax and version of electronic invoice in circulation, bare and
// embedded in a PDF under the attachment name its version uses, through the
// bundled script; and the documents that must be refused without a trace.
#include "recognition/javascripteinvoiceapi.h"
#include "recognition/orvkit.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <thread>

using namespace tavrel::recognition;
using testsupport::LogCapture;

namespace {

// A file that cannot be opened is recorded as a failure but does not stop the test; the empty
// result does, through the callers' ASSERT_FALSE on isEmpty().
QByteArray readData(const QString &name)
{
    QFile f(QDir(QStringLiteral(TAVREL_EXTRACTION_DATA_DIR "/einvoice")).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// A one-page PDF carrying `file` as an embedded file, listed both in the
// name tree and as an associated file, as ZUGFeRD and Factur-X writers do.
QByteArray pdfWithAttachment(const QByteArray &name, const QByteArray &file)
{
    QByteArray pdf = "%PDF-1.7\n";
    std::vector<qsizetype> offsets;
    // Stores the offset first, so the new size of the list is the object's number: the first call
    // writes object 1. The calls below must therefore keep their order, because references such as
    // "4 0 R" are written out by hand.
    const auto object = [&](const QByteArray &body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // The name goes unescaped into a PDF string in parentheses, so it must not hold unbalanced
    // parentheses or a backslash.
    object("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(" + name + ") 4 0 R] >> >> /AF [4 0 R] >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
    object("<< /Type /Filespec /F (" + name + ") /UF (" + name + ") /AFRelationship /Data /EF << /F 5 0 R /UF 5 0 R >> >>");
    // /Length counts the bytes of the file alone, without the line break before endstream. In a
    // PDF name "#2F" stands for a slash, so the subtype reads text/xml.
    object("<< /Type /EmbeddedFile /Subtype /text#2Fxml /Length " + QByteArray::number(file.size()) + " >>\nstream\n" + file +
           "\nendstream");
    // Taken before the table is appended, because startxref has to point at the word "xref"
    // itself.
    const qsizetype xref = pdf.size();
    // Five objects plus the free entry 0 give a size of 6. Each entry must be exactly 20 bytes
    // long: 10 digits, a space, 5 digits, a space, the letter, and the space and line feed that
    // end it. Dropping the space before the line feed would shift every later entry.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The values a sample must yield, whatever profile id or attachment name a case gives it.
struct Expected
{
    double gross, net, tax;
    const char *currency;
    QDate date;
    const char *iban; // empty: none
    const char *vatId;
    int taxRows;
};

// Gross is net plus tax in all four records, here 300.00 + 45.00 = 345.00. This is the one sample
// with two tax rows.
const Expected kCii1{345.00, 300.00, 45.00, "EUR", QDate(2014, 7, 1), "DE89370400440532013000", "DE136695976", 2};
const Expected kCii2{297.50, 250.00, 47.50, "EUR", QDate(2024, 2, 29), "DE02120300000000202051", "DE811569869", 1};
const Expected kUbl{192.60, 180.00, 12.60, "EUR", QDate(2024, 11, 3), "DE75512108001245126199", "DE123456789", 1};
// A credit note is expected with positive amounts, and without an IBAN the value compared is an
// empty string.
const Expected kCredit{54.05, 50.00, 4.05, "CHF", QDate(2025, 1, 15), "", "CHE-123.456.788MWST", 1};

// Several cases share one sample file and differ only in the ids written into it and in how it is
// wrapped.
struct Case
{
    const char *label;
    const char *file;
    const char *profile;    // replaces the file's own guideline id; null keeps it
    const char *attachment; // embedded in a PDF under this name; null: bare XML
    Expected want;
    const char *rootNamespace = nullptr; // replaces the root element's namespace; null keeps it
};

// Both ids must match the sample files byte for byte, as they are the text that gets searched for
// and replaced.
const char *const kCii1Profile = "urn:ferd:CrossIndustryDocument:invoice:1p0:comfort";
const char *const kCii2Profile = "urn:cen.eu:en16931:2017";

// Rows with the same sample expect the same values, so neither the profile nor the root namespace
// may change what is read. The two-account sample shares kUbl with the plain UBL invoice, so the
// transfer account's IBAN has to win there. Its embedded row puts UBL under the name factur-x.xml,
// so the attachment name must not decide the syntax.
const Case kCases[] = {
    {"cii-1.0-basic", "cii-1.0.xml", "urn:ferd:CrossIndustryDocument:invoice:1p0:basic", "ZUGFeRD-invoice.xml", kCii1},
    {"cii-1.0-comfort", "cii-1.0.xml", nullptr, "ZUGFeRD-invoice.xml", kCii1},
    {"cii-1.0-extended", "cii-1.0.xml", "urn:ferd:CrossIndustryDocument:invoice:1p0:extended", "ZUGFeRD-invoice.xml", kCii1},
    {"cii-1.0-bare", "cii-1.0.xml", nullptr, nullptr, kCii1},
    // Written before 1.0 was final, under the release candidates' namespaces.
    {"cii-1.0-rc", "cii-1.0.xml", "urn:ferd:invoice:rc:comfort", "ZUGFeRD-invoice.xml", kCii1, "urn:ferd:invoice:rc"},
    {"cii-1.0-rc-document", "cii-1.0.xml", "urn:ferd:invoice:rc:comfort", "ZUGFeRD-invoice.xml", kCii1,
     "urn:ferd:CrossIndustryDocument:invoice:rc"},
    {"cii-1.0-rc-profile", "cii-1.0.xml", "urn:ferd:invoice:rc:basic", "ZUGFeRD-invoice.xml", kCii1, "urn:ferd:invoice:rc:basic"},
    {"cii-2.0-basic", "cii-2.xml", "urn:cen.eu:en16931:2017#compliant#urn:zugferd.de:2p0:basic", "zugferd-invoice.xml", kCii2},
    {"facturx-minimum", "cii-2.xml", "urn:factur-x.eu:1p0:minimum", "factur-x.xml", kCii2},
    {"facturx-basicwl", "cii-2.xml", "urn:factur-x.eu:1p0:basicwl", "factur-x.xml", kCii2},
    {"facturx-basic", "cii-2.xml", "urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", "factur-x.xml", kCii2},
    {"facturx-en16931", "cii-2.xml", nullptr, "factur-x.xml", kCii2},
    {"facturx-extended", "cii-2.xml", "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", "factur-x.xml", kCii2},
    {"xrechnung-cii", "cii-2.xml", "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", nullptr, kCii2},
    {"xrechnung-cii-embedded", "cii-2.xml", "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0",
     "xrechnung.xml", kCii2},
    {"xrechnung-ubl", "ubl-invoice.xml", nullptr, nullptr, kUbl},
    {"ubl-transfer-account-after-a-card", "ubl-two-accounts.xml", nullptr, nullptr, kUbl},
    {"ubl-transfer-account-after-a-card-embedded", "ubl-two-accounts.xml", nullptr, "factur-x.xml", kUbl},
    {"ubl-credit-note", "ubl-creditnote.xml", nullptr, nullptr, kCredit},
};

class EInvoiceSyntax : public testing::TestWithParam<Case>
{};

// Runs the script off the main thread, as the import does.
std::optional<QVariantMap> read(const QByteArray &xml, const char *attachment)
{
    // Written by the worker through references and read only after join(), so neither this nor ok
    // needs a lock.
    std::optional<QVariantMap> applied;
    bool ok = false;
    std::thread worker([&] {
        // Created inside the worker, so that the object is built, used and destroyed on one
        // thread.
        JavascriptEInvoiceAPI api;
        const auto apply = [&](const QVariantMap &v) { applied = v; };
        // An embedded invoice goes through the PDF entry point and bare XML through the other. The
        // first reports success as a bool, the second by returning a value, and both hand over the
        // values through apply.
        ok = attachment ? api.parseEInvoiceBin(pdfWithAttachment(attachment, xml), apply)
                        : api.pdfFromXmlBin(xml, apply).has_value();
    });
    worker.join();
    // Success and applied values must go together. A refusal that had already applied something
    // would otherwise look clean to the caller, since the return below hides the values whenever
    // ok is false.
    if (ok != applied.has_value())
        ADD_FAILURE() << "outcome " << ok << " but values " << (applied ? "applied" : "not applied");
    return ok ? applied : std::nullopt;
}

} // namespace

TEST_P(EInvoiceSyntax, ReadsEveryValue)
{
    const Case &c = GetParam();
    QByteArray xml = readData(QString::fromLatin1(c.file));
    ASSERT_FALSE(xml.isEmpty());
    if (c.profile) {
        // Finds out which of the two ids the sample carries; the assertion then keeps a sample
        // with neither from being tested unchanged.
        const QByteArray own = xml.contains(kCii1Profile) ? kCii1Profile : kCii2Profile;
        ASSERT_TRUE(xml.contains(own));
        // Replaces every occurrence. The new id may begin with the old one, as
        // "urn:cen.eu:en16931:2017#compliant#..." does, because replaced text is not searched
        // again.
        xml.replace(own, c.profile);
    }
    if (c.rootNamespace) {
        // The closing quote right after "1p0" limits the match to the namespace declaration, so
        // the profile replacement above cannot have touched it. Only the address bound to the rsm
        // prefix changes; the element names stay as they are.
        const QByteArray own = "xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\"";
        ASSERT_TRUE(xml.contains(own));
        xml.replace(own, "xmlns:rsm=\"" + QByteArray(c.rootNamespace) + '"');
    }
    const auto values = read(xml, c.attachment);
    ASSERT_TRUE(values);
    const Expected &w = c.want;
    EXPECT_NEAR(values->value(QStringLiteral("gross")).toDouble(), w.gross, 0.001);
    EXPECT_NEAR(values->value(QStringLiteral("net")).toDouble(), w.net, 0.001);
    EXPECT_NEAR(values->value(QStringLiteral("tax")).toDouble(), w.tax, 0.001);
    EXPECT_EQ(values->value(QStringLiteral("currency")).toString(), QLatin1String(w.currency));
    // The date arrives as a number of days and is turned back into a calendar date before
    // comparing.
    EXPECT_EQ(dateFromDays(values->value(QStringLiteral("date")).toLongLong()), w.date);
    EXPECT_EQ(values->value(QStringLiteral("iban")).toString(), QLatin1String(w.iban));
    EXPECT_EQ(values->value(QStringLiteral("vatid")).toString(), QLatin1String(w.vatId));
    EXPECT_EQ(values->value(QStringLiteral("taxes")).toList().size(), w.taxRows);
    EXPECT_FALSE(values->value(QStringLiteral("text")).toString().isEmpty());
}

// GoogleTest accepts only letters, digits and underscores in these names, so "cii-1.0-rc" becomes
// "cii_1p0_rc". Labels must still differ after the replacement.
INSTANTIATE_TEST_SUITE_P(Versions, EInvoiceSyntax, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return QString::fromLatin1(info.param.label).replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('p')).toStdString(); });

struct Refusal
{
    const char *label;
    const char *file;
    const char *attachment;
    const char *reason; // in the logged error
};

// Each broken sample comes bare and embedded and must give the same reason by both routes. The
// reason is only a part of the logged message; for a foreign root it is the namespace in braces
// followed by the element name.
const Refusal kRefusals[] = {
    // Cut off in the middle: the part before the cut must not be applied.
    {"truncated-xml", "cii-2-truncated.xml", nullptr, "not well-formed"},
    {"truncated-embedded", "cii-2-truncated.xml", "factur-x.xml", "not well-formed"},
    // An "Invoice" of another vocabulary is no UBL invoice.
    {"foreign-root", "foreign-invoice.xml", nullptr, "{urn:ferd:invoice:rc}Invoice"},
    {"foreign-root-embedded", "foreign-invoice.xml", "ZUGFeRD-invoice.xml", "{urn:ferd:invoice:rc}Invoice"},
    {"no-totals", "cii-2-no-totals.xml", nullptr, "without a readable grand total"},
    {"no-totals-embedded", "cii-2-no-totals.xml", "factur-x.xml", "without a readable grand total"},
};

class EInvoiceRefusal : public testing::TestWithParam<Refusal>
{};

TEST_P(EInvoiceRefusal, AppliesNothingAndSaysWhy)
{
    const Refusal &r = GetParam();
    const QByteArray xml = readData(QString::fromLatin1(r.file));
    // Makes sure the refusal is caused by the content of the sample and not by a missing file.
    ASSERT_FALSE(xml.isEmpty());
    // Has to be in place before the script runs, and it must also catch what is logged from
    // read()'s worker thread.
    LogCapture log;
    EXPECT_FALSE(read(xml, r.attachment));
    EXPECT_TRUE(log.contains(QString::fromLatin1(r.reason))) << r.label;
}

// Only hyphens are replaced here, so a label with a dot in it would need the second replacement
// used for the cases above.
INSTANTIATE_TEST_SUITE_P(Broken, EInvoiceRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal> &info) { return QString::fromLatin1(info.param.label).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString(); });
