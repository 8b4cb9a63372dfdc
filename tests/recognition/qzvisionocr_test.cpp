#include "recognition/qzvisionocr.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include "foundation/userdefaults.h"

#include <gtest/gtest.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QProcess>
#include <QTransform>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace tavrel::recognition;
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

// The centres of the boxes of a reading's words of at least `letters`
// letters, word by word.
std::map<QString, std::vector<QPointF>> wordCentres(const Outcome &o, int letters)
{
    std::map<QString, std::vector<QPointF>> out;
    for (const SmartFoundItem &item : o.page.value().items.value())
        if (item.text->size() >= letters)
            out[*item.text].push_back(item.box->rectValue()->center());
    return out;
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

namespace {

// A word as the engine gives it: its text and its box in pixels.
using EngineWord = std::pair<QString, QRect>;

std::vector<EngineWord> wordsOf(const SmartFoundPage &page)
{
    std::vector<EngineWord> out;
    for (const SmartFoundItem &item : page.items.value_or(std::vector<SmartFoundItem>{}))
        out.emplace_back(item.text.value_or(QString()), item.box->rectValue().value_or(QRectF()).toRect());
    return out;
}

// The engine on its own, set up as the recognition sets it up for English
// and German without language correction, reading the bytes of `grey` once
// with the automatic layout.
std::vector<EngineWord> engineAloneReads(const QImage &grey, int dpi)
{
    tesseract::TessBaseAPI api;
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"}, values{"0", "0"};
    if (api.Init(nullptr, "eng+deu", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return {};
    api.SetVariable("debug_file", "/dev/null");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api.SetSourceResolution(dpi);
    std::vector<EngineWord> out;
    if (api.Recognize(nullptr) != 0)
        return out;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_WORD))
        return out;
    do {
        std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!raw || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
            continue;
        for (const QString &word : QString::fromUtf8(raw.get()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out.emplace_back(word, QRect(QPoint(left, top), QSize(right - left, bottom - top)));
    } while (it->Next(tesseract::RIL_WORD));
    return out;
}

} // namespace

// The fast level reads the page once, as it comes: its words and boxes are
// what the engine alone reads from the same bytes, whatever the width (the
// image library pads a row to whole 4-byte words and keeps each word's bytes
// in the other order, so a picture handed over in its form that was copied
// wrongly reads differently or not at all).
TEST(TextRecognition, TheFastLevelReadsThePixelsAsGiven)
{
    const QImage scan = QImage(testsupport::dataPath(QStringLiteral("invoices/doc-12.jpg"))).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(scan.isNull());
    struct Row
    {
        const char *name;
        QRect part;
    };
    const Row rows[] = {
        {"whole scan", scan.rect()},
        {"a width of whole words", QRect(0, 0, 1200, 900)},
        {"a byte past whole words", QRect(3, 0, 1201, 900)},
        {"three bytes past whole words", QRect(0, 0, 1203, 900)},
    };
    OcrSettings fast;
    fast.best = false;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QImage picture = scan.copy(row.part);
        picture.setDotsPerMeterX(11811);
        picture.setDotsPerMeterY(11811);
        const std::vector<EngineWord> alone = engineAloneReads(picture, 300);
        ASSERT_GT(alone.size(), 10u);
        const Outcome o = run(picture, fast);
        ASSERT_TRUE(o.page);
        EXPECT_EQ(wordsOf(*o.page), alone);
    }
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
    german.guessLanguage = false;
    OcrSettings guess;
    guess.guessLanguage = true;
    OcrSettings unknown;
    unknown.language = QStringLiteral("xx");
    unknown.guessLanguage = false;
    // The factory setting reads English and German.
    const Row rows[] = {{OcrSettings{}, "eng+deu"}, {german, "deu"}, {guess, "eng+deu"}, {unknown, "eng"}};
    for (const Row &r : rows)
        EXPECT_EQ(qzVisionOCR::engineLanguages(r.settings), QString::fromLatin1(r.engine));
    const QStringList langs = qzVisionOCR::availableLanguages();
    EXPECT_TRUE(langs.contains(QStringLiteral("en-US")));
    EXPECT_TRUE(langs.contains(QStringLiteral("de-DE")));
    EXPECT_FALSE(langs.contains(QStringLiteral("osd")));
}

TEST(TextRecognition, LanguagesComeFromTheProductSetting)
{
    auto &defaults = tavrel::foundation::QzUserDefaults::standard();
    defaults.removeObject(QStringLiteral("VisionGuessLanguage"));
    EXPECT_EQ(qzVisionOCR::engineLanguages(OcrSettings::fromUserDefaults()), QStringLiteral("eng+deu"));
    defaults.setValue(QStringLiteral("VisionGuessLanguage"), false);
    defaults.setValue(QStringLiteral("VisionLanguage"), QStringLiteral("de-DE"));
    EXPECT_EQ(qzVisionOCR::engineLanguages(OcrSettings::fromUserDefaults()), QStringLiteral("deu"));
    defaults.removeObject(QStringLiteral("VisionGuessLanguage"));
    defaults.removeObject(QStringLiteral("VisionLanguage"));
}

TEST(TextRecognition, LayoutFollowsTheKindOfImage)
{
    struct Row
    {
        const char *kind;
        int dpi; // 0: the image records none
        OcrSettings::Layout chosen;
        OcrSettings::Layout want;
    };
    using L = OcrSettings::Layout;
    const Row rows[] = {
        {"camera picture", 0, L::byImage, L::singleBlock},
        {"screen resolution", 72, L::byImage, L::singleBlock},
        {"rendered page", 300, L::byImage, L::automatic},
        {"scan", 200, L::byImage, L::automatic},
        {"chosen layout wins", 300, L::singleBlock, L::singleBlock},
        {"chosen automatic on a photo", 0, L::automatic, L::automatic},
    };
    for (const Row &r : rows) {
        QImage image(40, 40, QImage::Format_Grayscale8);
        image.setDotsPerMeterX(r.dpi ? int(r.dpi / 0.0254 + 0.5) : 0);
        image.setDotsPerMeterY(image.dotsPerMeterX());
        OcrSettings settings;
        settings.layout = r.chosen;
        EXPECT_EQ(qzVisionOCR::layoutFor(image, settings), r.want) << r.kind;
    }
}

// A camera picture is read levelled, and its words get their boxes back in
// pixels of the picture as it was given: the same receipt turned a further
// five degrees puts each word where the turn takes it.
TEST(TextRecognition, LevelledPhotoKeepsBoxesOnThePicture)
{
    QImage photo(QStringLiteral(TAVREL_EXTRACTION_DATA_DIR "/photos/receipt-04.jpg"));
    ASSERT_FALSE(photo.isNull());
    photo = photo.convertToFormat(QImage::Format_RGB32);
    const QTransform turn = QTransform().rotate(5);
    QImage slanted = photo.transformed(turn, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    // The corners the turn opens show the table the receipt lies on.
    for (int y = 0; y < slanted.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(slanted.scanLine(y));
        for (int x = 0; x < slanted.width(); ++x) {
            const int a = qAlpha(line[x]);
            auto mix = [a](int v, int table) { return (v * a + table * (255 - a)) / 255; };
            line[x] = qRgb(mix(qRed(line[x]), 96), mix(qGreen(line[x]), 80), mix(qBlue(line[x]), 68));
        }
    }
    slanted.setDotsPerMeterX(photo.dotsPerMeterX());
    slanted.setDotsPerMeterY(photo.dotsPerMeterY());
    const QTransform where = QImage::trueMatrix(turn, photo.width(), photo.height());

    const auto straight = wordCentres(run(photo), 5);
    const auto turned = wordCentres(run(slanted), 5);
    int compared = 0, inPlace = 0;
    for (const auto &[word, at] : straight) {
        const auto other = turned.find(word);
        if (at.size() != 1 || other == turned.end() || other->second.size() != 1)
            continue;
        const QPointF want = where.map(at.front());
        // Far from the centre the turn moves a word by more than a line.
        if (QLineF(want, at.front()).length() < 30)
            continue;
        ++compared;
        // A word may come back with a speck or without a letter; most do not.
        inPlace += QLineF(want, other->second.front()).length() < 15;
    }
    EXPECT_GE(compared, 5);
    EXPECT_GE(inPlace * 10, compared * 8) << inPlace << " of " << compared;
}

// A scan laid askew on the scanner is read levelled (in the larger picture
// the image library turns it in, so that no corner is lost), and its words
// get their boxes back on the scan as it was given: the same page turned a
// further two degrees puts each word where the turn takes it.
TEST(TextRecognition, LevelledScanKeepsBoxesOnThePage)
{
    QImage scan = QImage(testsupport::dataPath(QStringLiteral("invoices/doc-12.jpg"))).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(scan.isNull());
    scan.setDotsPerMeterX(11811);
    scan.setDotsPerMeterY(11811);
    const QTransform turn = QTransform().rotate(2);
    // The corners the turn opens are the scanner's white lid.
    const QImage turnedScan = scan.convertToFormat(QImage::Format_ARGB32).transformed(turn, Qt::SmoothTransformation);
    QImage slanted(turnedScan.size(), QImage::Format_RGB32);
    slanted.fill(Qt::white);
    {
        QPainter p(&slanted);
        p.drawImage(0, 0, turnedScan);
    }
    slanted = slanted.convertToFormat(QImage::Format_Grayscale8);
    slanted.setDotsPerMeterX(11811);
    slanted.setDotsPerMeterY(11811);
    const QTransform where = QImage::trueMatrix(turn, scan.width(), scan.height());

    const auto straight = wordCentres(run(scan), 4);
    const auto turned = wordCentres(run(slanted), 4);
    int compared = 0, inPlace = 0;
    double worst = 0;
    for (const auto &[word, at] : straight) {
        const auto other = turned.find(word);
        if (at.size() != 1 || other == turned.end() || other->second.size() != 1)
            continue;
        ++compared;
        const double off = QLineF(where.map(at.front()), other->second.front()).length();
        // A word may come back with a speck or without a letter; most do not.
        inPlace += off < 6;
        worst = std::max(worst, off);
    }
    EXPECT_GE(compared, 10);
    EXPECT_GE(inPlace * 10, compared * 8) << inPlace << " of " << compared << ", the farthest " << worst << " px away";
}

namespace {

int threadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// The engine's own thread pool must not multiply with the import's threads,
// whether or not whoever started the program set OMP_THREAD_LIMIT (a start
// from the desktop entry does not). The OpenMP runtime reads that variable
// only as it loads, so the check runs in a child process started without it:
// one page read on a worker thread, counting the process's threads while the
// worker still lives (an idle pool stays alive with the thread that made it).
TEST(TextRecognition, WorkerThreadReadsAPageAloneWithoutTheEnvironmentLimit)
{
    const char *childMarker = "TAVREL_OCR_THREADS_CHILD";
    // Grey at scan resolution, so the layer neither converts nor evens the
    // light: Qt's own pool, which does that for large images, stays out of
    // the count.
    QImage page = QImage(testsupport::dataPath(QStringLiteral("invoices/doc-12.jpg"))).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    if (!qEnvironmentVariableIsSet(childMarker)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        env.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                                 QString::fromLatin1(info->name()))});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    ASSERT_FALSE(qEnvironmentVariableIsSet("OMP_THREAD_LIMIT"));
    const int before = threadsOfThisProcess();
    int during = 0;
    Outcome o;
    std::thread worker([&] {
        o = run(page);
        during = threadsOfThisProcess();
    });
    worker.join();
    ASSERT_TRUE(o.page && o.page->items);
    EXPECT_FALSE(o.page->items->empty());
    EXPECT_EQ(during, before + 1) << "threads besides the worker appeared while it read the page";
}

namespace {

// The recognition level the user chose ("VisionBest", read at every
// recognition): the accurate level also reads the cells of a boxed form on
// their own, where the reading of the whole page drops the rows of values;
// the fast level reads the page once, as it comes, and has only what that
// reading found.
struct LevelRow
{
    const char *name;
    int best; // -1 leaves the setting unset (the factory setting)
    bool valuesOfTheBoxes;
};

class RecognitionLevel : public ::testing::TestWithParam<LevelRow> {};

TEST_P(RecognitionLevel, TheAccurateLevelAlsoReadsTheBoxesOfAForm)
{
    const LevelRow &row = GetParam();
    auto &defaults = tavrel::foundation::QzUserDefaults::standard();
    if (row.best < 0)
        defaults.removeObject(QStringLiteral("VisionBest"));
    else
        defaults.setValue(QStringLiteral("VisionBest"), row.best == 1);
    const QImage form(testsupport::dataPath(QStringLiteral("extraction/layouts/boxed-grid-scan.jpg")));
    ASSERT_FALSE(form.isNull());
    std::optional<SmartFoundPage> page;
    ASSERT_TRUE(qzVisionOCR::perform(form, [&](const std::optional<SmartFoundPage> &p, const std::optional<OcrError> &) { page = p; }));
    defaults.removeObject(QStringLiteral("VisionBest"));
    ASSERT_TRUE(page && page->items);
    QStringList words;
    for (const SmartFoundItem &item : *page->items)
        words << item.text.value_or(QString());
    const QString text = words.join(u' ');
    EXPECT_TRUE(text.contains(QStringLiteral("Kanzlei"))) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("12.02.2024")), row.valuesOfTheBoxes) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Levels, RecognitionLevel,
                         ::testing::Values(LevelRow{"factorySetting", -1, true}, LevelRow{"accurate", 1, true},
                                           LevelRow{"fast", 0, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Turns held on threads of their own until let go, as import workers hold
// them while their pages are drawn and read.
class HeldTurns
{
public:
    explicit HeldTurns(int count)
    {
        std::vector<std::future<void>> taken;
        for (int i = 0; i < count; ++i) {
            auto took = std::make_shared<std::promise<void>>();
            taken.push_back(took->get_future());
            m_threads.emplace_back([this, took] {
                const qzVisionOCR::Turn turn;
                took->set_value();
                m_release.wait();
            });
        }
        for (auto &f : taken)
            f.wait();
    }
    ~HeldTurns()
    {
        letGo();
        for (auto &t : m_threads)
            t.join();
    }
    void letGo()
    {
        if (!m_released) {
            m_released = true;
            m_letGo.set_value();
        }
    }

private:
    std::promise<void> m_letGo;
    std::shared_future<void> m_release = m_letGo.get_future().share();
    bool m_released = false;
    std::vector<std::thread> m_threads;
};

struct TurnRow
{
    const char *name;
    int heldElsewhere; // slots held by other threads, counted from all of them
    bool ownTurn;      // the reading thread holds a turn around the reading
    bool readsWhileHeld;
};

class ReadingTurns : public ::testing::TestWithParam<TurnRow> {};

} // namespace

// Pages are read at most readingSlots() at once in the program: a reading
// waits while every slot is held elsewhere and goes on once one is given
// back; a thread that holds a turn (the import holds one from the page's
// drawing on) reads in it without waiting for a second.
TEST_P(ReadingTurns, AReadingWaitsOnlyWhileEverySlotIsHeldElsewhere)
{
    const TurnRow row = GetParam();
    const int slotCount = qzVisionOCR::readingSlots();
    ASSERT_GE(slotCount, 1);
    QImage white(300, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    auto held = std::make_unique<HeldTurns>(slotCount + row.heldElsewhere);
    std::promise<Outcome> read;
    std::future<Outcome> outcome = read.get_future();
    std::thread reader([&] {
        std::optional<qzVisionOCR::Turn> own;
        if (row.ownTurn)
            own.emplace();
        read.set_value(run(white));
    });
    if (row.readsWhileHeld) {
        EXPECT_EQ(outcome.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    } else {
        // Given the time a free engine takes for this page many times over.
        EXPECT_EQ(outcome.wait_for(std::chrono::seconds(3)), std::future_status::timeout)
            << "read while every slot was held elsewhere";
    }
    held->letGo();
    ASSERT_EQ(outcome.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    reader.join();
    held.reset();
    const Outcome o = outcome.get();
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.page && o.page->items);
    EXPECT_TRUE(o.page->items->empty());
}

INSTANTIATE_TEST_SUITE_P(Slots, ReadingTurns,
                         ::testing::Values(TurnRow{"EverySlotHeldElsewhere", 0, false, false},
                                           TurnRow{"OneSlotFree", -1, false, true},
                                           TurnRow{"TheLastSlotHeldByTheReader", -1, true, true}),
                         [](const ::testing::TestParamInfo<TurnRow> &info) { return std::string(info.param.name); });
