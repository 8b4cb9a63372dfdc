// The PDF layer on files as they come from outside: broken page trees,
// damaged content and objects, form fields and layers that must survive a
// move. Each file in data/faults shows one defect.

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "externaltool.h"
#include "support/pdffixtures.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel::pdf;

namespace {

QByteArray faultFile(const char *name)
{
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/tests/pdf/data/faults/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QStringList texts(const SmartPDFDocument &doc)
{
    QStringList out;
    for (const auto &page : doc.smartPages())
        out << page->string().trimmed();
    return out;
}

std::shared_ptr<SmartPDFDocument> reread(const SmartPDFDocument &doc)
{
    PdfError error;
    const auto bytes = doc.dataRepresentation(&error);
    EXPECT_TRUE(bytes) << error.message.toStdString();
    if (!bytes)
        return nullptr;
    auto again = SmartPDFDocument::fromData(*bytes, &error);
    EXPECT_TRUE(again) << error.message.toStdString();
    return again;
}

// The list and the written file agree on the pages and their order.
void expectPages(const SmartPDFDocument &doc, const QStringList &expected, const std::string &what)
{
    EXPECT_EQ(texts(doc), expected) << what;
    const auto again = reread(doc);
    ASSERT_TRUE(again) << what;
    EXPECT_EQ(texts(*again), expected) << what << " (written)";
}

// A page tree MuPDF misreads when it follows /Parent, one with an entry
// that cannot be read (an empty page stands in for it), and a sound one.
struct TreeCase
{
    const char *name;
    int pages;
    int unreadable;
    int blank = 0; // the page that stands empty, from 1
};

const TreeCase kTrees[] = {
    {"wrong_parent.pdf", 3, 0},
    {"wrong_parent_4pages.pdf", 4, 0},
    {"no_parent.pdf", 3, 0},
    {"direct_page_in_kids.pdf", 3, 0},
    {"count_too_high.pdf", 3, 1},
    {"broken_first_page.pdf", 3, 1, 1},
    {"damaged_page_type.pdf", 3, 0}, // page 2's /Type has a flipped byte
    {"good_one_page.pdf", 1, 0},
};

QByteArray treeFile(const TreeCase &c)
{
    return faultFile(c.name);
}

QStringList expectedTexts(const TreeCase &c)
{
    QStringList out;
    for (int i = 1; i <= c.pages; ++i)
        out << (i == c.blank ? QString() : QStringLiteral("Page %1 here").arg(i));
    return out;
}

QStringList firstPages(int n)
{
    return expectedTexts(TreeCase{"", n, 0});
}

} // namespace

TEST(DamagedFile, EveryPageShowsItsOwnContent)
{
    for (const TreeCase &c : kTrees) {
        PdfError error;
        const auto doc = SmartPDFDocument::fromData(treeFile(c), &error);
        ASSERT_TRUE(doc) << c.name << ": " << error.message.toStdString();
        ASSERT_EQ(doc->pageCount(), c.pages) << c.name;
        EXPECT_EQ(doc->unreadablePageCount(), c.unreadable) << c.name;
        const QStringList expected = expectedTexts(c);
        expectPages(*doc, expected, c.name);
        for (int i = 0; i < c.pages; ++i) {
            const auto page = doc->smartPage(i);
            const auto copy = page->clone();
            ASSERT_TRUE(copy) << c.name;
            EXPECT_EQ(copy->string().trimmed(), expected[i]) << c.name;
            // Page i renders differently from page 1 (its own text).
            if (i > 0) {
                EXPECT_NE(page->renderImage(36), doc->smartPage(0)->renderImage(36)) << c.name << " page " << i;
            }
            const auto alone = page->documentWithPage();
            ASSERT_TRUE(alone) << c.name;
            expectPages(*alone, {expected[i]}, c.name);
        }
    }
}

TEST(DamagedFile, PageEditsMoveThePageAskedFor)
{
    enum class Edit { moveLastOut, moveFirstOut, exchangeEnds, removeLast, removeFirst, moveInFromAnother };
    const struct
    {
        const char *name;
        Edit edit;
    } edits[] = {
        {"move last out", Edit::moveLastOut},   {"move first out", Edit::moveFirstOut},
        {"exchange ends", Edit::exchangeEnds},  {"remove last", Edit::removeLast},
        {"remove first", Edit::removeFirst},    {"move in", Edit::moveInFromAnother},
    };
    for (const TreeCase &c : kTrees) {
        if (c.pages < 2)
            continue;
        for (const auto &e : edits) {
            const std::string what = std::string(c.name) + ", " + e.name;
            const auto doc = SmartPDFDocument::fromData(treeFile(c));
            ASSERT_TRUE(doc) << what;
            const int n = doc->pageCount();
            QStringList expected = expectedTexts(c);
            PdfError error;
            switch (e.edit) {
            case Edit::moveLastOut:
            case Edit::moveFirstOut: {
                const int from = e.edit == Edit::moveLastOut ? n - 1 : 0;
                const auto other = SmartPDFDocument::create();
                const auto page = doc->smartPage(from);
                ASSERT_TRUE(other->insertPage(page, 0, &error)) << what << ": " << error.message.toStdString();
                EXPECT_EQ(page->string().trimmed(), expected[from]) << what;
                expectPages(*other, {expected[from]}, what + " (target)");
                expected.removeAt(from);
                break;
            }
            case Edit::exchangeEnds:
                ASSERT_TRUE(doc->exchangePages(0, n - 1, &error)) << what << ": " << error.message.toStdString();
                expected.swapItemsAt(0, n - 1);
                break;
            case Edit::removeLast:
            case Edit::removeFirst: {
                const int at = e.edit == Edit::removeLast ? n - 1 : 0;
                const auto page = doc->smartPage(at);
                ASSERT_TRUE(doc->removePage(at, &error)) << what << ": " << error.message.toStdString();
                EXPECT_EQ(page->string().trimmed(), expected[at]) << what;
                expected.removeAt(at);
                break;
            }
            case Edit::moveInFromAnother: {
                // The broken tree is the source: its last page lands in the
                // middle of a sound document.
                auto target = SmartPDFDocument::fromData(
                    pdftest::makePdf({pdftest::textPage("first"), pdftest::textPage("second")}));
                ASSERT_TRUE(target);
                ASSERT_TRUE(target->insertPage(doc->smartPage(n - 1), 1, &error))
                    << what << ": " << error.message.toStdString();
                expectPages(*target, {QStringLiteral("first"), expected[n - 1], QStringLiteral("second")},
                            what + " (target)");
                expected.removeAt(n - 1);
                break;
            }
            }
            expectPages(*doc, expected, what);
        }
    }
}

// An edit refused leaves the list and the tree as they were.
TEST(DamagedFile, FailedEditChangesNothing)
{
    for (const TreeCase &c : kTrees) {
        const auto doc = SmartPDFDocument::fromData(treeFile(c));
        ASSERT_TRUE(doc) << c.name;
        const int n = doc->pageCount();
        const auto other = SmartPDFDocument::create();
        ASSERT_TRUE(other->insertPage(SmartPDFPage::fromImage(QImage(8, 8, QImage::Format_RGB32)), 0));
        const struct
        {
            const char *name;
            std::function<bool(PdfError *)> edit;
        } edits[] = {
            {"exchange out of range", [&](PdfError *e) { return doc->exchangePages(0, n, e); }},
            {"remove out of range", [&](PdfError *e) { return doc->removePage(n, e); }},
            {"insert a listed page", [&](PdfError *e) { return doc->insertPage(doc->smartPage(0), 0, e); }},
            {"insert out of range", [&](PdfError *e) { return doc->insertPage(other->smartPage(0), n + 1, e); }},
            {"move out of range", [&](PdfError *e) { return other->insertPage(doc->smartPage(0), 2, e); }},
        };
        for (const auto &e : edits) {
            const std::string what = std::string(c.name) + ", " + e.name;
            PdfError error;
            EXPECT_FALSE(e.edit(&error)) << what;
            EXPECT_NE(error.code, PdfErrorCode::none) << what;
            expectPages(*doc, expectedTexts(c), what);
            EXPECT_EQ(other->pageCount(), 1) << what;
            EXPECT_EQ(doc->smartPage(0)->document(), doc) << what;
        }
    }
}

TEST(DamagedFile, DamagedHeaderStillOpens)
{
    QByteArray data = faultFile("good_one_page.pdf");
    data[2] = 'R'; // "%PRF-1.4"
    PdfError error;
    const auto doc = SmartPDFDocument::fromData(data, &error);
    ASSERT_TRUE(doc) << error.message.toStdString();
    expectPages(*doc, firstPages(1), "damaged header");
}

TEST(DamagedFile, FileWithoutReadablePageIsRefused)
{
    using pdftest::makePdfFromObjects;
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"no pages", makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})},
        {"only an unloadable page",
         makePdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R (bad) 1 >>"})},
        {"no page tree", makePdfFromObjects({"<< /Type /Catalog >>"})},
    };
    for (const auto &c : cases) {
        PdfError error;
        EXPECT_FALSE(SmartPDFDocument::fromData(c.data, &error)) << c.name;
        EXPECT_EQ(error.code, PdfErrorCode::damaged) << c.name;
    }
    // A document made here starts empty all the same.
    EXPECT_EQ(SmartPDFDocument::create()->pageCount(), 0);
}

TEST(DamagedFile, DamagedButOpenableFileIsWritten)
{
    for (const char *name : {"unreferenced_broken_object.pdf", "good_one_page.pdf"}) {
        const auto doc = SmartPDFDocument::fromData(faultFile(name));
        ASSERT_TRUE(doc) << name;
        expectPages(*doc, firstPages(doc->pageCount()), name);
        const auto bytes = doc->smartPage(0)->dataRepresentation();
        ASSERT_TRUE(bytes) << name;
        const auto single = SmartPDFDocument::fromData(*bytes);
        ASSERT_TRUE(single) << name;
        EXPECT_EQ(texts(*single), firstPages(1)) << name;
        EXPECT_EQ(doc->unreadablePageCount(), 0) << name;
    }
}

// An object the page uses that cannot be read (in an object stream, cut off
// inside an array) stops a plain write and one with garbage collection
// alike: it is written as null, as readers see it anyway.
TEST(DamagedFile, DamagedObjectInUseIsWrittenAsNull)
{
    PdfError error;
    const auto doc = SmartPDFDocument::fromData(faultFile("broken_object_in_stream.pdf"), &error);
    ASSERT_TRUE(doc) << error.message.toStdString();
    expectPages(*doc, firstPages(1), "broken annotation");
}

// A page whose media box is missing (or no rectangle) shows as US Letter, as
// other readers show it, instead of failing to render.
TEST(DamagedFile, PageWithoutMediaBoxIsLetterSized)
{
    for (const QByteArray &box : {QByteArray(), QByteArray("/MediaBox (none)"), QByteArray("/MediaBox [0 0 1]")}) {
        const auto doc = SmartPDFDocument::fromData(pdftest::makePdfFromObjects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R " + box + " /Contents 4 0 R >>",
            pdftest::stream("", "0 0 1 rg 10 10 100 100 re f"),
        }));
        ASSERT_TRUE(doc) << box.constData();
        const auto page = doc->smartPage(0);
        EXPECT_EQ(page->boundsForBox(), QRectF(0, 0, 612, 792)) << box.constData();
        const QImage image = page->renderImage(72);
        ASSERT_EQ(image.size(), QSize(612, 792)) << box.constData();
        EXPECT_EQ(qBlue(image.pixel(50, 740)), 255) << box.constData();
        EXPECT_EQ(qRed(image.pixel(50, 740)), 0) << box.constData();
    }
}

namespace {

// Mean ink per pixel: 0 for white, 255 for black.
double ink(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += 255 - qGray(image.pixel(x, y));
    return image.isNull() ? 0 : sum / (double(image.width()) * image.height());
}

QRgb pixelAt(const std::shared_ptr<SmartPDFPage> &page, QPoint p)
{
    const QImage image = page->renderImage(72);
    EXPECT_FALSE(image.isNull());
    return image.isNull() ? QRgb(0) : image.pixel(p);
}

} // namespace

TEST(DamagedFile, LayerAndBadgeSurviveDamagedContent)
{
    const auto doc = SmartPDFDocument::fromData(faultFile("unterminated_content.pdf"));
    ASSERT_TRUE(doc);
    const auto page = doc->smartPage(0);
    page->setFoundPage(pdftest::oneWordLayer(300, 200, QStringLiteral("recognised"), TextLayerBox{40, 150, 120, 20}));
    page->setWatermarkText(QStringLiteral("PAID"));
    page->setWatermarkBackgroundColor(Qt::white);
    page->setWatermarkForegroundColor(Qt::red);

    // The badge sits at the bottom centre: red there in the rendering and in
    // the written file.
    const QImage shown = page->renderImage(72);
    ASSERT_FALSE(shown.isNull());
    const auto isRed = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; };
    const auto redCount = [&](const QImage &image) {
        int n = 0;
        for (int y = 150; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += isRed(image.pixel(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GT(redCount(shown), 50);
    const auto again = reread(*doc);
    ASSERT_TRUE(again);
    const QString text = again->smartPage(0)->string();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 here"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("recognised"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PAID"))) << text.toStdString();
    EXPECT_GT(redCount(again->smartPage(0)->renderImage(72)), 50);
}

TEST(DamagedFile, PatternFilledTextRendersHatched)
{
    const QByteArray data = faultFile("pattern_filled_text.pdf");
    const auto doc = SmartPDFDocument::fromData(data);
    ASSERT_TRUE(doc);
    const QImage image = doc->smartPage(0)->renderImage(72, nullptr, RenderOptions{true});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    // The same text filled solid: the hatching leaves most of it light.
    const auto solid = SmartPDFDocument::fromData(pdftest::makePdf({[] {
        pdftest::PageSpec p = pdftest::textPage("ABC", 10, 60, 110);
        p.mediaBox = QRectF(0, 0, 300, 200);
        return p;
    }()}));
    ASSERT_TRUE(solid);
    const double hatched = ink(image);
    const double full = ink(solid->smartPage(0)->renderImage(72, nullptr, RenderOptions{true}));
    EXPECT_GT(hatched, 0.02 * full);
    EXPECT_LT(hatched, 0.3 * full);

    // And like MuPDF's own tool, where it is installed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.pdf"));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();
    if (!pdftest::runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                                     QStringLiteral("72"), QStringLiteral("-o"), out, in}))
        GTEST_SKIP() << "mutool is not installed";
    const QImage reference(out);
    ASSERT_FALSE(reference.isNull());
    EXPECT_NEAR(hatched, ink(reference), 0.1 * ink(reference));
}

TEST(DamagedFile, CopiedPageKeepsItsFormField)
{
    const QPoint inField(230, 150); // the check box's grey square, y down
    const auto isGrey = [](QRgb c) { return qGray(c) > 100 && qGray(c) < 160; };
    const auto open = [&] {
        auto doc = SmartPDFDocument::fromData(faultFile("checkbox_field.pdf"));
        EXPECT_TRUE(doc);
        return doc;
    };
    ASSERT_TRUE(isGrey(pixelAt(open()->smartPage(0), inField)));

    const auto doc = open();
    const auto target = SmartPDFDocument::create();
    ASSERT_TRUE(target->insertPage(doc->smartPage(0), 0));
    EXPECT_TRUE(isGrey(pixelAt(target->smartPage(0), inField))) << "moved";
    const auto written = reread(*target);
    ASSERT_TRUE(written);
    EXPECT_TRUE(isGrey(pixelAt(written->smartPage(0), inField))) << "moved and written";

    const auto clone = open()->smartPage(0)->clone();
    ASSERT_TRUE(clone);
    EXPECT_TRUE(isGrey(pixelAt(clone, inField))) << "copied";

    const auto bytes = open()->smartPage(0)->dataRepresentation();
    ASSERT_TRUE(bytes);
    const auto single = SmartPDFDocument::fromData(*bytes);
    ASSERT_TRUE(single);
    EXPECT_TRUE(isGrey(pixelAt(single->smartPage(0), inField))) << "written alone";
    EXPECT_TRUE(bytes->contains("/AcroForm"));
}

TEST(DamagedFile, CopiedPageKeepsHiddenLayersHidden)
{
    // A blue square in a layer that is off by default.
    const QByteArray content = "0 0 1 rg 20 20 60 60 re f /OC /L1 BDC 0 0 1 rg 120 20 60 60 re f EMC";
    const auto data = pdftest::makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Properties << /L1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        pdftest::stream("", content),
        "<< /Type /OCG /Name (hidden) >>",
    });
    const QPoint shown(50, 50);
    const QPoint hidden(150, 50);
    const auto isBlue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 50; };
    const auto expectHidden = [&](const std::shared_ptr<SmartPDFPage> &page, const char *what) {
        ASSERT_TRUE(page) << what;
        const QImage image = page->renderImage(72);
        ASSERT_FALSE(image.isNull()) << what;
        EXPECT_TRUE(isBlue(image.pixel(shown))) << what;
        EXPECT_FALSE(isBlue(image.pixel(hidden))) << what;
    };
    const auto doc = SmartPDFDocument::fromData(data);
    ASSERT_TRUE(doc);
    expectHidden(doc->smartPage(0), "original");
    expectHidden(doc->smartPage(0)->clone(), "copied");
    const auto target = SmartPDFDocument::fromData(pdftest::makePdf({pdftest::textPage("other")}));
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->insertPage(doc->smartPage(0), 1));
    expectHidden(target->smartPage(1), "moved");
    const auto written = reread(*target);
    ASSERT_TRUE(written);
    expectHidden(written->smartPage(1), "moved and written");
}

// A file MuPDF had to repair is written as it reads: collecting unused
// objects would also turn its references to objects it lacks into null and
// make MuPDF load, and repair, again. An object nothing refers to therefore
// comes along; a sound file leaves it out.
TEST(DamagedFile, RepairedFileIsWrittenWithoutCollecting)
{
    const auto file = [](bool damaged) {
        QByteArray bytes = pdftest::makePdfFromObjects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>",
            pdftest::stream({}, "BT /F1 24 Tf 40 90 Td (Page 1 here) Tj ET"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Marker (left over by its maker) >>",
        });
        // The object table points past the end: MuPDF rebuilds it by
        // scanning the file.
        if (damaged)
            bytes.replace(bytes.lastIndexOf("startxref\n"), bytes.size(), "startxref\n999999\n%%EOF\n");
        return bytes;
    };
    const struct
    {
        const char *name;
        bool damaged;
        bool layer;
        bool markerKept;
    } cases[] = {
        {"repaired", true, false, true},
        {"repaired, with a text layer", true, true, true},
        {"sound", false, false, false},
        {"sound, with a text layer", false, true, false},
    };
    for (const auto &c : cases) {
        PdfError error;
        const auto doc = SmartPDFDocument::fromData(file(c.damaged), &error);
        ASSERT_TRUE(doc) << c.name << ": " << error.message.toStdString();
        if (c.layer)
            doc->smartPage(0)->setFoundPage(pdftest::oneWordLayer(300, 200, QStringLiteral("Receipt"),
                                                                  TextLayerBox{40, 40, 80, 20}));
        const QImage before = doc->smartPage(0)->renderImage(36);
        const auto bytes = doc->dataRepresentation(&error);
        ASSERT_TRUE(bytes) << c.name << ": " << error.message.toStdString();
        EXPECT_EQ(bytes->contains("left over by its maker"), c.markerKept) << c.name;
        const auto again = SmartPDFDocument::fromData(*bytes, &error);
        ASSERT_TRUE(again) << c.name << ": " << error.message.toStdString();
        EXPECT_TRUE(again->smartPage(0)->string().contains(QStringLiteral("Page 1 here"))) << c.name;
        EXPECT_EQ(again->smartPage(0)->renderImage(36), before) << c.name;
    }
}

// The first page is handed out before the page tree is walked; whatever the
// tree's faults, it is the page the walk lists first, and stays that handle.
TEST(DamagedFile, FirstPageTakenBeforeTheWalkStaysTheFirst)
{
    for (const TreeCase &c : kTrees) {
        const auto doc = SmartPDFDocument::fromData(treeFile(c));
        ASSERT_TRUE(doc) << c.name;
        const auto first = doc->smartPage(0);
        ASSERT_TRUE(first) << c.name;
        const QString expected = expectedTexts(c).front();
        EXPECT_EQ(first->string().trimmed(), expected) << c.name;
        EXPECT_FALSE(first->renderImage(36).isNull()) << c.name;
        EXPECT_EQ(doc->pageCount(), c.pages) << c.name;
        EXPECT_EQ(doc->smartPage(0), first) << c.name;
        EXPECT_EQ(doc->indexOfPage(first.get()), 0) << c.name;
        EXPECT_EQ(first->string().trimmed(), expected) << c.name;
        expectPages(*doc, expectedTexts(c), c.name);
    }
}

// A file that opens without repair yet holds a damaged object: MuPDF repairs
// it when it first loads that object, and a repair reads the file anew,
// undoing the edits made so far. Here the last page's resources hold the
// damaged object, so that it is first needed when that page is copied out
// or the document is written, after other edits.
TEST(DamagedFile, RepairNeededLateUndoesNoEdit)
{
    const auto file = [](const std::function<void(QByteArray &)> &damage) {
        std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
        for (int i = 0; i < 3; ++i) {
            const QByteArray more = i == 2 ? " /Properties << /P0 10 0 R >>" : "";
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 6 0 R >>"
                              + more + " >> /Contents " + QByteArray::number(7 + i) + " 0 R >>");
        }
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        for (int i = 1; i <= 3; ++i)
            objects.push_back(pdftest::stream({}, "BT /F1 24 Tf 40 90 Td (Page " + QByteArray::number(i)
                                                      + " here) Tj ET"));
        objects.push_back("<< /Marker (damaged) >>");
        QByteArray bytes = pdftest::makePdfFromObjects(objects);
        damage(bytes);
        return bytes;
    };
    const struct
    {
        const char *name;
        std::function<void(QByteArray &)> damage;
    } damages[] = {
        {"object keyword flipped", [](QByteArray &b) { b.replace("10 0 obj", "10 0 o#j"); }},
        {"object table points at another object",
         [](QByteArray &b) {
             // Each entry of the table is 20 bytes; object 10's is the last.
             const qsizetype entry = b.indexOf("trailer") - 20;
             b.replace(entry, 10, QByteArray::number(b.indexOf("\n9 0 obj") + 1).rightJustified(10, '0'));
         }},
    };
    const QStringList all = firstPages(3);
    for (const auto &d : damages) {
        const QByteArray bytes = file(d.damage);
        // Every page into a new document, one at a time, as files are merged.
        {
            const auto source = SmartPDFDocument::fromData(bytes);
            ASSERT_TRUE(source) << d.name;
            const auto target = SmartPDFDocument::create();
            PdfError error;
            while (source->pageCount() > 0)
                ASSERT_TRUE(target->insertPage(source->smartPage(0), target->pageCount(), &error))
                    << d.name << ": " << error.message.toStdString();
            EXPECT_EQ(source->pageCount(), 0) << d.name;
            expectPages(*target, all, std::string(d.name) + ", merged");
        }
        // A page removed, then the document written.
        {
            const auto doc = SmartPDFDocument::fromData(bytes);
            ASSERT_TRUE(doc) << d.name;
            PdfError error;
            ASSERT_TRUE(doc->removePage(0, &error)) << d.name << ": " << error.message.toStdString();
            expectPages(*doc, all.mid(1), std::string(d.name) + ", page removed");
        }
        // The first page turned before anything listed the pages.
        {
            const auto doc = SmartPDFDocument::fromData(bytes);
            ASSERT_TRUE(doc) << d.name;
            doc->smartPage(0)->setRotation(90);
            const auto again = reread(*doc);
            ASSERT_TRUE(again) << d.name;
            EXPECT_EQ(texts(*again), all) << d.name << ", first page turned";
            EXPECT_EQ(again->smartPage(0)->rotation(), 90) << d.name << ", first page turned";
        }
    }
}

// A font whose /FontDescriptor names an object the file lacks is laid out by
// its widths; with no descriptor, or a null one, by the font MuPDF puts in
// its place ("bass flute" reads "b a s s f l u t e"). The entry survives every
// way the page leaves the file: written whole (packed into object streams,
// as the file came, or not), moved, copied or written alone.
struct AbsentObjectCase
{
    const char *name;
    const char *file;
    std::function<std::shared_ptr<SmartPDFDocument>(const std::shared_ptr<SmartPDFDocument> &)> leave;
};

void PrintTo(const AbsentObjectCase &c, std::ostream *out)
{
    *out << c.name;
}

class AbsentObject : public ::testing::TestWithParam<AbsentObjectCase>
{};

std::shared_ptr<SmartPDFDocument> writtenWhole(const std::shared_ptr<SmartPDFDocument> &doc)
{
    return reread(*doc);
}

std::shared_ptr<SmartPDFDocument> movedAndWritten(const std::shared_ptr<SmartPDFDocument> &doc)
{
    const auto target = SmartPDFDocument::create();
    EXPECT_TRUE(target->insertPage(doc->smartPage(0), 0));
    return reread(*target);
}

std::shared_ptr<SmartPDFDocument> writtenAlone(const std::shared_ptr<SmartPDFDocument> &doc)
{
    const auto bytes = doc->smartPage(0)->dataRepresentation();
    EXPECT_TRUE(bytes);
    return bytes ? SmartPDFDocument::fromData(*bytes) : nullptr;
}

std::shared_ptr<SmartPDFDocument> copiedAndWritten(const std::shared_ptr<SmartPDFDocument> &doc)
{
    const auto alone = doc->smartPage(0)->documentWithPage();
    EXPECT_TRUE(alone);
    return alone ? reread(*alone) : nullptr;
}

TEST_P(AbsentObject, PageReadsAndLooksAsItDid)
{
    const AbsentObjectCase &c = GetParam();
    PdfError error;
    const auto doc = SmartPDFDocument::fromData(faultFile(c.file), &error);
    ASSERT_TRUE(doc) << error.message.toStdString();
    const QString text = doc->smartPage(0)->string();
    ASSERT_TRUE(text.contains(QStringLiteral("bass flute"))) << text.toStdString();
    const QImage look = doc->smartPage(0)->renderImage(72);
    const auto after = c.leave(doc);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->pageCount(), 1);
    EXPECT_EQ(after->smartPage(0)->string().toStdString(), text.toStdString());
    EXPECT_TRUE(after->smartPage(0)->renderImage(72) == look) << "the page looks otherwise";
}

const AbsentObjectCase kAbsentObjectCases[] = {
    {"sound_written", "absent_font_descriptor.pdf", writtenWhole},
    {"sound_moved", "absent_font_descriptor.pdf", movedAndWritten},
    {"sound_alone", "absent_font_descriptor.pdf", writtenAlone},
    {"sound_copied", "absent_font_descriptor.pdf", copiedAndWritten},
    {"damaged_written", "absent_font_descriptor_damaged.pdf", writtenWhole},
    {"damaged_moved", "absent_font_descriptor_damaged.pdf", movedAndWritten},
    {"damaged_alone", "absent_font_descriptor_damaged.pdf", writtenAlone},
    {"damaged_copied", "absent_font_descriptor_damaged.pdf", copiedAndWritten},
    {"packed_written", "absent_font_descriptor_packed.pdf", writtenWhole},
    {"packed_moved", "absent_font_descriptor_packed.pdf", movedAndWritten},
    {"packed_alone", "absent_font_descriptor_packed.pdf", writtenAlone},
};

INSTANTIATE_TEST_SUITE_P(DamagedFile, AbsentObject, ::testing::ValuesIn(kAbsentObjectCases),
                         [](const auto &info) { return std::string(info.param.name); });
