// Scanning through SANE (its "test" backend stands in for a scanner) and
// the scanner window.
#include "import/scanner/scannerdevicesource.h"
#include "import/ui/scannerwindow.h"

#include "foundation/qzalert.h"
#include "model/records/documentschema.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "storage/qzlibraryassets.h"

#include "pastefixture.h"

#include "common/testsupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using tavrel::import::SaneDeviceSource;
using tavrel::import::ScannerWindow;

using testsupport::useSaneTestBackend;

// Listing the devices doubles as the check that the backend loaded: an empty list skips the test
// and prints the reason. GTEST_SKIP returns from the function it stands in, so the macro belongs
// directly in a test body; in a helper, the calling test would carry on.
#define SKIP_WITHOUT_TEST_SCANNER(source)                                                                         \
    do {                                                                                                          \
        QString error_;                                                                                           \
        if ((source).devices(&error_).isEmpty())                                                                  \
            GTEST_SKIP() << "SANE's test backend cannot be loaded here: " << error_.toStdString();               \
    } while (false)

TEST(SaneScan, TheTestBackendGivesPngPages)
{
    useSaneTestBackend();
    SaneDeviceSource source;
    SKIP_WITHOUT_TEST_SCANNER(source);
    // The loop scans with the first device, so that one has to come from the test backend and not
    // be a real scanner attached to the machine.
    EXPECT_TRUE(source.devices().first().name.startsWith(QLatin1String("test:")));
    for (const bool color : {true, false}) {
        int delivered = 0;
        tavrel::import::ScanSettings settings;
        settings.resolution = 75;
        settings.color = color;
        // The page is expected once through the callback and once in result.pages. The callback
        // only counts, so a page reported twice or not at all shows in delivered.
        const auto result = source.scan(source.devices().first().name, settings, [&](const QByteArray &) { ++delivered; });
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.pages.size(), 1);
        EXPECT_EQ(delivered, 1);
        // These are the first four bytes of the PNG signature. The hex escape ends after 89
        // because P is no hex digit.
        EXPECT_TRUE(result.pages[0].startsWith("\x89PNG"));
        const QImage page = QImage::fromData(result.pages[0], "PNG");
        ASSERT_FALSE(page.isNull());
        EXPECT_GT(page.width(), 100);
        EXPECT_GT(page.height(), 100);
        // QImage keeps the resolution in whole dots per metre. 75 dpi is 2952.76 of them, so 2952
        // or 2953 is stored, which converts back to 74.98 or 75.01; the tolerance absorbs that.
        EXPECT_NEAR(page.dotsPerMeterX() * 0.0254, 75.0, 0.5);
    }
    EXPECT_FALSE(source.scan(QStringLiteral("test:nonexistent"), {}).error.isEmpty());
}

TEST(ScannerWindowTest, ScansThroughTheWindowAndDrawsIt)
{
    useSaneTestBackend();
    auto source = std::make_shared<SaneDeviceSource>();
    SKIP_WITHOUT_TEST_SCANNER(*source);
    ScannerWindow window(source, std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>());
    QList<QByteArray> pages;
    // Appending a list to a list adds its elements, so the size check below counts pages over all
    // deliveries, not calls of the delegate.
    window.setDelegate([&](const QList<QByteArray> &scanned) { pages << scanned; });
    window.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.deviceNames().isEmpty(); }, 20000));
    ASSERT_TRUE(window.selectDevice(window.deviceNames().first()));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.isReadingOptions(); }, 20000));
    // Without an object name, findChild returns the first combo box it finds among the window's
    // children, so this line depends on the order in which the window creates them.
    window.findChild<QComboBox *>()->setCurrentIndex(0); // the lowest resolution
    window.scan();
    // scan() has to raise the busy flag before it returns; otherwise the wait below would be
    // satisfied at once, before any page came.
    EXPECT_TRUE(window.isBusy());
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.isBusy(); }, 60000));
    EXPECT_EQ(window.pageCount(), 1);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_FALSE(QImage::fromData(pages[0], "PNG").isNull());
    // Left in the build folder to be looked at.
    const QString picture = QStringLiteral(TAVREL_PASTE_OUTPUT_DIR "/scannerwindow.png");
    EXPECT_TRUE(window.grab().save(picture, "PNG"));
    EXPECT_TRUE(QFile::exists(picture));
}

// The road a scan takes in the application: the window's pages go through
// the library's import queue and come out as a stored document.
TEST(ScannerWindowTest, AScannedPageBecomesADocumentOfTheLibrary)
{
    useSaneTestBackend();
    auto source = std::make_shared<SaneDeviceSource>();
    SKIP_WITHOUT_TEST_SCANNER(*source);
    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    pastetest::PasteLibrary lib(QStringLiteral("ScannedPageBecomesADocument"));
    ASSERT_TRUE(lib.library() && lib.library()->isReady());
    // Declared after lib and therefore destroyed before it, so the window and its import delegate
    // are gone when the library goes down.
    ScannerWindow window(source, alerts);
    window.setDelegate(ScannerWindow::importInto(lib.library()->session()));
    window.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.deviceNames().isEmpty(); }, 20000));
    ASSERT_TRUE(window.selectDevice(window.deviceNames().first()));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.isReadingOptions(); }, 20000));
    window.findChild<QComboBox *>()->setCurrentIndex(0);
    window.scan();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.isBusy(); }, 60000));
    ASSERT_EQ(window.pageCount(), 1);
    // The end of the scan is not the end of the import. Each poll drains the import queue, then
    // asks for exactly one document that has its asset and is no longer busy; a record without an
    // asset yet keeps the wait going.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        lib.drainImports();
        const auto docs = pastetest::documentsOf(*lib.library());
        return docs.size() == 1 && !docs.first()->asset().isEmpty() && !docs.first()->busy();
    }, 120000));
    const tavrel::model::DocumentSchema *doc = pastetest::documentsOf(*lib.library()).first();
    // The page is stored as the document's PDF, the scanned picture beside it.
    const auto pdf = lib.library()->libraryAssets()->qzAssetDataForUrl(doc->asset());
    ASSERT_TRUE(pdf);
    const auto read = tavrel::pdf::SmartPDFDocument::fromData(*pdf);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pageCount(), 1);
    EXPECT_FALSE(doc->assetOriginal().isEmpty());
}

// The window offers the sources and page sizes the device lists; the user
// picks them with the keyboard and presses Scan. A feeder's pages become one
// document of the library, a flatbed's page one of its own, and the page
// size bounds the scanned picture.
struct ScanChoice
{
    // Also serves as the gtest case name and as part of the library name and the picture's file
    // name, so it must be unique among the rows and hold only characters gtest accepts in names.
    const char *name;
    const char *source;   // typed into the source list
    const char *pageSize; // typed into the page size list; "" keeps the whole area
    int pages;            // of the one document the scan becomes
    double widthMm;       // of each page's picture
    double heightMm;
};

class ScannerChoiceTest : public ::testing::TestWithParam<ScanChoice> {};

// Drives the widgets with keys and a mouse click instead of calling scan() and setCurrentIndex(),
// then follows the pages into the library and measures them in the stored PDF.
TEST_P(ScannerChoiceTest, TheChosenSourceAndPageSizeShapeTheDocument)
{
    const ScanChoice &row = GetParam();
    useSaneTestBackend();
    auto source = std::make_shared<SaneDeviceSource>();
    SKIP_WITHOUT_TEST_SCANNER(*source);
    pastetest::PasteLibrary lib(QStringLiteral("ScannerChoice-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(lib.library() && lib.library()->isReady());
    ScannerWindow window(source, std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>());
    window.setDelegate(ScannerWindow::importInto(lib.library()->session()));
    window.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.deviceNames().isEmpty(); }, 20000));
    ASSERT_TRUE(window.selectDevice(window.deviceNames().first()));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.isReadingOptions(); }, 20000));

    auto *sources = window.findChild<QComboBox *>(QStringLiteral("scanSource"));
    auto *sizes = window.findChild<QComboBox *>(QStringLiteral("pageSize"));
    auto *resolution = window.findChild<QComboBox *>(QStringLiteral("resolution"));
    auto *scan = window.findChild<QPushButton *>(QStringLiteral("scanButton"));
    // The lookups go by object name, so renaming one of these widgets in the window makes the test
    // stop here, before a null pointer is used.
    ASSERT_TRUE(sources && sizes && resolution && scan);
    QStringList offered;
    for (int i = 0; i < sources->count(); ++i)
        offered << sources->itemData(i).toString();
    EXPECT_TRUE(offered.contains(QStringLiteral("Flatbed"))) << offered.join(u',').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("Automatic Document Feeder"))) << offered.join(u',').toStdString();
    // isHidden() looks at the widget's own flag, so these two checks ask whether the window hid
    // the list itself, whatever its parents' state.
    EXPECT_FALSE(sources->isHidden());
    EXPECT_FALSE(sizes->isHidden());
    // The test device's area is 200 mm square: A4 does not fit, A6 does.
    EXPECT_EQ(sizes->findText(QStringLiteral("A4"), Qt::MatchStartsWith), -1);
    // A6 is 105 by 148 mm and fits the square both ways; A4 is already too wide at 210 mm.
    // findText gives an index, or -1 when nothing matches.
    EXPECT_GE(sizes->findText(QStringLiteral("A6"), Qt::MatchStartsWith), 0);

    resolution->setFocus();
    QTest::keyClick(resolution, Qt::Key_Home); // the lowest resolution
    // Typing on a list that has no edit field selects the entry by keyboard search. The assertion
    // that follows stops the test if the keys landed on another entry.
    QTest::keyClicks(sources, QString::fromLatin1(row.source));
    ASSERT_EQ(sources->currentData().toString(), QString::fromLatin1(row.source));
    // True when the string has a first character. For "" the list keeps its initial entry, which
    // has to mean the whole area of 200 by 200 mm.
    if (*row.pageSize) {
        QTest::keyClicks(sizes, QString::fromLatin1(row.pageSize));
        ASSERT_TRUE(sizes->currentText().startsWith(QString::fromLatin1(row.pageSize))) << sizes->currentText().toStdString();
    }
    const QString picture = QStringLiteral(TAVREL_PASTE_OUTPUT_DIR "/scannerwindow-%1.png").arg(QString::fromLatin1(row.name));
    EXPECT_TRUE(window.grab().save(picture, "PNG"));
    QTest::mouseClick(scan, Qt::LeftButton);
    // If the click started nothing, the wait below would end immediately and the failure would
    // surface later as a wrong page count.
    ASSERT_TRUE(window.isBusy());
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.isBusy(); }, 120000));
    EXPECT_EQ(window.pageCount(), row.pages) << window.statusText().toStdString();

    // Waits for any finished first document, not for exactly one. If the ten feeder sheets became
    // ten documents, the size check below would report that instead of this wait running out.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        lib.drainImports();
        const auto docs = pastetest::documentsOf(*lib.library());
        return !docs.isEmpty() && !docs.first()->asset().isEmpty() && !docs.first()->busy();
    }, 120000));
    const auto docs = pastetest::documentsOf(*lib.library());
    ASSERT_EQ(docs.size(), 1);
    const auto pdf = lib.library()->libraryAssets()->qzAssetDataForUrl(docs.first()->asset());
    ASSERT_TRUE(pdf);
    const auto read = tavrel::pdf::SmartPDFDocument::fromData(*pdf);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->pageCount(), row.pages);
    for (int i = 0; i < read->pageCount(); ++i) {
        // PDF measures in points, 72 to the inch of 25.4 mm. An A6 width of about 297.6 points
        // gives 297.6 / 72 * 25.4 = 105 mm.
        const QSizeF points = read->smartPage(i)->boundsForBox().size();
        EXPECT_NEAR(points.width() / 72 * 25.4, row.widthMm, 1.5) << "page " << i;
        EXPECT_NEAR(points.height() / 72 * 25.4, row.heightMm, 1.5) << "page " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, ScannerChoiceTest,
                         ::testing::Values(ScanChoice{"flatbedWholeArea", "Flatbed", "", 1, 200, 200},
                                           ScanChoice{"flatbedA6", "Flatbed", "A6", 1, 105, 148},
                                           // The test device's feeder holds ten sheets.
                                           ScanChoice{"feederA6", "Automatic Document Feeder", "A6", 10, 105, 148}),
                         [](const auto &info) { return std::string(info.param.name); });

// A scanner that keeps scanning until it is stopped.
class EndlessScanner : public tavrel::import::ScannerDeviceSource
{
public:
    QList<tavrel::import::ScannerDevice> devices(QString *) override
    {
        return {{QStringLiteral("endless"), QStringLiteral("Test"), QStringLiteral("Endless"), QStringLiteral("flatbed scanner")}};
    }
    tavrel::import::ScanResult scan(const QString &, const tavrel::import::ScanSettings &,
                                    const std::function<void(const QByteArray &)> &) override
    {
        std::unique_lock lock(m_lock);
        // Waiting releases m_lock, so cancel() can take it from another thread. The predicate
        // covers spurious wake-ups and a cancel() that came before the wait began. m_cancelled is
        // never reset, so a later scan on the same object returns at once.
        m_stopped.wait(lock, [this] { return m_cancelled; });
        tavrel::import::ScanResult result;
        result.cancelled = true;
        return result;
    }
    void cancel() override
    {
        // Setting the flag under the lock keeps it from falling between the scan's check of the
        // predicate and its going to sleep, where the notification would be lost.
        std::lock_guard lock(m_lock);
        m_cancelled = true;
        ++cancels;
        m_stopped.notify_all();
    }
    // Atomic because the test reads it without taking m_lock.
    std::atomic<int> cancels{0};

private:
    std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_cancelled = false;
};

TEST(ScannerWindowTest, ClosingDuringAScanAsksAndStopsTheScanOnlyWhenConfirmed)
{
    auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    auto source = std::make_shared<EndlessScanner>();
    ScannerWindow window(source, alerts);
    window.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.deviceNames().isEmpty(); }, 5000));
    // Idle: closes without a question.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(alerts->records().empty());
    window.show();
    ASSERT_TRUE(window.selectDevice(QStringLiteral("endless")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window.isReadingOptions(); }, 5000));
    window.scan();
    // The questions below depend on a running scan: an idle window closes without asking, as shown
    // above.
    ASSERT_TRUE(window.isBusy());

    // The answer is queued before close() because the question is asked and answered inside that
    // call. A refusal must leave the window open and the scan untouched, hence no cancel.
    alerts->queueAnswer(false);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(source->cancels.load(), 0);
    ASSERT_EQ(alerts->records().size(), 1u);
    EXPECT_EQ(alerts->records()[0].message, QStringLiteral("Scanner busy"));

    alerts->queueAnswer(true);
    EXPECT_TRUE(window.close());
    // cancel() must have been called by the time close() returns. The scan itself may finish
    // later, so the end of the busy state is waited for.
    EXPECT_EQ(source->cancels.load(), 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !window.isBusy(); }, 5000));
    // The stopped scan delivered nothing but counts as a result.
    EXPECT_EQ(window.pageCount(), 1);
}

} // namespace
