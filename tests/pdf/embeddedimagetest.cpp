/*
 * Builds small PDF files in memory and checks what comes out when the images among a page's
 * XObjects are extracted. A page is put together from name and object pairs, so one page can mix
 * good images with broken ones. The first test runs extractImages over such a page and compares
 * the delivered images, their kind and the logged errors. The second covers a page without
 * resources, a page with no images, and extractEmbeddedImages, which returns a list and has no
 * error result of its own.
 */
#include "pdf/embeddedimage.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "common/logcapture.h"
#include "support/pdffixtures.h"

#include <QBuffer>
#include <QMap>

#include <gtest/gtest.h>

using testsupport::LogCapture;

using namespace tavrel::pdf;
using pdftest::makePdfFromObjects;
using pdftest::stream;

namespace {

// The gray flag decides the number of components in the JPEG: Qt writes Format_Grayscale8 as a
// one-component file and RGB32 as a colour one. MismatchJpeg below depends on that difference.
QByteArray jpegBytes(int w, int h, bool gray)
{
    QImage image(w, h, gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(gray ? QColor(128, 128, 128) : QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// One page whose XObject resources are the given (name, object) pairs;
// objects 5 onwards.
std::shared_ptr<SmartPDFPage> pageWithXObjects(const std::vector<std::pair<QByteArray, QByteArray>> &xobjects)
{
    // Object numbers follow from the position in this list: 1 catalog, 2 page tree, 3 page, 4
    // content. The first XObject is therefore object 5, and the loop below names pair i as object
    // 5 + i. Another object put in before the XObjects would shift these references.
    std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
    QByteArray names;
    for (size_t i = 0; i < xobjects.size(); ++i)
        names += "/" + xobjects[i].first + " " + QByteArray::number(qulonglong(5 + i)) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << " + names
                      + " >> >> /Contents 4 0 R >>");
    objects.push_back(stream("", " "));
    for (const auto &x : xobjects)
        objects.push_back(x.second);
    // Only the page is handed back; the local document pointer ends here, so callers work with a
    // page whose document they do not hold.
    auto doc = SmartPDFDocument::fromData(makePdfFromObjects(objects));
    EXPECT_TRUE(doc);
    return doc ? doc->smartPage(0) : nullptr;
}

// Width, height and data are written as given and never compared, so a test can declare a size
// that its data does not fill.
QByteArray rawImage(const QByteArray &extra, int w, int h, const QByteArray &data)
{
    return stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h)
                      + " " + extra,
                  data);
}

} // namespace

TEST(EmbeddedImage, DeliversReadableImagesAndLogsTheRest)
{
    const QByteArray jpeg = jpegBytes(16, 8, false);
    const QByteArray grayJpeg = jpegBytes(16, 8, true);
    // Gray needs 10 x 2 = 20 bytes; in Bits a row of 10 bits rounds up to 2 bytes, giving 4.
    // OddDepth has enough data (12 bits round up to 2 bytes, times 4 rows = 8), so only its depth
    // is at fault. ShortLookup needs 4 entries of 3 bytes and has 3 bytes in all. ShortData needs
    // 300 bytes and has 10. The 22 entries are objects 5 to 26, so object 30 of IccBadAlt does not
    // exist. Huge would take 2.4e19 bytes, more than 64 bits can count.
    auto page = pageWithXObjects({
        {"Gray", rawImage("/ColorSpace /DeviceGray /BitsPerComponent 8", 10, 2, QByteArray(20, '\x80'))},
        {"Bits", rawImage("/ColorSpace /DeviceGray /BitsPerComponent 1", 10, 2, QByteArray(4, '\xF0'))},
        {"Jpeg", stream("/Type /XObject /Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode",
                        jpeg)},
        {"RgbJpeg", stream("/Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                           "/Filter /DCTDecode",
                           jpeg)},
        {"MismatchJpeg", stream("/Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                                "/Filter /DCTDecode",
                                grayJpeg)},
        {"CalJpeg", stream("/Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace [/CalRGB << "
                           "/WhitePoint [1 1 1] >>] /Filter /DCTDecode",
                           jpeg)},
        {"Form", stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", " ")},
        {"Mask", rawImage("/ImageMask true /BitsPerComponent 1 /Filter /ASCIIHexDecode", 8, 1, "FF>")},
        {"MaskNoFilter", rawImage("/ImageMask true /BitsPerComponent 1", 8, 1, "\xFF")},
        {"CalGray", rawImage("/ColorSpace [/CalGray << /WhitePoint [1 1 1] >>] /BitsPerComponent 8", 1, 1, "a")},
        {"Separation", rawImage("/ColorSpace [/Separation /Spot /DeviceGray 0 0 R] /BitsPerComponent 8", 1, 1, "a")},
        {"BigIndex", rawImage("/ColorSpace [/Indexed /DeviceRGB 256 <00>] /BitsPerComponent 8", 1, 1, "a")},
        {"NoLookup", rawImage("/ColorSpace [/Indexed /DeviceRGB 1 5] /BitsPerComponent 8", 1, 1, "a")},
        {"ShortLookup", rawImage("/ColorSpace [/Indexed /DeviceRGB 3 <000000>] /BitsPerComponent 8", 1, 1, "a")},
        {"LabNoWhite", rawImage("/ColorSpace [/Lab << /Range [0 1 0 1] >>] /BitsPerComponent 8", 1, 1, "abc")},
        {"IccBadAlt", rawImage("/ColorSpace [/ICCBased 30 0 R] /BitsPerComponent 8", 1, 1, "a")},
        {"OddDepth", rawImage("/ColorSpace /DeviceGray /BitsPerComponent 3", 4, 4, QByteArray(8, 'a'))},
        {"ShortData", rawImage("/ColorSpace /DeviceRGB /BitsPerComponent 8", 10, 10, QByteArray(10, 'a'))},
        {"Huge", rawImage("/ColorSpace /DeviceRGB /BitsPerComponent 16", 2000000000, 2000000000, "a")},
        {"NoSize", stream("/Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 /Height 1", "a")},
        {"NoDepth", rawImage("/ColorSpace /DeviceGray", 1, 1, "a")},
        {"Decoded", rawImage("/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", 2, 1, QByteArray("\x00\xFF", 2))},
    });
    ASSERT_TRUE(page);
    // Capturing starts once the page is built, so the count of error lines below is about the
    // extraction.
    LogCapture log;
    QMap<QString, EmbeddedImage> got;
    const PDFReadError failure = extractImages(*page, [&](const EmbeddedImage &image, const QString &name) {
        got.insert(name, image);
    });
    // Broken entries do not make the call fail: it reports none, and each bad image shows up in
    // the log instead.
    EXPECT_EQ(failure, PDFReadError::none);
    // QMap keeps its keys sorted, so this list is alphabetical and says nothing about the order of
    // delivery.
    EXPECT_EQ(QStringList(got.keys()),
              QStringList({"Bits", "CalJpeg", "Decoded", "Gray", "Jpeg", "MismatchJpeg", "RgbJpeg"}));
    EXPECT_EQ(got["Gray"].kind, EmbeddedImage::Kind::raw);
    EXPECT_EQ(got["Gray"].raw.size(), QSize(10, 2));
    EXPECT_EQ(got["Bits"].raw.size(), QSize(10, 2));
    // The four JPEG entries differ in their colour space. With none declared, the file's bytes
    // come through untouched. DeviceRGB over a colour JPEG gives raw pixels, while DeviceRGB over
    // a gray JPEG, or a CalRGB space, leaves it a JPEG.
    EXPECT_EQ(got["Jpeg"].kind, EmbeddedImage::Kind::jpg);
    EXPECT_EQ(got["Jpeg"].jpg, jpeg);
    EXPECT_EQ(got["RgbJpeg"].kind, EmbeddedImage::Kind::raw);
    EXPECT_EQ(got["MismatchJpeg"].kind, EmbeddedImage::Kind::jpg);
    EXPECT_EQ(got["CalJpeg"].kind, EmbeddedImage::Kind::jpg);
    // The first sample is 0x00, which /Decode [1 0] turns into full white; without the inversion
    // it would be black.
    EXPECT_EQ(got["Decoded"].raw.pixelColor(0, 0), QColor(255, 255, 255)); // inverted by Decode

    // Several entries may end in the same message, so these nine texts stand for more than nine
    // failures. Mask and MaskNoFilter differ only in the filter that the message quotes.
    const QStringList expected = {
        "Error noColorSpace([ASCIIHexDecode])", "Error noColorSpace(nil)", "Error unknownColorSpace(CalGray)",
        "Error unknownColorSpace(Separation)", "Error corruptColorSpace", "Error noLookupTable",
        "Error cannotConstructImage", "Error cannotReadSize", "Error cannotReadBitsPerComponent",
    };
    for (const QString &line : expected)
        EXPECT_TRUE(log.messages().contains(line)) << line.toStdString() << "\n" << log.messages().join("\n").toStdString();
    // Form XObjects and readable images log nothing: one line per failed entry.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Error ")).size(), 14);
}

TEST(EmbeddedImage, PageLevelFailuresAndSizes)
{
    std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    // This page has no /Resources at all, which is a failure of the whole page and not of one
    // image.
    auto bare = SmartPDFDocument::fromData(makePdfFromObjects(objects))->smartPage(0);
    int delivered = 0;
    EXPECT_EQ(extractImages(*bare, [&](const EmbeddedImage &, const QString &) { ++delivered; }),
              PDFReadError::couldNotReadResources);
    EXPECT_EQ(delivered, 0);
    LogCapture log;
    // The list alone cannot tell a failure from a page without images; the log line is what shows
    // the difference.
    EXPECT_TRUE(bare->extractEmbeddedImages().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error ")));

    // An XObject dictionary that is present but empty is no error, unlike the missing resources
    // above.
    auto noImages = pageWithXObjects({});
    EXPECT_EQ(extractImages(*noImages, [&](const EmbeddedImage &, const QString &) { ++delivered; }), PDFReadError::none);

    auto big = pageWithXObjects({
        {"Scan", rawImage("/ColorSpace /DeviceGray /BitsPerComponent 8", 1000, 500, QByteArray(500000, '\x40'))},
        {"Broken", stream("/Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode", "not a jpeg")},
    });
    // The broken JPEG is left out and does not cost the page its good image. The size is not in
    // pixels: both sides are scaled by 0.24, so 1000 x 500 becomes 240 x 120.
    const auto images = big->extractEmbeddedImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].size(), QSizeF(240, 120));
}
