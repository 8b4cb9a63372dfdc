/*
 * Checks single pages: rendering, text with its positions, rotation, copies, pages made from
 * images and moves between documents. Most tests build a one-page PDF with a chosen box, rotation
 * and content, then compare the result with numbers worked out from these. Page space counts
 * points from the lower left with y going up and ignores the rotation; a rendered image counts
 * pixels from the upper left with y going down and is turned, so its sides swap at 90 and 270
 * degrees.
 */
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrel::pdf;
using pdftest::makePdf;
using pdftest::PageSpec;
using pdftest::textPage;

namespace {

// The document handle is local, so callers hold only the page and rely on it staying usable. A
// failed open is recorded with EXPECT, since ASSERT works only in functions returning void, and
// then gives null.
std::shared_ptr<SmartPDFPage> onePage(const PageSpec &spec)
{
    auto doc = SmartPDFDocument::fromData(makePdf({spec}));
    EXPECT_TRUE(doc);
    return doc ? doc->smartPage(0) : nullptr;
}

PageSpec blankPage(QRectF box = {0, 0, 595, 842}, int rotate = 0)
{
    PageSpec p;
    p.mediaBox = box;
    p.rotate = rotate;
    // A single space is a valid content stream that draws nothing.
    p.content = " ";
    return p;
}

} // namespace

TEST(SmartPDFPageRender, PixelSizeFollowsDpiAndRotation)
{
    struct Case
    {
        int rotate;
        int dpi;
        int width, height;
    };
    // At 300 dpi, 595 points give 595 x 300 / 72 = 2479.17 and 842 points give 3508.33 pixels.
    // Quarter turns swap the two, and -90 acts like 270.
    const Case cases[] = {
        {0, 72, 595, 842},   {0, 144, 1190, 1684}, {0, 300, 2479, 3508}, // fractions cut off
        {90, 300, 3508, 2479}, {270, 300, 3508, 2479}, {-90, 300, 3508, 2479}, {180, 300, 2479, 3508},
    };
    for (const Case &c : cases) {
        auto page = onePage(blankPage({0, 0, 595, 842}, c.rotate));
        ASSERT_TRUE(page);
        // Starts as an error to show that a successful rendering resets it to none.
        SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
        const QImage image = page->renderImage(c.dpi, &error);
        EXPECT_EQ(error, SmartPDFPageError::none);
        EXPECT_EQ(image.width(), c.width) << c.rotate << "/" << c.dpi;
        EXPECT_EQ(image.height(), c.height) << c.rotate << "/" << c.dpi;
        // Dots per meter are whole numbers, hence the tolerance. 72 dpi is 2834.65 dots; rounded
        // to 2835 it reads back as 72.009, while 2834 would give 71.984 and fail.
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, c.dpi, 0.01);
    }
}

TEST(SmartPDFPageRender, EmptyAreasAreOpaqueWhite)
{
    auto page = onePage(blankPage());
    const QImage image = page->renderImage(36);
    ASSERT_FALSE(image.isNull());
    // QColor compares the alpha value too, so a transparent background would fail here even if its
    // color were white.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 255, 255, 255));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(255, 255, 255, 255));
}

TEST(SmartPDFPageRender, ShowsContentTurnedAsThePageShows)
{
    // A black square in the lower left corner of the unrotated page.
    PageSpec spec = blankPage({0, 0, 200, 100}, 90);
    spec.content = "0 0 0 rg 0 0 20 20 re f";
    auto page = onePage(spec);
    // At 72 dpi a pixel is a point, so the 20-point square covers 20 pixels and the 200 x 100 page
    // becomes 100 x 200.
    const QImage image = page->renderImage(72);
    ASSERT_EQ(image.size(), QSize(100, 200));
    // Turned clockwise, the lower left corner becomes the upper left.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(95, 195), QColor(255, 255, 255));
}

TEST(SmartPDFPageRender, RefusesHugeBitmaps)
{
    // 14400 points are 200 inches, so 600 dpi asks for 120000 pixels a side, 14.4 billion in all.
    // The answer has to be a null image with an error code.
    auto page = onePage(blankPage({0, 0, 14400, 14400}));
    ASSERT_TRUE(page);
    SmartPDFPageError error = SmartPDFPageError::none;
    EXPECT_TRUE(page->renderImage(600, &error).isNull());
    EXPECT_EQ(error, SmartPDFPageError::cannotCreateBitmap);
}

TEST(SmartPDFPageRender, EmptyMediaBoxDrawsAsUSLetter)
{
    // MuPDF (mutool draw) shows such a page as US Letter with its content
    // where the content puts it; so do the page's bounds, its rendering and
    // its text.
    struct Case
    {
        const char *name;
        QRectF box;
    };
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}},
        {"zero height", {0, 0, 595, 0}},
        {"zero width", {100, 100, 0, 600}},
    };
    for (const Case &c : cases) {
        PageSpec spec = blankPage(c.box);
        // The blue square at the origin shows where the page's corner lands, and the word shows
        // that text is still found when the box is replaced.
        spec.content = "0 0 1 rg 0 0 100 100 re f BT /F1 12 Tf 200 400 Td (Receipt) Tj ET";
        auto page = onePage(spec);
        ASSERT_TRUE(page) << c.name;
        // The replacement box starts at the origin even for the case whose own box starts at (100,
        // 100).
        EXPECT_EQ(page->boundsForBox(PdfDisplayBox::media), QRectF(0, 0, 612, 792)) << c.name;
        SmartPDFPageError error = SmartPDFPageError::cannotCopyData;
        const QImage image = page->renderImage(72, &error);
        EXPECT_EQ(error, SmartPDFPageError::none) << c.name;
        ASSERT_EQ(image.size(), QSize(612, 792)) << c.name;
        // Page height 50 lies in row 792 - 50, because image rows count from the top.
        EXPECT_EQ(image.pixelColor(50, 792 - 50), QColor(0, 0, 255)) << c.name;
        EXPECT_EQ(image.pixelColor(300, 300), QColor(255, 255, 255)) << c.name;
        EXPECT_EQ(page->string().simplified(), QStringLiteral("Receipt")) << c.name;
        EXPECT_FALSE(page->thumbnail72DPI(QSizeF(61.2, 79.2)).isNull()) << c.name;
    }
}

TEST(SmartPDFPageText, LinesAndWordsCarryBoxesInPageSpace)
{
    struct Case
    {
        const char *name;
        QRectF box;
        int rotate;
    };
    // Boxes stay in the unrotated page's space, whatever the box origin and
    // the rotation.
    const Case cases[] = {
        {"plain", {0, 0, 595, 842}, 0},
        {"offset media box", {50, 100, 545, 742}, 0},
        {"rotated", {0, 0, 595, 842}, 90},
        {"offset and rotated", {50, 100, 545, 742}, 270},
    };
    for (const Case &c : cases) {
        // The double blank must not produce an empty word: three words are expected below.
        PageSpec spec = textPage("Hello  big world", 100, 700, 12);
        spec.mediaBox = c.box;
        spec.rotate = c.rotate;
        auto page = onePage(spec);
        ASSERT_TRUE(page) << c.name;
        const PageText text = page->text();
        EXPECT_EQ(text.mediaBox, c.box) << c.name;
        EXPECT_EQ(text.rotation, (c.rotate + 360) % 360) << c.name;
        ASSERT_EQ(text.lines.size(), 1u) << c.name;
        EXPECT_EQ(text.lines[0].text.simplified(), QStringLiteral("Hello big world")) << c.name;
        EXPECT_NEAR(text.lines[0].fontSize, 12, 0.01) << c.name;
        ASSERT_EQ(text.words.size(), 3u) << c.name;
        EXPECT_EQ(text.words[2].text, QStringLiteral("world")) << c.name;
        // QRectF calls the smaller y the top. With y going up, top() is therefore the lower edge
        // of the word, below the baseline at 700, and bottom() is the upper edge.
        const QRectF hello = text.words[0].bounds;
        EXPECT_NEAR(hello.left(), 100, 0.5) << c.name;
        // Helvetica's box spans about the font size around the baseline.
        EXPECT_LT(hello.top(), 700) << c.name;
        EXPECT_GT(hello.bottom(), 700 + 6) << c.name;
        EXPECT_NEAR(hello.width(), 28.7, 1.5) << c.name;
        // A word's start and length index the same text that boundsForRange uses, so they lead
        // back to exactly the same box.
        EXPECT_EQ(text.boundsForRange(text.words[0].start, text.words[0].length), hello) << c.name;
    }
}

TEST(SmartPDFPageText, CharactersOutsideTheMediaBoxAreNotOnThePage)
{
    // The point (700, 900) lies beyond the 595 x 842 page on both axes, while the second string at
    // (100, 100) lies inside it.
    PageSpec spec = textPage("gone", 700, 900, 12);
    spec.content += " BT /F1 12 Tf 100 100 Td (kept) Tj ET";
    auto page = onePage(spec);
    EXPECT_EQ(page->string().trimmed(), QStringLiteral("kept"));
}

TEST(SmartPDFPageText, RangesOutsideTheTextHaveNoBounds)
{
    auto page = onePage(textPage("abc"));
    const PageText text = page->text();
    // A negative start is refused outright, although the range -1 to 1 would touch the first
    // character. Index 3 is just past the text, and a length of 0 covers nothing.
    EXPECT_TRUE(text.boundsForRange(-1, 2).isNull());
    EXPECT_TRUE(text.boundsForRange(3, 1).isNull());
    EXPECT_TRUE(text.boundsForRange(0, 0).isNull());
    // A range that starts inside the text may run past its end and still gets a box.
    EXPECT_FALSE(text.boundsForRange(2, 100).isNull());
}

TEST(SmartPDFPage, RotationIsKeptAsQuarterTurns)
{
    struct Case
    {
        int set;
        int read;
    };
    // Angles go to the nearest quarter turn and then into 0 to 270: 100 becomes 90, the halfway
    // 135 goes up to 180, and 450 loses a full turn.
    const Case cases[] = {{90, 90}, {-90, 270}, {450, 90}, {360, 0}, {-720, 0}, {100, 90}, {135, 180}};
    for (const Case &c : cases) {
        auto page = onePage(blankPage());
        page->setRotation(c.set);
        EXPECT_EQ(page->rotation(), c.read) << c.set;
    }
}

TEST(SmartPDFPage, ImagePageIsSizedByTheImageResolution)
{
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Qt stores the resolution per meter: 300 / 0.0254 rounds to 11811. So 600 x 300 pixels are 2
    // x 1 inches, or 144 x 72 points.
    image.setDotsPerMeterX(int(std::lround(300 / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(300 / 0.0254)));
    auto page = SmartPDFPage::fromImage(image);
    ASSERT_TRUE(page);
    EXPECT_NEAR(page->boundsForBox().width(), 144, 0.01);
    EXPECT_NEAR(page->boundsForBox().height(), 72, 0.01);
    // Rendering at the image's own resolution gives its pixels back: 144 x 300 / 72 = 600.
    const QImage back = page->renderImage(300);
    ASSERT_EQ(back.size(), QSize(600, 300));
    EXPECT_EQ(back.pixelColor(300, 150), QColor(0, 0, 0));
    // A page made from an image belongs to no document until it is inserted into one.
    EXPECT_FALSE(page->document());

    QImage gray(50, 40, QImage::Format_Grayscale8);
    gray.fill(128);
    gray.setDotsPerMeterX(2835); // 72 dpi: one point per pixel
    gray.setDotsPerMeterY(2835);
    auto plain = SmartPDFPage::fromImage(gray);
    ASSERT_TRUE(plain);
    EXPECT_NEAR(plain->boundsForBox().width(), 50, 0.01);
    EXPECT_NEAR(plain->boundsForBox().height(), 40, 0.01);
    EXPECT_FALSE(SmartPDFPage::fromImage(QImage()));
}

TEST(SmartPDFPage, CloneIsAnIndependentCopyWithTheFields)
{
    auto page = onePage(textPage("original"));
    page->setId(QStringLiteral("page-1"));
    page->setTextRotation(90);
    page->setWatermarkText(QStringLiteral("W"));
    page->setDebug(true);
    TextLayer layer;
    layer.width = 10;
    layer.height = 10;
    layer.items = std::vector<TextLayerItem>{};
    page->setFoundPage(layer);
    auto copy = page->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, page);
    // The id is the one field set here that the copy does not take over, so two pages do not end
    // up with the same id.
    EXPECT_FALSE(copy->id());
    EXPECT_EQ(copy->textRotation(), 90);
    EXPECT_EQ(copy->watermarkText(), QStringLiteral("W"));
    EXPECT_TRUE(copy->debug());
    EXPECT_EQ(copy->foundPage(), layer);
    EXPECT_EQ(copy->string().trimmed(), QStringLiteral("original"));
    // Turning the copy must leave the original at 0, which shows that they do not share the page
    // behind them.
    copy->setRotation(180);
    EXPECT_EQ(page->rotation(), 0);
    EXPECT_EQ(copy->rotation(), 180);
}

TEST(SmartPDFDocument, PagesMoveBetweenDocumentsAndKeepTheirIdentity)
{
    auto a = SmartPDFDocument::fromData(makePdf({textPage("a1"), textPage("a2")}));
    auto b = SmartPDFDocument::fromData(makePdf({textPage("b1")}));
    auto moved = a->smartPage(1);
    moved->setWatermarkText(QStringLiteral("kept"));
    // Inserting takes the page out of its old document: a drops from two pages to one and b grows
    // to two. The page object stays the same, so its fields and existing pointers remain valid.
    ASSERT_TRUE(b->insertPage(moved, 0));
    EXPECT_EQ(a->pageCount(), 1);
    EXPECT_EQ(b->pageCount(), 2);
    EXPECT_EQ(b->smartPage(0), moved);
    EXPECT_EQ(moved->document(), b);
    EXPECT_EQ(moved->string().trimmed(), QStringLiteral("a2"));
    EXPECT_FALSE(b->insertPage(moved, 0)); // already there
    EXPECT_FALSE(b->insertPage(moved, 5));

    ASSERT_TRUE(b->removePage(0));
    EXPECT_FALSE(moved->document());
    EXPECT_EQ(moved->string().trimmed(), QStringLiteral("a2")); // usable on its own
    // Document a now holds a2 before a1, and the exchange restores the first order.
    ASSERT_TRUE(a->insertPage(moved, 0));
    ASSERT_TRUE(a->exchangePages(0, 1));
    QStringList texts;
    for (const auto &p : a->smartPages())
        texts << p->string().trimmed();
    EXPECT_EQ(texts, QStringList({"a1", "a2"}));
    // With two pages, index 2 is one past the end.
    EXPECT_FALSE(a->removePage(2));
    const auto bytes = a->dataRepresentation();
    ASSERT_TRUE(bytes);
    auto reread = SmartPDFDocument::fromData(*bytes);
    EXPECT_EQ(reread->pageCount(), 2);
    // Until now the watermark was only a field, as string() gave a2 alone. Writing the document
    // draws it into the page, where the reread file finds it as text.
    EXPECT_TRUE(reread->smartPage(1)->string().contains(QStringLiteral("kept")));
}

TEST(SmartPDFPage, InheritedBoxesAndAnnotations)
{
    PageSpec spec = textPage("x");
    spec.mediaBox = QRectF(0, 0, 300, 200);
    spec.rotate = 90;
    // PDF lets a page take its media box and rotation from a parent node of the page tree; the
    // page has to report them like its own.
    spec.inheritedBoxes = true;
    auto page = onePage(spec);
    // The bounds stay 300 x 200 despite the quarter turn, because they are in unrotated page
    // space.
    EXPECT_EQ(page->boundsForBox(), QRectF(0, 0, 300, 200));
    EXPECT_EQ(page->rotation(), 90);
    EXPECT_TRUE(page->annotations().empty());
}
