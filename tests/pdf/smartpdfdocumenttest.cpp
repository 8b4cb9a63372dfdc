/*
 * Feeds in-memory PDFs to SmartPDFDocument::fromData and checks the pages, attributes and error
 * codes that come back. The pdftest fixtures build the small inputs, from page specs or, where
 * exact object numbers matter, from raw object lists; two tests also read PDFs from disk. What the
 * document writes is checked by opening the bytes of dataRepresentation again, so a round trip
 * counts and not the exact bytes.
 */
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "support/pdffixtures.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::LogCapture;

using namespace tavrel::pdf;
using pdftest::makePdf;
using pdftest::textPage;

TEST(SmartPDFDocument, OpensPagesWithInitialFields)
{
    const auto doc = SmartPDFDocument::fromData(makePdf({textPage("one"), textPage("two"), textPage("three")}));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 3);
    const auto pages = doc->smartPages();
    ASSERT_EQ(pages.size(), 3u);
    for (const auto &p : pages) {
        // The three optional fields start unset, while the text rotation has a real starting value
        // of 0.
        EXPECT_FALSE(p->foundPage());
        EXPECT_EQ(p->textRotation(), 0);
        EXPECT_FALSE(p->watermarkText());
        EXPECT_FALSE(p->id());
    }
    EXPECT_EQ(pages[1]->string(), QStringLiteral("two"));
    // Indexes count from zero, so 3 is the first one past the end of three pages. Both ends answer
    // with null.
    EXPECT_FALSE(doc->smartPage(3));
    EXPECT_FALSE(doc->smartPage(-1));
}

TEST(SmartPDFDocument, RefusesBadInputWithClearError)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        PdfErrorCode code;
    };
    QByteArray truncated = makePdf({textPage("x")});
    // Thirty bytes still hold the PDF header, which is why damaged is expected and not notPdf, but
    // the objects and the trailer are gone.
    truncated.truncate(30);
    // The codes follow how far reading gets: no bytes at all, bytes without a PDF header, and a
    // header with nothing usable behind it.
    const Case cases[] = {
        {"empty", QByteArray(), PdfErrorCode::empty},
        {"text", QByteArray("hello world, no pdf here"), PdfErrorCode::notPdf},
        {"png header", QByteArray("\x89PNG\r\n\x1a\n", 8), PdfErrorCode::notPdf},
        {"header only", QByteArray("%PDF-1.4\n"), PdfErrorCode::damaged},
        {"truncated", truncated, PdfErrorCode::damaged},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so that a code left by the case before cannot pass for this
        // one.
        PdfError error;
        EXPECT_FALSE(SmartPDFDocument::fromData(c.data, &error)) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.message.toStdString();
        EXPECT_FALSE(error.message.isEmpty()) << c.name;
    }
}

TEST(SmartPDFDocument, EmptyDocumentHasNoPagesAndEmptyAttributes)
{
    const auto doc = SmartPDFDocument::create();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_TRUE(doc->userInfo().isEmpty());
    // Qt counts a null and an empty QString as equal, so these checks accept either.
    EXPECT_EQ(doc->title(), QString());
    EXPECT_EQ(doc->author(), QString());
    EXPECT_EQ(doc->creator(), QString());
    EXPECT_EQ(doc->producer(), QString());
}

TEST(SmartPDFDocument, AttributesTravelWithTheWrittenBytes)
{
    const auto doc = SmartPDFDocument::fromData(makePdf({textPage("a")}));
    ASSERT_TRUE(doc);
    LogCapture log;
    doc->setCreator(QStringLiteral("Tavrel"));
    doc->setProducer(QStringLiteral("first"));
    // The second call must replace the first value. Greek and Cyrillic letters are not in PDF's
    // single-byte text encoding, so they come back intact only if written as a Unicode string.
    doc->setProducer(QStringLiteral("Ελληνικά и кириллица"));
    EXPECT_EQ(doc->creator(), QStringLiteral("Tavrel")) << log.messages().join("\n").toStdString();
    const auto bytes = doc->dataRepresentation();
    ASSERT_TRUE(bytes);
    const auto again = SmartPDFDocument::fromData(*bytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->producer(), QStringLiteral("Ελληνικά и кириллица"));
    EXPECT_EQ(again->creator(), QStringLiteral("Tavrel"));
    // The author was not set, and writing must not fill it in.
    EXPECT_EQ(again->author(), QString());
}

// A page listed in the tree whose object MuPDF cannot load (found by the
// fuzz target): every operation fails cleanly.
TEST(SmartPDFDocument, UnloadablePageFailsCleanly)
{
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/tests/pdf/data/unloadable-page.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    PdfError error;
    const auto doc = SmartPDFDocument::fromData(file.readAll(), &error);
    // Both outcomes are accepted: the file may be refused, but then with an error code, or it
    // opens and its pages have to cope.
    if (!doc) {
        EXPECT_NE(error.code, PdfErrorCode::none);
        return;
    }
    for (const auto &page : doc->smartPages()) {
        // The results are not looked at; what counts is that each call returns instead of crashing
        // or throwing.
        page->text();
        SmartPDFPageError renderError = SmartPDFPageError::none;
        page->renderImage(36, &renderError);
        page->clone();
    }
    doc->dataRepresentation();
}

TEST(SmartPDFDocument, OpensALargeFlatPageList)
{
    // 20000 pages in one Kids array: one walk, not a walk per page.
    std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                       "<< /Length 1 >>\nstream\n \nendstream"};
    // An object's number is its position in the vector plus one: catalog 1, page tree 2, shared
    // content stream 3. The page tree's slot stays empty until the list of kids is complete.
    QByteArray kids;
    for (int i = 0; i < 20000; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 3 0 R >>");
        // The size is read after the push, so it is the number of the page just added: 4 for the
        // first page, 20003 for the last.
        kids += QByteArray::number(qulonglong(objects.size())) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 20000 >>";
    const auto doc = SmartPDFDocument::fromData(pdftest::makePdfFromObjects(objects));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageCount(), 20000);
    EXPECT_EQ(doc->smartPage(19999)->boundsForBox(), QRectF(0, 0, 10, 10));
}

// Whether a PDF may carry attached files decides whether an import looks
// for an embedded e-invoice at all, so a listed file must never be missed.
TEST(SmartPDFDocument, TellsWhetherItsCatalogListsAttachedFiles)
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    const QByteArray pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const QByteArray spec = "<< /Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) >>";
    struct Case
    {
        const char *name;
        QByteArray pdf;
        bool listed;
    };
    QByteArray damaged = pdftest::makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", pages, page});
    // The inserted 9 becomes the first digit of the offset: 400, say, would read as 9400, far past
    // the end of so small a file.
    damaged.replace("startxref\n", "startxref\n9"); // the table is not where it says: repaired
    // The repaired file has the same catalog as the plain one and lists nothing, yet true is
    // expected. After a repair the answer leans towards yes, so true means that files are
    // possible, not that there are some.
    const Case cases[] = {
        {"plain", pdftest::makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", pages, page}), false},
        {"names without files", pdftest::makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R /Names << /Dests << >> >> >>", pages, page}), false},
        {"embedded files", pdftest::makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(factur-x.xml) 4 0 R] >> >> >>", pages, page, spec}), true},
        {"associated files only", pdftest::makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R /AF [4 0 R] >>", pages, page, spec}), true},
        {"repaired", damaged, true},
    };
    for (const Case &c : cases) {
        const auto doc = SmartPDFDocument::fromData(c.pdf);
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(doc->mayHoldAttachedFiles(), c.listed) << c.name;
    }
    QFile einvoice(testsupport::dataPath(QStringLiteral("einvoice/EN16931_Einfach.pdf")));
    ASSERT_TRUE(einvoice.open(QIODevice::ReadOnly));
    const auto doc = SmartPDFDocument::fromData(einvoice.readAll());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->mayHoldAttachedFiles());
}
