/*
 * Checks how the raw bytes of a mail are read into a MailMessage and turned into one HTML page. A
 * table of expected results drives one parameterised test, which loads the named mail file, parses
 * it and compares its fields, attachments and page text with the row. The other tests mostly build
 * their input in memory and cover what the table leaves out: bytes refused as a mail, a mail
 * without a body, the size limit on inlined images, and the two free functions that add the style
 * and escape plain text.
 */
#include "import/convert/mailmessage.h"

#include "common/testsupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

using tavrel::import::MailMessage;

namespace {

// A file that cannot be opened gives empty bytes; the table test asserts on that before parsing,
// so a missing fixture is not mistaken for a parser failure.
QByteArray mailFile(const char *name)
{
    QFile file(testsupport::dataPath(QStringLiteral("import/mail/") + QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Part
{
    // Read as UTF-8, unlike the type below, because expected names hold letters such as ü.
    const char *fileName;
    const char *mimeType;
    const char *dataStart; // the decoded bytes begin so
};

struct MailCase
{
    const char *file;
    // nullopt expects a mail without a subject, which differs from an empty string.
    std::optional<QString> subject;
    const char *date; // ISO text with offset, or null for none
    // Null expects no address at all.
    const char *urlString;
    // Order matters: the parts are compared index by index.
    std::vector<Part> attachments;
    bool hasHTML;
    bool hasPlain;
    // Substrings of the finished page; an empty list checks nothing beyond the page being there.
    std::vector<QString> pageHas;
    std::vector<QString> pageLacks;
};

// GoogleTest finds this through the namespace of MailCase and prints the file name for a failing
// row instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const MailCase &c) { return os << c.file; }

class MailFiles : public ::testing::TestWithParam<MailCase>
{
};

TEST_P(MailFiles, ReadAsTheMailProgramShowsThem)
{
    const MailCase &c = GetParam();
    const QByteArray bytes = mailFile(c.file);
    ASSERT_FALSE(bytes.isEmpty());
    const auto mail = MailMessage::fromData(bytes);
    ASSERT_TRUE(mail);

    EXPECT_EQ(mail->subject(), c.subject);
    if (c.date) {
        ASSERT_TRUE(mail->date());
        // The text includes the offset, so the same instant given in another zone fails:
        // 09:30+01:00 does not equal 08:30Z here.
        EXPECT_EQ(mail->date()->toString(Qt::ISODate), QString::fromLatin1(c.date));
    } else {
        EXPECT_FALSE(mail->date());
    }
    // Null needs its own branch, since fromLatin1(nullptr) would give a string that is present but
    // empty, and that is not equal to nullopt.
    EXPECT_EQ(mail->urlString(), c.urlString ? std::optional<QString>(QString::fromLatin1(c.urlString)) : std::nullopt);

    const auto &attachments = mail->attachments();
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(attachments.size(), c.attachments.size());
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attachments[i].fileName, QString::fromUtf8(c.attachments[i].fileName));
        EXPECT_EQ(attachments[i].mimeType, QString::fromLatin1(c.attachments[i].mimeType));
        EXPECT_TRUE(attachments[i].data.startsWith(c.attachments[i].dataStart));
    }
    EXPECT_EQ(mail->bodyHTML().has_value(), c.hasHTML);
    EXPECT_EQ(mail->bodyPlain().has_value(), c.hasPlain);

    // Asserted for all rows, so a mail with neither an HTML nor a plain body does not fit this
    // table.
    const auto page = mail->qzHTMLDocument();
    ASSERT_TRUE(page);
    for (const QString &text : c.pageHas)
        EXPECT_TRUE(page->contains(text)) << text.toStdString();
    for (const QString &text : c.pageLacks)
        EXPECT_FALSE(page->contains(text)) << text.toStdString();
}

// The hex escape ends at P, which is no hex digit; a letter from A to F in that place would be
// read as part of it.
const char kPNG[] = "\x89PNG";
const char kPDF[] = "%PDF-1.4";
const char kJPEG[] = "\xff\xd8\xff";

INSTANTIATE_TEST_SUITE_P(
    Table, MailFiles,
    ::testing::Values(
        // Markup in a plain body is text, not part of the page.
        MailCase{"plain.eml",
                 QStringLiteral("Receipt for the workshop"),
                 "2024-03-05T09:30:00+01:00",
                 "mid:20240305.0930.1@example.org",
                 {},
                 false,
                 true,
                 {QStringLiteral("Total 12 &lt; 15 &amp; paid.<br>\n"), QStringLiteral("&lt;script&gt;alert('x')&lt;/script&gt;"),
                  QStringLiteral("white-space: pre-wrap;")},
                 {QStringLiteral("<script>"), QStringLiteral("\r")}},
        // The inline image replaces its references by content id (any case)
        // and by file name without extension; the style goes after the head
        // tag with its attributes; the Latin-1 body is read as such.
        MailCase{"html-inline-image.eml",
                 QStringLiteral("Your order"),
                 "2024-03-06T18:00:00Z",
                 "mid:order-77@example.net",
                 {{"logo.png", "image/png", kPNG}},
                 true,
                 false,
                 {QStringLiteral("<head lang=\"de\"><style>\n  body {"), QStringLiteral("Grüße"),
                  QStringLiteral("<img src=\"data:image/png;base64,iVBORw0KGgo")},
                 {QStringLiteral("cid:")}},
        MailCase{"pdf-attachment.eml",
                 QStringLiteral("Invoice 2024-17"),
                 "2024-03-07T08:00:00+02:00",
                 nullptr,
                 {{"invoice-17.pdf", "application/pdf", kPDF}},
                 false,
                 true,
                 {QStringLiteral("Please find the invoice attached.")},
                 {}},
        // The image comes first; the PDF sent as generic bytes still is a PDF.
        MailCase{"image-then-pdf.eml",
                 QStringLiteral("Scan"),
                 "2024-03-08T10:00:00Z",
                 nullptr,
                 {{"photo.jpg", "image/jpeg", kJPEG}, {"Receipt.PDF", "application/pdf", kPDF}},
                 true,
                 true,
                 {QStringLiteral("<p>Two files.</p>")},
                 {}},
        // RFC 2047 subject and name, RFC 2231 name; a "PDF" that is a JPEG is
        // no PDF; a name never carries folders.
        MailCase{"encoded-names.eml",
                 QStringLiteral("Rechnung für März"),
                 "2024-03-09T12:00:00+01:00",
                 nullptr,
                 {{"Rechnung für März.pdf", "application/pdf", kPDF},
                  {"Quittung ü.pdf", "image/jpeg", kJPEG},
                  {"evil.pdf", "application/pdf", kPDF}},
                 false,
                 true,
                 {QStringLiteral("Siehe Anhang.")},
                 {}},
        // A forwarded message is one attachment of its own, not more bodies.
        MailCase{"forwarded.eml",
                 QStringLiteral("Fwd: Invoice"),
                 "2024-03-11T09:00:00+01:00",
                 nullptr,
                 {{"original.eml", "message/rfc822", "From: billing@example.com"}},
                 false,
                 true,
                 {QStringLiteral("For the books.")},
                 {QStringLiteral("The invoice.")}}));

TEST(MailMessage, BytesThatAreNoMailGiveNone)
{
    QByteArray noise(4096, '\0');
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator random(16);
    for (char &c : noise)
        c = char(random.bounded(256));
    QFile pdf(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")));
    // Without this stop, a missing file would read as empty bytes and the "pdf" case would merely
    // repeat "empty".
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The last case has the shape of a mail, a header, a blank line and a body, and is still
    // refused: the shape alone is not enough.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"noise", noise},
        {"pdf", pdf.readAll()},
        {"words", "just some words\nand more words\n"},
        {"one odd header", "Colour: blue\n\nbody\n"},
    };
    for (const auto &[name, bytes] : cases)
        EXPECT_FALSE(MailMessage::fromData(bytes)) << name;
}

// A Subject header with nothing after it counts as no subject, and the blank line that ends the
// headers is followed by no body to lay out.
TEST(MailMessage, MessageWithoutBodiesHasNoPage)
{
    const auto mail = MailMessage::fromData("From: a@example.org\r\nSubject: \r\n\r\n");
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->subject());
    EXPECT_FALSE(mail->date());
    EXPECT_FALSE(mail->qzHTMLDocument());
}

// A related message whose HTML refers to a small logo and to a larger part
// the given numbers of times.
QByteArray mailReferringTo(int logoReferences, int bigReferences)
{
    const auto part = [](const char *id, qsizetype size) {
        QByteArray encoded = QByteArray(size, 'x').toBase64();
        // Breaks the base64 text into lines of 76 characters. The step is 78 because the inserted
        // line break moves the rest by two: 100 bytes encode to 136 characters, get a break at 76,
        // and the next position, 154, lies past the end at 138.
        for (qsizetype at = 76; at < encoded.size(); at += 78)
            encoded.insert(at, "\r\n");
        // The header carries the id in angle brackets, while the HTML refers to it without them,
        // as cid:logo.
        return QByteArray("--x\r\nContent-Type: image/png\r\nContent-ID: <") + id +
               ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + encoded + "\r\n";
    };
    QByteArray html = "<html><body>";
    for (int i = 0; i < logoReferences; ++i)
        html += "<img src=\"cid:logo\">";
    for (int i = 0; i < bigReferences; ++i)
        html += "<img src=\"cid:big\">";
    html += "</body></html>";
    return "From: a@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=x\r\n\r\n"
           "--x\r\nContent-Type: text/html\r\n\r\n" +
           html + "\r\n" + part("logo", 100) + part("big", 24 * 1024) + "--x--\r\n";
}

// The limit works per attachment, all or nothing: 2100 references to the big part stay untouched
// rather than being replaced until the space runs out, and the logo is still inlined beside them.
TEST(MailMessage, InliningStopsBeforeThePageExceedsItsLimit)
{
    struct Case
    {
        const char *name;
        int bigReferences;
        qsizetype bigKept; // references to the big part left as they are
    };
    // 2100 data URLs of the big part would add some 69 million characters.
    const std::vector<Case> cases = {{"a few references", 3, 0}, {"beyond the limit", 2100, 2100}};
    for (const Case &c : cases) {
        const auto mail = MailMessage::fromData(mailReferringTo(3, c.bigReferences));
        ASSERT_TRUE(mail && mail->bodyHTML()) << c.name;
        const QString html = *mail->bodyHTML();
        const QString page = mail->qzInliningAttachments(html);
        EXPECT_EQ(page.count(QStringLiteral("cid:big")), c.bigKept) << c.name;
        EXPECT_EQ(page.count(QStringLiteral("cid:logo")), 0) << c.name;
        // Gives 3 + 3 - 0 = 6 data URLs in the first case and 3 + 2100 - 2100 = 3 in the second.
        EXPECT_EQ(page.count(QStringLiteral("data:image/png;base64,")), 3 + c.bigReferences - c.bigKept) << c.name;
        // The limit bounds the growth over the given HTML, not the total size of the page.
        EXPECT_LE(page.size(), html.size() + tavrel::import::mailInliningGrowthLimit) << c.name;
    }
}

struct StyleCase
{
    const char *name;
    QString html;
    QString expectedStart; // the result up to the style block
    QString expectedEnd;   // and after it
};

// The opening tag that is matched comes back in lower case with its attributes kept, while the
// closing BODY tag stays as written. A fragment with neither head nor body is wrapped whole.
TEST(MailStyle, GoesIntoTheHeadOrMakesOne)
{
    const std::vector<StyleCase> cases = {
        {"head", QStringLiteral("<html><HEAD><title>t</title></head><body>x</body></html>"), QStringLiteral("<html><head><style>"),
         QStringLiteral("</style><title>t</title></head><body>x</body></html>")},
        {"head with attributes", QStringLiteral("<html><head id=\"h\"><title>t</title></head></html>"),
         QStringLiteral("<html><head id=\"h\"><style>"), QStringLiteral("</style><title>t</title></head></html>")},
        {"body only", QStringLiteral("<html><BODY class=\"m\">x</BODY></html>"), QStringLiteral("<html><head><style>"),
         QStringLiteral("</style></head><body class=\"m\">x</BODY></html>")},
        {"fragment", QStringLiteral("<p>x</p>"), QStringLiteral("<html><head><style>"),
         QStringLiteral("</style></head><body><p>x</p></body></html>")},
    };
    for (const StyleCase &c : cases) {
        const QString result = tavrel::import::qzAddingMailStyle(c.html);
        EXPECT_TRUE(result.startsWith(c.expectedStart)) << c.name << ": " << result.toStdString();
        EXPECT_TRUE(result.endsWith(c.expectedEnd)) << c.name << ": " << result.toStdString();
        // Start and end alone would also match a result with a second style block in between.
        EXPECT_EQ(result.count(QStringLiteral("<style>")), 1) << c.name;
        EXPECT_TRUE(result.contains(QStringLiteral("*[style*=\"linear-gradient\"] {\n    background-image: none !important;")))
            << c.name;
    }
}

// The ampersand has to be escaped before the angle bracket, or the & of a fresh &lt; would be
// escaped again. Here "<&" becomes "&lt;&amp;", and a literal "&lt;" in the text becomes
// "&amp;lt;", so it shows as typed. The <br> has to come after both, or it would turn into text
// itself; the last line has no newline and gets none.
TEST(MailPlainText, EscapesEveryMarkupSignInOrder)
{
    const QString page = tavrel::import::qzHTMLDocumentForPlainText(QStringLiteral("a <& b\n&lt;"));
    EXPECT_TRUE(page.contains(QStringLiteral("<body>\na &lt;&amp; b<br>\n&amp;lt;\n</body>\n</html>")))
        << page.toStdString();
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"UTF-8\">")));
}

} // namespace
