#include "support/importfixture.h"

#include "import/operation/importassets.h"
#include "import/operation/kvimportoperation.h"
#include "import/queue/kvimportsession.h"
#include "import/web/importwebrenderer.h"
#include "import/convert/webcontent.h"

#include "pdf/smartpdfdocument.h"
#include "support/loopbackservice.h"
#include "support/heldmodifierkeys.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>

using namespace importtest;
using tavrel::import::ImportSessionPtr;
using tavrel::import::KVImportSession;

using testsupport::fileBytes;

namespace {

QByteArray invoicePDF() { return fileBytes(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf"))); }

struct Part
{
    QByteArray type;
    QByteArray fileName;
    QByteArray bytes;
};

// A mixed message with a plain body and these parts as base64 attachments.
QByteArray mailWith(const QByteArray &subject, const QByteArray &body, const QList<Part> &parts)
{
    QByteArray mail = "From: billing@example.com\r\nTo: office@example.com\r\nSubject: " + subject +
                      "\r\nDate: Thu, 07 Mar 2024 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
                      "--mix\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
    for (const Part &part : parts) {
        mail += "--mix\r\nContent-Type: " + part.type + "; name=\"" + part.fileName +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
                part.fileName + "\"\r\n\r\n";
        const QByteArray encoded = part.bytes.toBase64();
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            mail += encoded.mid(at, 76) + "\r\n";
    }
    return mail + "--mix--\r\n";
}

// The PDF layer reads the bytes as a document with a page that shows the text.
::testing::AssertionResult isPDFShowing(const QByteArray &bytes, const QString &text)
{
    const auto doc = tavrel::pdf::SmartPDFDocument::fromData(bytes);
    if (!doc || doc->pageCount() < 1)
        return ::testing::AssertionFailure() << "no PDF page in " << bytes.size() << " bytes";
    if (!doc->string().contains(text))
        return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" not in: " << doc->string().toStdString();
    return ::testing::AssertionSuccess();
}

ImportSessionPtr manualSession(bool altMode)
{
    auto session = std::make_shared<KVImportSession>(noModifierKeys());
    session->isManualMode = true;
    session->isAltMode = altMode;
    return session;
}

class ImportWebPipeline : public ImportLibraryTest
{
protected:
    void SetUp() override
    {
        web = tavrel::import::makeWebContentRenderer();
        ImportLibraryTest::SetUp();
    }
    void TearDown() override
    {
        first.reset();
        // Renders that outlived their import end before the engine goes.
        EXPECT_TRUE(testsupport::spinUntil([] { return tavrel::import::webContentConversionsInFlight() == 0; }, 30000));
    }
};

} // namespace

// Mails and HTML files through the queue: which part becomes the document's
// PDF, its title and date, and the source kept as the original beside it.
TEST_P(ImportWebPipeline, MailsAndHTMLBecomeDocumentsWithTheirSourceAsOriginal)
{
    const QByteArray pdf = invoicePDF();
    ASSERT_FALSE(pdf.isEmpty());
    const QDate kMailDay(2024, 3, 7);
    // The date printed on the invoice: what is read in the document wins
    // over what came with it, for a mail as for any file.
    const QDate kInvoiceDay(2023, 7, 13);
    struct Case
    {
        const char *file;
        QByteArray bytes;
        bool altMode;
        const char *title;
        // The mail's day, unless the attached invoice names its own.
        std::optional<QDate> date;
        // The attachment taken as the document's PDF; none when the body
        // or page is laid out, which then shows this text.
        std::optional<QByteArray> attachment;
        const char *shown;
    };
    const Case cases[] = {
        {"attached.eml", mailWith("Invoice 17", "See the attachment.", {{"application/pdf", "invoice-17.pdf", pdf}}),
         false, "invoice-17.pdf", kInvoiceDay, pdf, nullptr},
        {"image-first.eml",
         mailWith("Scan", "Two files.", {{"image/jpeg", "photo.jpg", fileBytes(testsupport::dataPath(QStringLiteral("invoices/doc-12.jpg")))},
                                         {"application/octet-stream", "Receipt.PDF", pdf}}),
         false, "Receipt.PDF", kInvoiceDay, pdf, nullptr},
        {"body-only.eml", mailWith("Workshop receipt", "Paid in full for the workshop.", {}), false, "Workshop receipt",
         kMailDay, std::nullopt, "Paid in full for the workshop."},
        // Alt mode lays the body out even when a PDF is attached.
        {"alt-mode.eml", mailWith("Body wanted", "Keep this body text.", {{"application/pdf", "ignored.pdf", pdf}}), true,
         "Body wanted", kMailDay, std::nullopt, "Keep this body text."},
        // A PDF the PDF layer cannot open is no document file: the body
        // stands in, and the message with it stays the original.
        {"damaged-attachment.eml",
         mailWith("Damaged scan", "The scanner sent this.", {{"application/pdf", "scan.pdf", "%PDF-1.7\nthis is no PDF at all"}}),
         false, "Damaged scan", kMailDay, std::nullopt, "The scanner sent this."},
        {"page.html", "<html><body><h1>Order confirmation</h1><p>Order 4711 shipped.</p></body></html>", false, "page.html",
         std::nullopt, std::nullopt, "Order 4711 shipped."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString folder = testsupport::freshDir(name + QStringLiteral("-") + QString::fromLatin1(c.file));
        const QString path = fileWith(folder, QString::fromLatin1(c.file), c.bytes);
        const ImportSessionPtr session = manualSession(c.altMode);
        ASSERT_TRUE(runBatch(first->importer(), {QUrl::fromLocalFile(path)}, session));
        EXPECT_EQ(session->errorMessages(), QStringList());
        EXPECT_EQ(session->importCount(), 1);

        const auto doc = documentTitled(first->library(), QString::fromLatin1(c.title));
        ASSERT_TRUE(doc) << "titles: " << [&] {
            QStringList titles;
            for (const StoredDocument &d : storedDocuments(first->library()))
                titles << d.title;
            return titles.join(QStringLiteral(", ")).toStdString();
        }();
        EXPECT_FALSE(doc->busy);
        if (c.date) {
            EXPECT_EQ(doc->date, *c.date);
        }
        const auto stored = tavrel::import::readStoredAsset(first->library(), doc->asset);
        ASSERT_TRUE(stored);
        if (c.attachment) {
            EXPECT_EQ(*stored, *c.attachment);
        } else {
            EXPECT_TRUE(isPDFShowing(*stored, QString::fromLatin1(c.shown)));
        }
        ASSERT_FALSE(doc->assetOriginal.isEmpty());
        EXPECT_EQ(tavrel::import::readStoredAsset(first->library(), doc->assetOriginal), c.bytes);
    }
    EXPECT_EQ(storedDocuments(first->library()).size(), std::size(cases));
}

// A mail or page that cannot become a PDF: a clear entry in the batch, and
// nothing of it in the store or among the library's stored files.
TEST_P(ImportWebPipeline, BrokenMailAndHTMLFailWithClearEntriesAndLeaveNothingBehind)
{
    struct Broken
    {
        const char *file;
        QByteArray bytes;
        const char *error;
        // The entry names the document's title when the handler set one
        // before failing, the file name otherwise.
        const char *named = nullptr;
    };
    const Broken broken[] = {
        {"garbage.eml", QByteArray("\x00\x01\x02\xff\xfe garbage \x00\x00", 17), "Email has not been handled due to internal error. Please contact support for help."},
        {"empty.eml", "", "File has no content"},
        {"no-body.eml", "From: a@example.com\r\nSubject: Nothing in it\r\nDate: Thu, 07 Mar 2024 12:00:00 +0000\r\n\r\n",
         "Email has not been handled due to internal error. Please contact support for help.", "Nothing in it"},
        {"empty.html", "", "File has no content"},
    };
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    for (const Broken &b : broken)
        fileWith(folder, QString::fromLatin1(b.file), b.bytes);
    const ImportSessionPtr session = manualSession(false);
    ASSERT_TRUE(runBatch(first->importer(), {QUrl::fromLocalFile(folder)}, session));
    const QStringList errors = session->errorMessages();
    EXPECT_EQ(errors.size(), int(std::size(broken))) << errors.join(QLatin1Char('\n')).toStdString();
    for (const Broken &b : broken)
        EXPECT_TRUE(errors.contains(QString::fromLatin1(b.named ? b.named : b.file) + QStringLiteral(": ") + QString::fromLatin1(b.error)))
            << b.file << "\n" << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(session->importCount(), 0);
    EXPECT_TRUE(storedDocuments(first->library()).empty());
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), 0);
}

// What a page or a mail from outside loads is refused like an address it
// names: nothing of it reaches a service on this computer.
TEST_P(ImportWebPipeline, PagesAndMailsReachNoServiceOnThisComputer)
{
    LoopbackService service;
    ASSERT_TRUE(service.isListening());
    const QByteArray image = "<img src='" + service.address("/pixel.png") + "'>";
    const QByteArray mail = "From: billing@example.com\r\nSubject: Newsletter\r\nDate: Thu, 07 Mar 2024 12:00:00 +0000\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Mail body text</p>" + image + "\r\n";
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    fileWith(folder, QStringLiteral("page.html"), "<p>Page body text</p>" + image);
    fileWith(folder, QStringLiteral("newsletter.eml"), mail);
    const ImportSessionPtr session = manualSession(false);
    ASSERT_TRUE(runBatch(first->importer(), {QUrl::fromLocalFile(folder)}, session));
    EXPECT_EQ(session->errorMessages(), QStringList());
    EXPECT_EQ(session->importCount(), 2);
    EXPECT_EQ(service.connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, ImportWebPipeline, ::testing::Values(LibraryKind::plain, LibraryKind::sealed),
                         [](const auto &info) { return info.param == LibraryKind::plain ? "plain" : "sealed"; });

// A mail body is laid out from its own bytes even when nothing else keeps
// its images away: a remote image would tell the sender that and when the
// mail was imported. A trusted page beside it shows the image would load.
TEST_P(ImportWebPipeline, MailBodiesLoadNothingFromTheNetwork)
{
    LoopbackService service;
    ASSERT_TRUE(service.isListening());
    const QByteArray image = "<img src='" + service.address("/track.png") + "'>";
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *type;
        bool reachesService;
    };
    const Case cases[] = {
        {"mail", "From: billing@example.com\r\nSubject: Newsletter\r\nDate: Thu, 07 Mar 2024 12:00:00 +0000\r\n"
                 "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Mail body text</p>" + image + "\r\n",
         "message/rfc822", false},
        {"page", "<p>Page body text</p>" + image, "text/html", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        service.reset();
        auto op = std::make_shared<tavrel::import::KVImportOperation>(first->importer().session(),
                                                                 first->importer().webContentRenderer());
        op->importSession = manualSession(false);
        op->importData = c.bytes;
        op->importUTI = QString::fromLatin1(c.type);
        op->fromOutsideInput = false;
        first->importer().addImportOperation(op);
        ASSERT_TRUE(testsupport::spinUntil([&] { return op->isFinished(); }, 60000));
        EXPECT_EQ(op->outcome(), tavrel::import::ImportOutcome::imported);
        if (c.reachesService)
            EXPECT_TRUE(testsupport::spinUntil([&] { return service.connections() > 0; }, 10000));
        else
            EXPECT_EQ(service.connections(), 0);
    }
}

// A name that resolves to this computer is this computer: a page's image
// named so does not reach the service behind it, and neither does a page
// the user names so.
TEST_P(ImportWebPipeline, PagesReachNoServiceThroughANameOfThisComputer)
{
    const QString host = QHostInfo::localHostName();
    const QHostInfo info = QHostInfo::fromName(host);
    if (host.isEmpty() || info.addresses().isEmpty() || !info.addresses().first().isLoopback())
        GTEST_SKIP() << "this computer's name does not resolve to a loopback address";
    LoopbackService service;
    ASSERT_TRUE(service.isListening());
    const QString base = QStringLiteral("http://%1:%2").arg(host).arg(service.port());
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    const QString page = fileWith(folder, QStringLiteral("page.html"),
                                  "<p>Page body text</p><img src='" + (base + QStringLiteral("/pixel.png")).toUtf8() + "'>");
    struct Case
    {
        const char *road;
        QUrl url;
        QStringList errors;
    };
    const Case cases[] = {
        {"image of a page", QUrl::fromLocalFile(page), {}},
        {"page named by the user", QUrl(base + QStringLiteral("/order")), {QStringLiteral("order: This address cannot be imported")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        const ImportSessionPtr session = manualSession(false);
        ASSERT_TRUE(runBatch(first->importer(), {c.url}, session));
        EXPECT_EQ(session->errorMessages(), c.errors);
    }
    EXPECT_EQ(service.connections(), 0);
}
