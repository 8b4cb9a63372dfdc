#include "recognition/qzvisionocr.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace recognition;
using testsupport::LogCapture;

namespace {

struct Outcome
{
    int calls = 0;
    std::optional<SmartFoundPage> page;
    std::optional<OcrError> error;
};

Outcome run(const QImage &image, const OcrSettings &settings = {})
{
    Outcome o;
    const bool performed = qzVisionOCR::perform(
        image,
        [&](const std::optional<SmartFoundPage> &p, const std::optional<OcrError> &e) {
            ++o.calls;
            o.page = p;
            o.error = e;
        },
        settings);
    EXPECT_EQ(performed, !o.error.has_value());
    return o;
}

} // namespace

TEST(TextRecognition, UnusableImageFailsOnce)
{
    const Outcome o = run(QImage());
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->domain, QStringLiteral("qzVisionOCR"));
    EXPECT_EQ(o.error->code, -1);
    EXPECT_EQ(o.error->description, QStringLiteral("Invalid image"));
    EXPECT_FALSE(o.page);
}

TEST(TextRecognition, BlankImageGivesItsSizeAndNoItems)
{
    QImage white(300, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    LogCapture log;
    const Outcome o = run(white);
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.page);
    EXPECT_EQ(o.page->size->w, 300.0);
    EXPECT_EQ(o.page->size->h, 200.0);
    ASSERT_TRUE(o.page->items);
    EXPECT_TRUE(o.page->items->empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Apple Vision OCR: found items.length = 0")));
}

TEST(TextRecognition, ReceiptPhotoYieldsWordsWithBoxesAndLineConfidence)
{
    QImage photo(testsupport::dataPath(QStringLiteral("invoices/doc-12.jpg")));
    ASSERT_FALSE(photo.isNull());
    OcrSettings settings;
    settings.language = QStringLiteral("en-US");
    const Outcome o = run(photo, settings);
    ASSERT_TRUE(o.page && o.page->items);
    ASSERT_GT(o.page->items->size(), 20u);
    QStringList words;
    for (const SmartFoundItem &item : *o.page->items) {
        ASSERT_TRUE(item.text && item.box && item.cf);
        EXPECT_FALSE(item.text->contains(QLatin1Char(' ')));
        EXPECT_GE(*item.cf, 0.0);
        EXPECT_LE(*item.cf, 1.0);
        const QRectF r = *item.box->rectValue();
        EXPECT_GE(r.left(), 0);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.right(), photo.width());
        EXPECT_LE(r.bottom(), photo.height());
        EXPECT_FALSE(item.font || item.bl);
        words << *item.text;
    }
    EXPECT_TRUE(words.join(QLatin1Char(' ')).contains(QStringLiteral("TOTAL"), Qt::CaseInsensitive));
}

TEST(TextRecognition, LanguageSettings)
{
    struct Row
    {
        OcrSettings settings;
        const char *engine;
    };
    OcrSettings german;
    german.language = QStringLiteral("de-DE");
    OcrSettings guess;
    guess.guessLanguage = true;
    OcrSettings unknown;
    unknown.language = QStringLiteral("xx");
    const Row rows[] = {{OcrSettings{}, "eng"}, {german, "deu"}, {guess, "eng+deu"}, {unknown, "eng"}};
    for (const Row &r : rows)
        EXPECT_EQ(qzVisionOCR::engineLanguages(r.settings), QString::fromLatin1(r.engine));
    const QStringList langs = qzVisionOCR::availableLanguages();
    EXPECT_TRUE(langs.contains(QStringLiteral("en-US")));
    EXPECT_TRUE(langs.contains(QStringLiteral("de-DE")));
    EXPECT_FALSE(langs.contains(QStringLiteral("osd")));
}
