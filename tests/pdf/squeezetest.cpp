/*
 * Checks how images and rendered pages are reduced to a squeeze mode's resolution and quality,
 * together with the modes' JSON form, the encoders and the page metadata. An image pairs a bitmap
 * with a size in points, and its resolution is pixels x 72 / points; reducing it takes away pixels
 * and keeps the points. The presets are shared by the whole process, so a test that replaces them
 * must put them back before others look them up. Where a warning is part of the behavior, the log
 * is captured and checked.
 */
#include "pdf/smartimage.h"
#include "pdf/smartimageoptimizer.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "pdf/smartpdfpagemeta.h"
#include "pdf/smartpdfsqueezemode.h"

#include "common/logcapture.h"
#include "jp2decode.h"
#include "support/pdffixtures.h"

#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

using testsupport::LogCapture;
using namespace tavrel::pdf;

TEST(SqueezeMode, JsonRoundTripAndStrictReading)
{
    const QByteArray good = R"({"id":"a","title":"A","dpi":100,"quality":60,"colors":"graytones","method":"original"})";
    auto mode = SmartPDFSqueezeMode::fromJson(QJsonDocument::fromJson(good).object());
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->id(), QStringLiteral("a"));
    EXPECT_EQ(mode->dpi(), 100);
    EXPECT_EQ(mode->quality(), 60);
    EXPECT_EQ(mode->colors(), SmartPDFSqueezeColors::graytones);
    EXPECT_EQ(mode->method(), SmartPDFSqueezeMethod::original);
    // Compared as JSON objects, so key order and spacing do not matter.
    EXPECT_EQ(mode->toJson(), QJsonDocument::fromJson(good).object());

    // Each entry has one fault: no method, an unknown color name, a fractional dpi, a dpi given as
    // a string, and a number as id. Values are neither rounded nor converted, and one bad field
    // refuses the whole mode.
    const char *bad[] = {
        R"({"id":"a","title":"A","dpi":100,"quality":60,"colors":"graytones"})",
        R"({"id":"a","title":"A","dpi":100,"quality":60,"colors":"sepia","method":"best"})",
        R"({"id":"a","title":"A","dpi":72.5,"quality":60,"colors":"colors","method":"best"})",
        R"({"id":"a","title":"A","dpi":"72","quality":60,"colors":"colors","method":"best"})",
        R"({"id":1,"title":"A","dpi":72,"quality":60,"colors":"colors","method":"best"})",
    };
    for (const char *json : bad)
        EXPECT_FALSE(SmartPDFSqueezeMode::fromJson(QJsonDocument::fromJson(json).object())) << json;
}

TEST(SqueezeMode, PresetsAndDefinitions)
{
    const auto builtIn = SmartPDFSqueezeMode::presets();
    ASSERT_EQ(builtIn.size(), 3u);
    for (const auto &m : builtIn) {
        EXPECT_EQ(m->colors(), SmartPDFSqueezeColors::colors);
        EXPECT_EQ(m->method(), SmartPDFSqueezeMethod::best);
    }
    const auto medium = SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->dpi(), 144);
    EXPECT_EQ(medium->quality(), 50);
    // The lookup is case-sensitive, and an empty id finds nothing.
    EXPECT_FALSE(SmartPDFSqueezeMode::preset(QStringLiteral("Medium")));
    EXPECT_FALSE(SmartPDFSqueezeMode::preset(QString()));
    // A dpi of 1 and a missing title do not keep this mode from equaling the strong preset; the
    // matching id is enough.
    EXPECT_EQ(SmartPDFSqueezeMode(1, 1, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best,
                                  QStringLiteral("strong"), QString()),
              *SmartPDFSqueezeMode::preset(QStringLiteral("strong")));

    LogCapture log;
    // The first entry is valid and the second has only an id. One bad entry rejects the list as a
    // whole, so the presets stay as they were.
    EXPECT_FALSE(SmartPDFSqueezeMode::applyDefinitions(
        R"([{"id":"x","title":"X","dpi":1,"quality":1,"colors":"colors","method":"best"},{"id":"y"}])"));
    EXPECT_TRUE(log.contains(QStringLiteral("Squeeze mode read error: ")));
    EXPECT_EQ(SmartPDFSqueezeMode::presets().size(), 3u);
    // An empty list is valid, and it leaves no presets at all.
    EXPECT_TRUE(SmartPDFSqueezeMode::applyDefinitions("[]"));
    EXPECT_FALSE(SmartPDFSqueezeMode::preset(QStringLiteral("strong")));
    // Later tests look up medium, low and strong, which would be null without this.
    SmartPDFSqueezeMode::setPresets(builtIn);
}

TEST(SmartImage, ResolutionAndRotation)
{
    // 2480 pixels over 595.2 points are 2480 x 72 / 595.2 = 300 dpi. An image without pixels falls
    // back to 72.
    EXPECT_EQ(SmartImage(QImage(2480, 10, QImage::Format_RGB32), QSizeF(595.2, 2.4)).smartDPI(), 300.0);
    EXPECT_EQ(SmartImage(QImage(), QSizeF(10, 10)).smartDPI(), 72.0);

    QImage bitmap(40, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    bitmap.setPixelColor(0, 0, Qt::black); // top left
    const SmartImage image(bitmap, QSizeF(40, 20));
    struct Case
    {
        int degrees;
        QSize size;
        QPoint black;
    };
    // Positive degrees turn clockwise. At 90 the top left pixel of the 40 x 20 bitmap moves to the
    // top right of a 20 x 40 one, (19, 0); at -90 it moves to the bottom left, (0, 39). Full turns
    // are taken off first, so -270 and 450 match 90.
    const Case cases[] = {{90, {20, 40}, {19, 0}}, {-270, {20, 40}, {19, 0}}, {180, {40, 20}, {39, 19}},
                          {-90, {20, 40}, {0, 39}}, {450, {20, 40}, {19, 0}}};
    for (const Case &c : cases) {
        const SmartImage turned = image.smartImageWithRotation(c.degrees);
        EXPECT_EQ(turned.bitmap().size(), c.size) << c.degrees;
        EXPECT_EQ(turned.size(), QSizeF(c.size)) << c.degrees;
        EXPECT_EQ(turned.bitmap().pixelColor(c.black), QColor(Qt::black)) << c.degrees;
    }
    // An angle of 45 is no quarter turn and leaves the image as it is. Equal cache keys show that
    // the pixels are shared and not copied.
    for (int same : {0, 360, 45})
        EXPECT_EQ(image.smartImageWithRotation(same).bitmap().cacheKey(), bitmap.cacheKey()) << same;
}

// Both lossy encoders (JPEG and JPEG 2000) warn of a quality outside (0, 1]
// and encode all the same, with transparent areas white.
TEST(SmartImage, JpegQualityWarningAndWhiteGround)
{
    struct Encoder
    {
        const char *name;
        // A member pointer lets both encoders run through the same checks; only the decoder
        // differs.
        std::optional<QByteArray> (SmartImage::*encode)(double) const;
        QImage (*decode)(const QByteArray &);
    };
    const Encoder encoders[] = {
        {"jpg", &SmartImage::smartDataForJPGRepresentation, [](const QByteArray &b) { return QImage::fromData(b); }},
        {"jp2", &SmartImage::smartDataForJPG2000, pdftest::decodeJp2},
    };
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const SmartImage image(clear, QSizeF(8, 8));
    for (const Encoder &e : encoders) {
        SCOPED_TRACE(e.name);
        for (double q : {0.0, -0.5, 1.5}) {
            LogCapture log;
            EXPECT_TRUE((image.*e.encode)(q)) << q;
            EXPECT_TRUE(log.contains(QStringLiteral("Only values between >0 and <=1 allowed, received "))) << q;
        }
        // The inner captures have ended, so this log holds only what the call below writes. A
        // quality of exactly 1 is within the range and must not warn.
        LogCapture log;
        const auto bytes = (image.*e.encode)(1);
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(log.contains(QStringLiteral("Only values")));
        const QImage back = e.decode(*bytes);
        // Lossy coding may shift white a little, hence 245 and not 255. Qt::transparent is black
        // with no alpha, so simply dropping the alpha would come out dark.
        EXPECT_GT(back.pixelColor(4, 4).lightness(), 245);
    }
}

TEST(SmartImage, FittingMillimeters)
{
    // 210 x 297 mm are about 595 x 842 points. This image already fits and is not enlarged.
    const SmartImage small(QImage(10, 10, QImage::Format_RGB32), QSizeF(100, 140));
    EXPECT_EQ(small.imageFittingMillimeters(210, 297).size(), QSizeF(100, 140));
    // A landscape image gets the box turned. Its width shrinks from 1684 to 841.9 points, and the
    // same factor takes the height from 1190 to 594.9, just inside the 595.3 allowed.
    const SmartImage landscape(QImage(10, 10, QImage::Format_RGB32), QSizeF(1684, 1190));
    const SmartImage fitted = landscape.imageFittingMillimeters(210, 297);
    EXPECT_NEAR(fitted.size().width(), 841.9, 0.1); // box 297 x 210 mm
    EXPECT_NEAR(fitted.size().height(), 594.9, 0.5);
}

TEST(ImageOptimizer, ReducesToTheModeAndKeepsTheLogicalSize)
{
    QImage scan(1200, 600, QImage::Format_RGB32); // 600 dpi over 144 x 72 pt
    scan.fill(Qt::white);
    QPainter(&scan).fillRect(100, 100, 400, 200, Qt::darkBlue);
    const SmartImage image(scan, QSizeF(144, 72));
    const auto medium = SmartPDFSqueezeMode::preset(QStringLiteral("medium"));
    // At 144 dpi the 144 x 72 points need only 288 x 144 of the 1200 x 600 pixels.
    const SmartImageMeta result = SmartImageOptimizer::optimizeImage(image, medium.get());
    EXPECT_EQ(result.image.size(), QSizeF(144, 72));
    EXPECT_EQ(result.image.smartDPI(), 144.0);
    // Which encoding is chosen is left open; the test only asks that there is one and that count
    // matches its data.
    EXPECT_NE(result.mode, SmartImageMetaMode::undefined);
    EXPECT_EQ(result.count, result.data.size());

    // Without a mode the bitmap passes through untouched, and count holds the noCount marker
    // because nothing was encoded.
    const SmartImageMeta none = SmartImageOptimizer::optimizeImage(image, nullptr);
    EXPECT_EQ(none.count, SmartImageMeta::noCount);
    EXPECT_EQ(none.mode, SmartImageMetaMode::undefined);
    EXPECT_EQ(none.image.bitmap().cacheKey(), scan.cacheKey());

    const SmartImage coarse(QImage(144, 72, QImage::Format_RGB32), QSizeF(144, 72));
    const auto low = SmartPDFSqueezeMode::preset(QStringLiteral("low"));
    EXPECT_EQ(SmartImageOptimizer::optimizeImage(coarse, low.get()).image.smartDPI(), 72.0); // never enlarged
}

TEST(ImageOptimizer, RenderedPageAndRecognitionImage)
{
    auto doc = SmartPDFDocument::fromData(pdftest::makePdf({pdftest::textPage("x")}));
    const auto strong = SmartPDFSqueezeMode::preset(QStringLiteral("strong"));
    // This overload renders the page itself: 595 x 842 points at the 72 dpi of the strong mode.
    const auto result = SmartImageOptimizer::optimizeImage(*doc->smartPage(0), *strong);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->image.size(), QSizeF(595, 842));
    EXPECT_EQ(result->image.smartDPI(), 72.0);

    struct Case
    {
        QRectF box;
        int side;
    };
    // The large page comes out at 300 dpi: 2000 x 300 / 72 = 8333. The Letter page would have 3300
    // pixels at that resolution but gets 4266, so it is rendered more finely.
    const Case cases[] = {{{0, 0, 612, 792}, 4266}, {{0, 0, 2000, 1000}, 8333}};
    for (const Case &c : cases) {
        pdftest::PageSpec spec;
        spec.mediaBox = c.box;
        spec.content = " ";
        auto page = SmartPDFDocument::fromData(pdftest::makePdf({spec}))->smartPage(0);
        const SmartImage ocr = SmartImageOptimizer::smartOCRImage(*page);
        EXPECT_EQ(std::max(ocr.bitmap().width(), ocr.bitmap().height()), c.side);
    }

    SmartPDFPageMeta meta;
    LogCapture log;
    // With neither an image nor a page set there is nothing to recognize: no result, and a log
    // line instead.
    EXPECT_FALSE(SmartImageOptimizer::smartOCRImage(meta));
    EXPECT_TRUE(log.contains(QStringLiteral("No matching original found")));
    // With both originals set the image wins. Its 30 x 10 pixels turned by 90 give 10 x 30, a size
    // the far larger page would not produce.
    meta.originalImage = SmartImage(QImage(30, 10, QImage::Format_RGB32), QSizeF(30, 10));
    meta.originalPage = doc->smartPage(0);
    meta.rotation = 90;
    const auto fromImage = SmartImageOptimizer::smartOCRImage(meta);
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->bitmap().size(), QSize(10, 30));
}

TEST(PageMeta, RefreshAndCombinedRotation)
{
    auto spec = pdftest::textPage("");
    // The page does show text, but only blanks, and these do not count as text.
    spec.content = "BT /F1 12 Tf 100 100 Td (   ) Tj ET";
    spec.rotate = 90;
    SmartPDFPageMeta meta;
    meta.originalPage = SmartPDFDocument::fromData(pdftest::makePdf({spec}))->smartPage(0);
    meta.refreshFromOriginalPage();
    EXPECT_FALSE(meta.fresh);
    EXPECT_FALSE(meta.originalPageHasText);
    EXPECT_EQ(meta.originalPageRotation, 90);
    // A marker value: the page itself still says 90, so a second reading would bring that back.
    meta.originalPageRotation = 0;
    meta.refreshFromOriginalPage(); // not fresh: nothing taken again
    EXPECT_EQ(meta.originalPageRotation, 0);
    meta.originalPageRotation = 270;
    meta.rotation = 180;
    // The rotations are added without taking off full turns, 270 + 180 = 450, and the sum is also
    // stored in textRotation.
    EXPECT_EQ(meta.combineTextRotation(), 450);
    EXPECT_EQ(meta.textRotation, 450);
    bool ran = false;
    // The block has run by the time the call returns, so the flag can be read at once and the
    // captured reference stays valid.
    qzMainQueueSync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ImageOptimizer, DumpImageInfoLogsOnlyForAnImage)
{
    {
        // The inner scope ends this capture before the next one starts.
        LogCapture log;
        SmartImageOptimizer::dumpImageInfo(std::nullopt, 0.5);
        EXPECT_TRUE(log.lines().empty());
    }
    LogCapture log;
    // 2480 x 72 / 595.2 gives the 300.0 dpi expected in the log, and the quality passed in shows
    // up in the JPG label.
    QImage bitmap(2480, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::gray);
    SmartImageOptimizer::dumpImageInfo(SmartImage(bitmap, QSizeF(595.2, 4.8)), 0.75);
    EXPECT_TRUE(log.contains(QStringLiteral("Image visual size=(595.2, 4.8)")));
    EXPECT_TRUE(log.contains(QStringLiteral("JPG/0.75=")));
    EXPECT_TRUE(log.contains(QStringLiteral("pixels=(2480, 20); dpi=300.0")));
}
