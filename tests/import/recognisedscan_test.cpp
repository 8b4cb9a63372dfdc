// Scans whose column of amounts the automatic layout reads apart from its
// labels are read a second time as one block, which keeps each amount on
// its label's line. That reading must not cost the words the first one read
// right, such as an amount run into its currency sign.
#include "import/convert/importocr.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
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

} // namespace
