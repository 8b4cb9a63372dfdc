#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "externaltool.h"
#include "support/pdffixtures.h"

#include "foundation/userdefaults.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrel::pdf;
using pdftest::makePdf;
using pdftest::PageSpec;

namespace {

TextLayerItem word(const QString &text, double x, double y, double w, double h)
{
    TextLayerItem item;
    item.text = text;
    item.box = TextLayerBox{x, y, w, h};
    return item;
}

TextLayer layer(double width, double height, std::vector<TextLayerItem> items)
{
    TextLayer l;
    l.width = width;
    l.height = height;
    l.items = std::move(items);
    return l;
}

// A page with some visible content, so that a changed rendering shows.
PageSpec drawnPage(QRectF box, int rotate)
{
    PageSpec p;
    p.mediaBox = box;
    p.rotate = rotate;
    p.content = "0.2 0.4 0.6 rg " + QByteArray::number(box.left() + 20) + " " + QByteArray::number(box.top() + 30)
                + " 100 50 re f";
    return p;
}

std::shared_ptr<SmartPDFDocument> writtenAndReread(const std::shared_ptr<SmartPDFDocument> &doc)
{
    const auto bytes = doc->dataRepresentation();
    EXPECT_TRUE(bytes);
    return bytes ? SmartPDFDocument::fromData(*bytes) : nullptr;
}

const TextWord *findWord(const PageText &text, const QString &w)
{
    for (const auto &tw : text.words)
        if (tw.text == w)
            return &tw;
    return nullptr;
}

void expectBox(const QRectF &actual, const QRectF &expected, const std::string &what)
{
    EXPECT_NEAR(actual.left(), expected.left(), 0.6) << what;
    EXPECT_NEAR(actual.right(), expected.right(), 0.6) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 0.6) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 0.6) << what;
}

} // namespace

// The words of a text layer are found by text extraction at their boxes, on
// pages whose media box does not start at 0,0 too.
TEST(TextLayer, WordsAreFoundAtTheirBoxes)
{
    struct Case
    {
        const char *name;
        QRectF box;
    };
    const Case cases[] = {
        {"origin", {0, 0, 500, 700}},
        {"offset media box", {-40, 250, 500, 700}},
    };
    for (const Case &c : cases) {
        auto doc = SmartPDFDocument::fromData(makePdf({drawnPage(c.box, 0)}));
        ASSERT_TRUE(doc);
        // Found content of an image twice the page size: every box halves.
        doc->smartPage(0)->setFoundPage(layer(1000, 1400, {word("Invoice", 100, 100, 200, 20),
                                                           word("total", 600, 1300, 120, 30)}));
        auto again = writtenAndReread(doc);
        ASSERT_TRUE(again);
        const PageText text = again->smartPage(0)->text();
        const TextWord *invoice = findWord(text, QStringLiteral("Invoice"));
        const TextWord *total = findWord(text, QStringLiteral("total"));
        ASSERT_TRUE(invoice && total) << c.name << ": " << text.text.toStdString();
        const double x0 = c.box.left();
        const double y0 = c.box.top();
        // (100, 100, 200 x 20) top-down in 1000 x 1400 -> (50, 640, 100 x 10) bottom-up.
        expectBox(invoice->bounds, QRectF(x0 + 50, y0 + 640, 100, 10), std::string(c.name) + " Invoice");
        expectBox(total->bounds, QRectF(x0 + 300, y0 + 35, 60, 15), std::string(c.name) + " total");
    }
}

// Scaling is text state that outlives a text object: a long narrow word
// after a short wide one must still get its own width.
TEST(TextLayer, HorizontalScalingDoesNotCarryToTheNextWord)
{
    auto doc = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 600, 800}, 0)}));
    ASSERT_TRUE(doc);
    doc->smartPage(0)->setFoundPage(layer(600, 800, {word("ab", 10, 10, 300, 20),
                                                     word("abcdefghijklmnop", 10, 100, 80, 20),
                                                     word("c", 10, 200, 15, 20)}));
    auto again = writtenAndReread(doc);
    const PageText text = again->smartPage(0)->text();
    const TextWord *wide = findWord(text, QStringLiteral("ab"));
    const TextWord *narrow = findWord(text, QStringLiteral("abcdefghijklmnop"));
    const TextWord *single = findWord(text, QStringLiteral("c"));
    ASSERT_TRUE(wide && narrow && single) << text.text.toStdString();
    EXPECT_NEAR(wide->bounds.width(), 300, 0.6);
    EXPECT_NEAR(narrow->bounds.width(), 80, 0.6);
    EXPECT_NEAR(single->bounds.width(), 15, 0.6);
}

TEST(TextLayer, StaysInvisibleWhenRendered)
{
    auto plain = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 300, 400}, 0)}));
    const QImage before = plain->smartPage(0)->renderImage(72);
    auto page = plain->smartPage(0);
    page->setFoundPage(layer(300, 400, {word("Hidden", 20, 330, 100, 40), word("text", 150, 20, 100, 40)}));
    // Drawn on screen the same way as written...
    SmartPDFPageError error = SmartPDFPageError::none;
    const QImage shown = page->renderImage(72, &error);
    EXPECT_EQ(error, SmartPDFPageError::none);
    EXPECT_EQ(shown, before);
    // ...and in the written file.
    auto again = writtenAndReread(plain);
    EXPECT_EQ(again->smartPage(0)->renderImage(72), before);
    EXPECT_TRUE(again->smartPage(0)->string().contains(QStringLiteral("Hidden")));
}

TEST(TextLayer, CarriesAnyUnicodeText)
{
    const QStringList words = {QStringLiteral("Größe"), QStringLiteral("Ελληνικά"), QStringLiteral("Кириллица"),
                               QStringLiteral("€100"), QStringLiteral("😀ok"), QStringLiteral("łódź")};
    std::vector<TextLayerItem> items;
    double y = 10;
    for (const QString &w : words) {
        items.push_back(word(w, 10, y, 100, 12));
        y += 20;
    }
    // More distinct characters than one font of one-byte codes holds.
    QString many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c)
        many += QString::fromUcs4(&c, 1);
    items.push_back(word(many, 10, 300, 500, 12));
    auto doc = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 600, 800}, 0)}));
    doc->smartPage(0)->setFoundPage(layer(600, 800, items));
    auto again = writtenAndReread(doc);
    const PageText text = again->smartPage(0)->text();
    for (const QString &w : words)
        EXPECT_TRUE(findWord(text, w)) << w.toStdString() << " in " << text.text.toStdString();
    EXPECT_TRUE(findWord(text, many));
}

TEST(TextLayer, WritingTwiceDrawsTheLayerOnce)
{
    auto doc = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 600, 800}, 0)}));
    doc->smartPage(0)->setFoundPage(layer(600, 800, {word("once", 10, 10, 100, 20)}));
    ASSERT_TRUE(doc->dataRepresentation());
    auto again = writtenAndReread(doc);
    EXPECT_EQ(again->smartPage(0)->string().count(QStringLiteral("once")), 1);
}

// A save with a layer writes the document once and appends the drawing as
// an update of those bytes, instead of reading them back and writing all of
// it again; the kept document still never carries the drawing.
TEST(TextLayer, TheDrawingIsAppendedToTheDocumentWrittenOnce)
{
    const QByteArray source = makePdf({drawnPage({0, 0, 600, 800}, 0), drawnPage({0, 0, 600, 800}, 0)});
    auto doc = SmartPDFDocument::fromData(source);
    ASSERT_TRUE(doc);
    doc->smartPage(1)->setFoundPage(layer(600, 800, {word("appended", 10, 10, 100, 20)}));
    const auto bytes = doc->dataRepresentation();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->count("startxref"), 2) << "one write and one appended update";
    auto again = SmartPDFDocument::fromData(*bytes);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->smartPage(1)->string().contains(QStringLiteral("appended")));
    EXPECT_FALSE(again->smartPage(0)->string().contains(QStringLiteral("appended")));
    EXPECT_FALSE(doc->smartPage(1)->string().contains(QStringLiteral("appended")));
}

TEST(TextLayer, SkipsIncompleteItems)
{
    std::vector<TextLayerItem> items = {word("   ", 10, 10, 100, 20), word("kept", 10, 100, 100, 20)};
    TextLayerItem noWidth = word("nowidth", 10, 200, 100, 20);
    noWidth.box->w.reset();
    items.push_back(noWidth);
    TextLayerItem noText;
    noText.box = TextLayerBox{10, 300, 10, 10};
    items.push_back(noText);
    items.push_back(word("flat", 10, 400, 100, 0));
    auto doc = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 600, 800}, 0)}));
    doc->smartPage(0)->setFoundPage(layer(600, 800, items));
    auto again = writtenAndReread(doc);
    EXPECT_EQ(again->smartPage(0)->string().simplified(), QStringLiteral("kept"));

    // No size: nothing is drawn.
    TextLayer sizeless = layer(600, 800, {word("x", 1, 1, 10, 10)});
    sizeless.height.reset();
    doc->smartPage(0)->setFoundPage(sizeless);
    EXPECT_EQ(writtenAndReread(doc)->smartPage(0)->string().trimmed(), QString());
}

// Recognition reads the page as shown; on a turned page the words must land
// where the turned page shows them, which in page space runs across.
TEST(TextLayer, RotatedPageWithTextRotationPlacesWordsWhereTheyAreShown)
{
    struct Case
    {
        int rotate;
        QRectF expected; // in the unrotated page's space
    };
    // Display box (100, 50, 200 x 30) top-down on the shown 800 x 600 page.
    const Case cases[] = {
        {90, {50, 100, 30, 200}},
        {270, {520, 500, 30, 200}},
    };
    for (const Case &c : cases) {
        auto doc = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 600, 800}, c.rotate)}));
        auto page = doc->smartPage(0);
        page->setFoundPage(layer(800, 600, {word("turned", 100, 50, 200, 30)}));
        page->setTextRotation(c.rotate);
        auto again = writtenAndReread(doc);
        const PageText text = again->smartPage(0)->text();
        const TextWord *w = findWord(text, QStringLiteral("turned"));
        ASSERT_TRUE(w) << c.rotate << ": " << text.text.toStdString();
        expectBox(w->bounds, c.expected, std::to_string(c.rotate));
    }
}

TEST(TextLayer, HalfTurnWithoutScaling)
{
    auto doc = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 595, 842}, 0)}));
    auto page = doc->smartPage(0);
    page->setFoundPage(layer(595, 842, {word("half", 100, 100, 100, 20)}));
    page->setTextRotation(-180);
    const PageText text = writtenAndReread(doc)->smartPage(0)->text();
    const TextWord *w = findWord(text, QStringLiteral("half"));
    ASSERT_TRUE(w);
    // Turned about (297.5, 421): (100, 722, 100 x 20) goes to (395, 100).
    expectBox(w->bounds, QRectF(395, 100, 100, 20), "half turn");
}

TEST(Watermark, BadgeIsDrawnNearTheBottomInEveryOutput)
{
    struct Case
    {
        const char *name;
        QRectF box;
    };
    const Case cases[] = {{"A4", {0, 0, 595, 842}}, {"offset", {100, 200, 595, 842}}};
    for (const Case &c : cases) {
        PageSpec spec;
        spec.mediaBox = c.box;
        spec.content = " ";
        auto doc = SmartPDFDocument::fromData(makePdf({spec}));
        auto page = doc->smartPage(0);
        page->setWatermarkText(QStringLiteral("PAID"));
        const QImage shown = page->renderImage(72);
        // m = 14.03: the badge spans y 10.5 .. 31.6 above the bottom, centred
        // at 283.5 (the badge's text is white on red).
        const QColor fill = shown.pixelColor(258, 842 - 21);
        EXPECT_GT(fill.red(), 120) << c.name;
        EXPECT_LT(fill.green(), 40) << c.name;
        EXPECT_EQ(shown.pixelColor(283, 842 - 60), QColor(255, 255, 255)) << c.name;
        auto again = writtenAndReread(doc);
        EXPECT_TRUE(again->smartPage(0)->string().contains(QStringLiteral("PAID"))) << c.name;
        EXPECT_EQ(again->smartPage(0)->renderImage(72), shown) << c.name;
    }
    // No text, or empty text: no badge.
    PageSpec plain;
    plain.content = " ";
    auto doc = SmartPDFDocument::fromData(makePdf({plain}));
    const QImage before = doc->smartPage(0)->renderImage(36);
    doc->smartPage(0)->setWatermarkText(QString());
    EXPECT_EQ(doc->smartPage(0)->renderImage(36), before);
}

// The lower-case "debug" default (not the process-wide "Debug") turns the
// layer visible at the next drawing and leaves the page's flag on.
TEST(TextLayer, DebugDefaultShowsTheLayerAndStaysOnThePage)
{
    auto doc = SmartPDFDocument::fromData(makePdf({drawnPage({0, 0, 300, 400}, 0)}));
    auto page = doc->smartPage(0);
    const QImage before = page->renderImage(72);
    page->setFoundPage(layer(300, 400, {word("Shown", 20, 20, 100, 30)}));
    auto &defaults = tavrel::foundation::QzUserDefaults::standard();
    defaults.setValue(QStringLiteral("debug"), true);
    const QImage shown = page->renderImage(72);
    defaults.removeObject(QStringLiteral("debug"));
    EXPECT_TRUE(page->debug());
    EXPECT_NE(shown, before);
    // Green box under the first word, at alpha 0.1 over white.
    const QColor c = shown.pixelColor(25, 25);
    EXPECT_GT(c.green(), c.red());
    page->renderImage(72);
    EXPECT_TRUE(page->debug()) << "never switched back by a drawing";
}

// A scanned page rebuilt with its recognised words, as other programs read
// it: every word, in reading order, each line's words apart.
TEST(TextLayer, OtherReadersGetEveryWordInReadingOrder)
{
    const QStringList lines = {
        QStringLiteral("Rechnung Nr. 2024-117 vom 3. März"),
        QStringLiteral("Müller & Söhne GmbH, Hauptstraße 12"),
        QStringLiteral("Pos. Menge Artikel Einzelpreis Gesamt"),
        QStringLiteral("1 12 Schrauben M4 0,15 1,80"),
        QStringLiteral("2 1 Bohrmaschine 89,00 89,00"),
        QStringLiteral("Summe netto 90,80 EUR zzgl. 19% USt."),
    };
    // 200 dpi scan of an A4 page. Recognition boxes each word tightly: a
    // word without ascenders is lower, one with descenders reaches further
    // down, and baselines wander by a pixel or two.
    QImage scan(1654, 2339, QImage::Format_Grayscale8);
    scan.fill(255);
    scan.setDotsPerMeterX(7874);
    scan.setDotsPerMeterY(7874);
    const auto page = SmartPDFPage::fromImage(scan);
    ASSERT_TRUE(page);
    const QRegularExpression ascenders(QStringLiteral("[A-Z0-9bdfhklt&%ÄÖÜäöüß]"));
    const QRegularExpression descenders(QStringLiteral("[gjpqy,]"));
    std::vector<TextLayerItem> items;
    QStringList expected;
    unsigned jitter = 7;
    for (int l = 0; l < lines.size(); ++l) {
        double x = 150;
        for (const QString &w : lines[l].split(QLatin1Char(' '))) {
            jitter = jitter * 1103515245u + 12345u;
            const double baseline = 330 + 70 * l + double((jitter >> 16) % 5) - 2;
            const double top = baseline - (w.contains(ascenders) ? 30 : 20);
            const double bottom = baseline + (w.contains(descenders) ? 9 : 0);
            const double width = 19.0 * w.size();
            items.push_back(word(w, x, top, width, bottom - top));
            expected << w;
            x += width + 14 + double((jitter >> 8) % 10);
        }
    }
    page->setFoundPage(layer(1654, 2339, items));
    const auto doc = page->documentWithPage();
    ASSERT_TRUE(doc);
    const auto bytes = doc->dataRepresentation();
    ASSERT_TRUE(bytes);

    const auto words = [](const QString &text) { return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts); };
    const auto again = SmartPDFDocument::fromData(*bytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(words(again->smartPage(0)->string()), expected);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rebuilt.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size());
    file.close();
    int readers = 0;
    if (const auto out = pdftest::runTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})) {
        ++readers;
        EXPECT_EQ(words(QString::fromUtf8(*out)), expected) << "pdftotext";
    }
    if (const auto out = pdftest::runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                                                     QStringLiteral("-F"), QStringLiteral("txt"),
                                                                     QStringLiteral("-o"), QStringLiteral("-"), path})) {
        ++readers;
        EXPECT_EQ(words(QString::fromUtf8(*out)), expected) << "mutool";
    }
    if (readers == 0)
        GTEST_SKIP() << "neither pdftotext nor mutool is installed";
}
