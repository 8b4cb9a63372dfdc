/*
 * Writes documents as PDF/A-2b through SmartPDFDocument and its manager and hands the bytes to the
 * separate checker in pdftest. Inputs are small PDFs built in memory, or fixture folders. Most
 * tests follow one path: open the bytes, ask dataRepresentation() for the archival flavour, then
 * expect an empty fault list or a PdfError that says why the document was refused. Fault lists are
 * joined into one string and compared with "", so a failing test prints the broken rules
 * themselves. Plain output of the same document serves as the reference for text and looks.
 */
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpage.h"

#include "pdfachecker.h"
#include "support/pdffixtures.h"

#include "common/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tavrel::pdf;
using pdftest::archivalFaults;
using pdftest::makePdf;
using pdftest::makePdfFromObjects;

namespace {

// LZW data as the simplest encoder writes it: a clear code, every byte as a
// literal nine-bit code, the end code.
QByteArray lzw(const QByteArray &data)
{
    // Good for short data alone: a decoder adds a table entry for nearly each code and moves on to
    // ten-bit codes after roughly 250 of them, while this encoder stays at nine. kText has 42
    // characters.
    std::vector<int> codes{256};
    for (char c : data)
        codes.push_back(uchar(c));
    codes.push_back(257);
    QByteArray out;
    quint32 acc = 0;
    int bits = 0;
    // Packs the codes with the highest bit first. Code 256 gives the byte 0x80 and leaves one bit;
    // 'B' (66) brings that to ten bits, which gives 0x10 and leaves two. At most 16 bits are
    // pending, so older bits shifted out of acc do not matter.
    for (int code : codes) {
        acc = (acc << 9) | quint32(code);
        bits += 9;
        while (bits >= 8) {
            out += char((acc >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    // Fills the last byte with zero bits on the right. For kText, 44 codes make 396 bits: 49 full
    // bytes and 4 bits over, so 50 bytes in all.
    if (bits > 0)
        out += char((acc << (8 - bits)) & 0xFF);
    return out;
}

// Several hand-built files below share this content. It needs a font named F1 in the page's
// resources.
const QByteArray kText = "BT /F1 12 Tf 100 700 Td (Invoice 42) Tj ET";

// A page whose document and page carry scripts and other actions, an
// annotation that is hidden, one without appearance, a link that launches a
// program and a content stream in LZW.
QByteArray scriptedPdf()
{
    // Each string is one object, numbered from 1 in the order given, and the references rely on
    // it: 3 is the font, 4 the page, 5 the content and 6 to 8 the annotations. Inserting an object
    // means renumbering them.
    return makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /JavaScript /JS (app.alert\\(1\\)) >>"
        " /AA << /WC << /S /JavaScript /JS (x) >> >>"
        " /Names << /JavaScript << /Names [(a) << /S /JavaScript /JS (y) >>] >> >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>"
        " /Contents 5 0 R /AA << /O << /S /JavaScript /JS (z) >> >> /Annots [6 0 R 7 0 R 8 0 R] >>",
        pdftest::stream("/Filter /LZWDecode", lzw(kText)),
        "<< /Type /Annot /Subtype /Link /Rect [100 690 200 715] /Border [0 0 0]"
        " /A << /S /Launch /F (calc.exe) >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /F 2 /C [1 0 0] /AA << /E << /S /JavaScript /JS (w) >> >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [300 50 400 150] /C [0 0 1] >>",
    });
}

struct Input
{
    const char *name;
    // A factory rather than a finished document, so each input is built inside the loop, under its
    // own trace name.
    std::function<std::shared_ptr<SmartPDFDocument>()> make;
    QString expectedText;
};

// The page itself draws just a filled rectangle, so the expected word "Rechnung" can come from
// nowhere but the text layer; the watermark adds a different word.
std::shared_ptr<SmartPDFDocument> layeredDocument()
{
    pdftest::PageSpec spec;
    spec.content = "0.2 0.4 0.6 rg 20 30 100 50 re f";
    auto doc = SmartPDFDocument::fromData(makePdf({spec}));
    TextLayer layer;
    layer.width = 595;
    layer.height = 842;
    TextLayerItem word;
    word.text = QStringLiteral("Rechnung");
    word.box = TextLayerBox{100, 100, 120, 20};
    layer.items = std::vector<TextLayerItem>{word};
    doc->smartPage(0)->setFoundPage(layer);
    doc->smartPage(0)->setWatermarkText(QStringLiteral("PAID"));
    return doc;
}

} // namespace

// Every kind of input this system writes ends up as a file that keeps the
// listed rules of PDF/A-2b, with its text; the plain output of the same
// document breaks them (so the checker sees what it claims to).
TEST(ArchivalOutput, ConformsForEachKindOfInput)
{
    // The font without an Encoding entry is read by the standard encoding, where the plain
    // apostrophe is a curly quote and octal 253 and 273 are the guillemets. Its expected text
    // therefore differs from the bytes in the content stream. The encrypted input opens without a
    // password, yet its archive must pass the checker's test for encryption.
    const Input inputs[] = {
        {"standard font", [] { return SmartPDFDocument::fromData(makePdf({pdftest::textPage("Invoice 42")})); },
         QStringLiteral("Invoice 42")},
        {"text layer and watermark", layeredDocument, QStringLiteral("Rechnung")},
        {"scripts, actions, hidden annotation, LZW", [] { return SmartPDFDocument::fromData(scriptedPdf()); },
         QStringLiteral("Invoice 42")},
        {"standard font in its own encoding",
         [] {
             return SmartPDFDocument::fromData(makePdfFromObjects(
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>"
                  " /Contents 5 0 R >>",
                  pdftest::stream("", "BT /F1 14 Tf 100 700 Td (It's \\253ok\\273) Tj ET")}));
         },
         QStringLiteral("It\u2019s \u00abok\u00bb")},
        {"encrypted input",
         [] { return SmartPDFDocument::fromData(pdftest::encryptedCopy(makePdf({pdftest::textPage("Invoice 42")}))); },
         QStringLiteral("Invoice 42")},
    };
    for (const Input &in : inputs) {
        SCOPED_TRACE(in.name);
        auto doc = in.make();
        ASSERT_TRUE(doc);
        const auto plain = doc->dataRepresentation();
        ASSERT_TRUE(plain);
        // Guards the test itself: if the plain file had no faults either, an empty list for the
        // archive would prove nothing.
        EXPECT_FALSE(archivalFaults(*plain).isEmpty());
        PdfError error;
        const auto archived = doc->dataRepresentation(&error, PdfFlavour::pdfA2b);
        ASSERT_TRUE(archived) << error.message.toStdString();
        EXPECT_EQ(archivalFaults(*archived).join(u'\n').toStdString(), "");
        auto again = SmartPDFDocument::fromData(*archived);
        ASSERT_TRUE(again);
        // The plain copy, not doc, is the reference, so both sides of the text and picture
        // comparisons have been written and read back.
        auto shownPlain = SmartPDFDocument::fromData(*plain);
        EXPECT_TRUE(again->string().contains(in.expectedText)) << again->string().toStdString();
        EXPECT_EQ(again->string(), shownPlain->string());
        // The page looks as it did: embedded standard fonts are the outlines
        // a reader puts in for the missing ones.
        EXPECT_EQ(again->smartPage(0)->renderImage(72), shownPlain->smartPage(0)->renderImage(72));
    }
}

// Every page's badge names the standard fonts in dictionaries of its own;
// the archive holds each font program once.
TEST(ArchivalOutput, EmbedsEachStandardFontOnce)
{
    // The pages are blank, so the fonts in the archive come from the badge. Two fonts embedded
    // anew for each of the four pages would make eight programs instead of the two expected.
    pdftest::PageSpec spec;
    spec.content = " ";
    auto doc = SmartPDFDocument::fromData(makePdf({spec, spec, spec, spec}));
    ASSERT_TRUE(doc);
    for (int i = 0; i < doc->pageCount(); ++i)
        doc->smartPage(i)->setWatermarkText(QStringLiteral("PAID"));
    const auto archived = doc->dataRepresentation(nullptr, PdfFlavour::pdfA2b);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archivalFaults(*archived).join(u'\n').toStdString(), "");
    // The badge's page resources name Helvetica and Helvetica-Bold.
    EXPECT_EQ(archived->count("/FontFile3"), 2);
}

// Each case must open and be written as plain PDF, and then be refused as an archive with
// notArchivable and a message that names the obstacle.
TEST(ArchivalOutput, RefusesWhatAnArchiveCannotHoldWithoutLosingIt)
{
    struct Case
    {
        const char *name;
        QByteArray pdf;
        // Has to occur in the error message. The member after it is checked as well unless it is
        // null.
        const char *reason;
        const char *named = nullptr; // what stands in the way, by name or page
    };
    // Serves as object 5 in the cases that use it, with the font as object 3 and the content as
    // object 4; their object lists have to keep that order.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>"
                            " /Contents 4 0 R >>";
    // The k operator sets a CMYK fill colour ahead of the text. This page is put second in its
    // document, so the message has to find the right page number, not just report the first.
    pdftest::PageSpec cmykText = pdftest::textPage("Invoice 42");
    cmykText.content.prepend("0 0 0 1 k ");
    // The image's one pixel is four bytes, three of them zero, so its length is passed explicitly;
    // otherwise the array would end at the first zero.
    const Case cases[] = {
        {"attached file",
         makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(invoice.xml) 6 0 R] >> >> >>",
                             "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                             pdftest::stream("", kText), page,
                             "<< /Type /Filespec /F (invoice.xml) /EF << /F 7 0 R >> >>",
                             pdftest::stream("/Type /EmbeddedFile", "<Invoice/>")}),
         "embedded files"},
        {"font that is not a standard one",
         makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                             "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding"
                             " /FirstChar 32 /LastChar 32 /Widths [278] >>",
                             pdftest::stream("", kText), page}),
         "font", "font Arial is not embedded on page 1"},
        {"sound annotation",
         makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                             pdftest::stream("", kText),
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Annots [6 0 R] >>",
                             "<< /Type /Annot /Subtype /Sound /Rect [0 0 10 10] >>"}),
         "multimedia"},
        {"CMYK text colour", makePdf({pdftest::textPage("Page one"), cmykText}), "CMYK",
         "page 2 paints in device CMYK"},
        {"CMYK image",
         makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                             pdftest::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK"
                                             " /BitsPerComponent 8",
                                             QByteArray("\x00\x00\x00\xFF", 4)),
                             pdftest::stream("", "q 100 0 0 100 0 0 cm /Im1 Do Q"),
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
                             " /Resources << /XObject << /Im1 3 0 R >> >> >>"}),
         "CMYK", "page 1 paints in device CMYK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = SmartPDFDocument::fromData(c.pdf);
        ASSERT_TRUE(doc);
        // Shows that the refusal below comes from the archival flavour and not from a document
        // that cannot be written at all.
        ASSERT_TRUE(doc->dataRepresentation()); // written fine as plain PDF
        PdfError error;
        EXPECT_FALSE(doc->dataRepresentation(&error, PdfFlavour::pdfA2b));
        EXPECT_EQ(error.code, PdfErrorCode::notArchivable);
        EXPECT_TRUE(error.message.contains(QLatin1String(c.reason))) << error.message.toStdString();
        if (c.named) {
            EXPECT_TRUE(error.message.contains(QLatin1String(c.named))) << error.message.toStdString();
        }
    }
}

// The packet states the information entries exactly, also for text that
// needs escaping in XML and for a creation date with an offset.
TEST(ArchivalOutput, MetadataMatchesTheDocumentInformation)
{
    // The date has an offset other than zero, so a conversion to UTC on the way would show up in
    // both expected strings below.
    const QByteArray dated = pdftest::withInfoEntry(makePdf({pdftest::textPage("Invoice 42")}), "CreationDate",
                                                    "D:20240301120000+01'00'");
    auto doc = SmartPDFDocument::fromData(dated);
    ASSERT_TRUE(doc);
    // Besides markup characters the title ends in the control character 1, which XML 1.0 cannot
    // hold even when escaped.
    doc->setTitle(QStringLiteral("<Rechnung> & \"M\u00fcller\"\x01"));
    doc->setAuthor(QStringLiteral("K\u00e4the"));
    const auto archived = doc->dataRepresentation(nullptr, PdfFlavour::pdfA2b);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archivalFaults(*archived).join(u'\n').toStdString(), "");
    // The control character is gone from the Info entry too. Had it been removed from the packet
    // alone, the two would differ and the checker would report the title.
    EXPECT_EQ(pdftest::infoEntry(*archived, "Title"), QStringLiteral("<Rechnung> & \"M\u00fcller\""));
    EXPECT_EQ(pdftest::infoEntry(*archived, "CreationDate"), QStringLiteral("D:20240301120000+01'00'"));
    const QByteArray xmp = pdftest::metadataPacket(*archived);
    EXPECT_TRUE(xmp.contains("<xmp:CreateDate>2024-03-01T12:00:00+01:00</xmp:CreateDate>")) << xmp.toStdString();
    // Compares raw UTF-8: the two bytes C3 BC are the u with umlaut, which stays unescaped while
    // the markup characters and quotes become entities.
    EXPECT_TRUE(xmp.contains("&lt;Rechnung&gt; &amp; &quot;M\xC3\xBCller&quot;")) << xmp.toStdString();
    // A document without a readable creation date gets the writing time.
    auto undated = SmartPDFDocument::fromData(pdftest::withInfoEntry(makePdf({pdftest::textPage("x")}), "CreationDate", "yesterday"));
    const auto second = undated->dataRepresentation(nullptr, PdfFlavour::pdfA2b);
    ASSERT_TRUE(second);
    EXPECT_EQ(archivalFaults(*second).join(u'\n').toStdString(), "");
    // Equal strings show that the unreadable date was replaced by the same time that is given as
    // the modification date.
    EXPECT_EQ(pdftest::infoEntry(*second, "CreationDate"), pdftest::infoEntry(*second, "ModDate"));
}

// The flag passed to documentData() chooses the flavour. The archive is requested first and the
// plain copy second, from the same manager, so the last check also shows that no metadata stream
// is carried over from the first request.
TEST(ArchivalOutput, ManagerWritesPdfAOnlyWhenAsked)
{
    SmartPDFDocumentManagerGeneric manager;
    ASSERT_TRUE(manager.load(makePdf({pdftest::textPage("Invoice 42")})));
    const auto archived = manager.documentData(true);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archivalFaults(*archived).join(u'\n').toStdString(), "");
    EXPECT_EQ(pdftest::infoEntry(*archived, "Producer"), manager.pdfProducer());
    EXPECT_EQ(pdftest::infoEntry(*archived, "Creator"), manager.pdfProducer());
    // Looks at the document held by the manager, not at the bytes written: its producer has to
    // agree as well.
    EXPECT_EQ(manager.pdfDoc()->producer(), manager.pdfProducer());
    const auto plain = manager.documentData(false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(pdftest::metadataPacket(*plain).isEmpty());
}

// Outside documents either come out as archives that keep the rules and
// their text, or are refused for what an archive cannot hold; never a false
// claim, never a crash. E-invoices carry their data as an attached file, so
// they stay what they are.
TEST(ArchivalOutput, FixtureDocumentsConformOrAreRefused)
{
    // Bounds on the share of a folder's files that may come out as archives. 0 to 0 demands that
    // no file does; 0 to 100 sets no bound, leaving the checks on each file.
    struct Set
    {
        const char *folder;
        int minArchivedPercent;
        int maxArchivedPercent;
    };
    const Set sets[] = {{"invoices", 90, 100}, {"pdf-faults", 0, 100}, {"einvoice/zugferd-1.0", 0, 0}};
    for (const Set &set : sets)
        TAVREL_SKIP_WITHOUT_FIXTURES(QString::fromLatin1(set.folder));
    for (const Set &set : sets) {
        const QDir dir(testsupport::fixturePath(QString::fromLatin1(set.folder)));
        const QStringList files = dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        // GTEST_SKIP leaves the whole test, so the sets after an empty folder are not looked at
        // either.
        if (files.isEmpty())
            GTEST_SKIP() << "no PDFs in " << dir.path().toStdString();
        int archived = 0;
        for (const QString &name : files) {
            SCOPED_TRACE(std::string(set.folder) + "/" + name.toStdString());
            auto doc = SmartPDFDocument::fromFile(dir.filePath(name));
            // Such a file still counts in files.size(), so it lowers the share of archived files
            // measured below.
            if (!doc)
                continue; // unreadable on purpose
            PdfError error;
            const auto bytes = doc->dataRepresentation(&error, PdfFlavour::pdfA2b);
            if (!bytes) {
                // Damage that keeps the plain copy from being written
                // keeps the archive from it too.
                if (error.code != PdfErrorCode::notArchivable) {
                    // For an error other than notArchivable the plain flavour must fail as well;
                    // otherwise the archival path would have lost a document that can be written.
                    EXPECT_FALSE(doc->dataRepresentation()) << error.message.toStdString();
                }
                continue;
            }
            ++archived;
            // Each archive that was produced must be free of faults, whatever the bounds of its
            // set allow.
            EXPECT_EQ(archivalFaults(*bytes).join(u'\n').toStdString(), "");
            auto again = SmartPDFDocument::fromData(*bytes);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->pageCount(), doc->pageCount());
            // simplified() reduces runs of whitespace to single blanks, so the words and their
            // order are compared but not line breaks or spacing.
            EXPECT_EQ(again->string().simplified(), doc->string().simplified());
        }
        // Multiplying both sides avoids the rounding of an integer division. With 20 files and a
        // minimum of 90, 18 archives pass (1800 >= 1800) and 17 do not.
        EXPECT_GE(archived * 100, set.minArchivedPercent * files.size()) << set.folder;
        EXPECT_LE(archived * 100, set.maxArchivedPercent * files.size()) << set.folder;
    }
}
