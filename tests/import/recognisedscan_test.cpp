// Scans whose column of amounts the automatic layout reads apart from its
// labels are read a second time as one block, which keeps each amount on
// its label's line. That reading must not cost the words the first one read
// right, such as an amount run into its currency sign.
#include "import/convert/importocr.h"

#include "common/testsupport.h"
#include "../pdf/externaltool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStringList>

namespace {

struct ScanRow
{
    const char *name;
    const char *file;
    QStringList printed; // words on the page, each as printed
    QStringList misread; // what the one-block reading makes of them
};

class RecognisedScan : public ::testing::TestWithParam<ScanRow> {};

TEST_P(RecognisedScan, KeepsTheWordsTheFirstReadingReadRight)
{
    const ScanRow &row = GetParam();
    QFile file(testsupport::dataPath(QStringLiteral("import/scans/") + QString::fromLatin1(row.file)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto result = tavrel::import::performOCR(file.readAll(), QStringLiteral("application/pdf"));
    ASSERT_TRUE(result && result->found.pages && result->found.pages->size() == 1);
    QStringList words;
    for (const auto &item : result->found.pages->front().items.value_or(std::vector<tavrel::recognition::SmartFoundItem>{}))
        words << item.text.value_or(QString());
    for (const QString &word : row.printed)
        EXPECT_TRUE(words.contains(word)) << word.toStdString() << " missing from: " << words.join(u' ').toStdString();
    for (const QString &word : row.misread)
        EXPECT_FALSE(words.contains(word)) << word.toStdString() << " in: " << words.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Scans, RecognisedScan,
    ::testing::Values(ScanRow{"euro", "column-amounts-euro-scan.pdf", {QStringLiteral("77,60"), QStringLiteral("486,02")},
                              {QStringLiteral("77,60€")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The text layer a recognised scan is written with, read by other programs:
// each recognised word reaches them whole. A note beside the totals, read
// on into them, once gave its line glyphs twice a line tall, and poppler wove
// the words of the note's next line into it ("ServicesnoareUS").
TEST(RecognisedScanLayer, OtherReadersGetTheRecognisedWordsWhole)
{
    QFile file(testsupport::dataPath(QStringLiteral("invoices/doc-17.pdf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto result = tavrel::import::performOCR(file.readAll(), QStringLiteral("application/pdf"));
    ASSERT_TRUE(result && !result->pdf.isEmpty() && result->found.text);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("layer.pdf"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(result->pdf) == result->pdf.size());
    out.close();
    // The words made of letters alone: a lone mark may go with the word
    // beside it, in any reader, but a word woven of two is a word of letters
    // no one recognised.
    const auto sorted = [](const QString &text) {
        static const QRegularExpression letters(QStringLiteral("^\\p{L}{3,}$"));
        QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).filter(letters);
        words.sort();
        return words.join(u' ').toStdString();
    };
    const std::string recognised = sorted(*result->found.text);
    int readers = 0;
    if (const auto text = pdftest::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})) {
        ++readers;
        EXPECT_EQ(sorted(QString::fromUtf8(*text)), recognised) << "pdftotext";
    }
    if (const auto text = pdftest::runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                                                      QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), path})) {
        ++readers;
        EXPECT_EQ(sorted(QString::fromUtf8(*text)), recognised) << "mutool";
    }
    if (readers == 0)
        GTEST_SKIP() << "neither pdftotext nor mutool is installed";
}

} // namespace
