#include "pdf/smartpdfdocument.h"

#include "common/testsupport.h"
#include "support/pdffixtures.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tavrel::pdf;

namespace {

// A one-page PDF showing the codes of `shown` in Helvetica with the given
// encoding dictionary (empty: none) and, where given, a ToUnicode map of its
// own: files of one batch often carry the same font, and a font must only be
// taken over where the whole definition is the same.
QByteArray fontPdf(const QByteArray &shown, const QByteArray &encoding, const QByteArray &toUnicode = {})
{
    std::vector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        pdftest::stream({}, "BT /F1 24 Tf 40 100 Td (" + shown + ") Tj ET"),
    };
    QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica";
    if (!encoding.isEmpty())
        font += " /Encoding " + encoding;
    if (!toUnicode.isEmpty())
        font += " /ToUnicode 6 0 R";
    objects.push_back(font + " >>");
    if (!toUnicode.isEmpty())
        objects.push_back(pdftest::stream({}, toUnicode));
    return pdftest::makePdfFromObjects(objects);
}

QByteArray toUnicodeMap(char16_t target)
{
    const QByteArray hex = QByteArray::number(int(target), 16).rightJustified(4, '0').toUpper();
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
           "1 begincodespacerange <00> <FF> endcodespacerange\n"
           "1 beginbfchar <41> <" + hex + "> endbfchar\n"
           "endcmap CMapName currentdict /CMap defineresource pop end end";
}

QString readAlone(const QByteArray &pdf)
{
    QString text;
    SmartPDFDocument::readAlone(pdf, [&](const SmartPDFDocument &doc) { text = doc.string().simplified(); });
    return text;
}

// What a thread that never read another file reads.
QString readOnAFreshThread(const QByteArray &pdf)
{
    QString text;
    std::thread([&] { text = readAlone(pdf); }).join();
    return text;
}

struct Shown
{
    const char *name;
    QByteArray pdf;
    const char *text;
};

} // namespace

TEST(FontReuse, EachFileReadsItsOwnFontAfterOthersWithTheSameFontName)
{
    const QByteArray embedded = testsupport::fileBytes(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")));
    ASSERT_FALSE(embedded.isEmpty());
    const std::vector<Shown> files{
        {"standard encoding", fontPdf("AB", {}), "AB"},
        {"codes mapped to other letters", fontPdf("AB", "<< /Type /Encoding /Differences [65 /C /D] >>"), "CD"},
        {"one code mapped otherwise", fontPdf("AB", "<< /Type /Encoding /Differences [66 /Z] >>"), "AZ"},
        {"a unicode map of its own", fontPdf("AB", {}, toUnicodeMap(u'X')), "XB"},
        {"another unicode map", fontPdf("AB", {}, toUnicodeMap(u'Y')), "YB"},
        {"embedded fonts", embedded, nullptr},
    };
    std::vector<QString> expected;
    for (const Shown &file : files) {
        expected.push_back(readOnAFreshThread(file.pdf));
        ASSERT_FALSE(expected.back().isEmpty()) << file.name;
        if (file.text) {
            ASSERT_EQ(expected.back(), QString::fromLatin1(file.text)) << file.name;
        }
    }
    // One thread reads every file after every other, each twice, as an
    // import worker reads a batch.
    std::vector<std::string> wrong;
    std::thread([&] {
        for (int round = 0; round < 2; ++round)
            for (std::size_t before = 0; before < files.size(); ++before)
                for (std::size_t i = 0; i < files.size(); ++i) {
                    readAlone(files[before].pdf);
                    if (readAlone(files[i].pdf) != expected[i])
                        wrong.push_back(std::string(files[i].name) + " after " + files[before].name);
                }
    }).join();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong readings, the first: " << (wrong.empty() ? "" : wrong.front());
}
