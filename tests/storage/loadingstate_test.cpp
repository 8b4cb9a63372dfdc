/*
 * Drives QzAssetLoading against a cloud drive that exists only in memory. CloudFixture installs
 * FakeCloud, shortens the timeout and prepares a file, a url and a FakeDocument; a test then sets
 * the cloud's answer for a path, calls checkAndStartICloudDownload and checks the document's
 * state, the log and the watcher. Completion and timeout arrive later, so those tests spin until
 * they show up. States belong to the asset url and not to the document object, so urls must not be
 * reused between fixture tests.
 */
#include "storage/qzassetloadingstate.h"
#include "storage/qzfileio.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

using testsupport::LogCapture;

using namespace tavrel::storage;

namespace {

// A cloud drive with placeholders: files are "not downloaded" until told.
class FakeCloud : public QzCloudDownloadState
{
public:
    std::optional<Answer> query(const QString &path, QString *error) override
    {
        if (!answers.contains(path)) {
            if (error)
                *error = "no such item";
            return std::nullopt;
        }
        return answers.value(path);
    }
    bool startDownload(const QString &path, QString *error) override
    {
        ++downloadsStarted;
        if (refuseDownload) {
            if (error)
                *error = "download refused";
            return false;
        }
        answers[path].isDownloading = true;
        return true;
    }
    QHash<QString, Answer> answers;
    int downloadsStarted = 0;
    bool refuseDownload = false;
};

class FakeDocument : public QzAssetDocument
{
public:
    explicit FakeDocument(std::optional<QString> asset) : asset(std::move(asset)) {}
    std::optional<QString> assetText() const override { return asset; }
    void willChangeValue(const QString &key) override { will << key; }
    void didChangeValue(const QString &key) override { did << key; }
    std::optional<QString> asset;
    QStringList will, did;
};

struct CloudFixture : ::testing::Test
{
    void SetUp() override
    {
        cloud = std::make_shared<FakeCloud>();
        // The cloud and the timeout are settings of QzAssetLoading as a whole. TearDown has to put
        // them back, or later tests would meet this fake and its short limit.
        QzAssetLoading::setCloudDownloadState(cloud);
        QzAssetLoading::setDownloadTimeout(std::chrono::milliseconds(300));
        dir = testsupport::freshDir("cloud");
        file = dir + "/0.dat";
        qzAtomicWriteFile(file, "placeholder");
        url = "asset:///" + QString::number(++counter) + "/0/x?s=1&d=K";
        doc = std::make_shared<FakeDocument>(url);
    }
    void TearDown() override
    {
        QzAssetLoading::stopDownloadWatcher(url);
        QzAssetLoading::setCloudDownloadState(nullptr);
        QzAssetLoading::setDownloadTimeout(std::chrono::milliseconds(30000));
    }
    std::shared_ptr<FakeCloud> cloud;
    QString dir, file, url;
    std::shared_ptr<FakeDocument> doc;
    static inline int counter = 0;
};

} // namespace

TEST(AssetLoadingState, RawValuesAndSharedEntries)
{
    EXPECT_EQ(qzAssetLoadingStateFromRaw(1), QzAssetLoadingState::loading);
    EXPECT_FALSE(qzAssetLoadingStateFromRaw(3));
    EXPECT_FALSE(qzAssetLoadingStateFromRaw(-1));
    // Without an asset url there is no key to keep a state under: the failed state is dropped,
    // idle is read back and nobody is notified.
    FakeDocument none(std::nullopt);
    QzAssetLoading::setStateOf(none, QzAssetLoadingState::failed);
    EXPECT_EQ(QzAssetLoading::stateOf(none), QzAssetLoadingState::idle);
    EXPECT_TRUE(none.will.isEmpty());
    FakeDocument a(QString("asset:///shared")), b(QString("asset:///shared"));
    QzAssetLoading::setStateOf(a, QzAssetLoadingState::failed);
    EXPECT_EQ(QzAssetLoading::stateOf(b), QzAssetLoadingState::failed);
    EXPECT_EQ(a.will, QStringList{"qzAssetLoadingState"});
    EXPECT_EQ(a.did, QStringList{"qzAssetLoadingState"});
    // Retrying through b clears the entry that a shares, and announces asset last although the
    // asset text is the same as before.
    QzAssetLoading::retry(b);
    EXPECT_FALSE(QzAssetLoading::hasEntry("asset:///shared"));
    EXPECT_EQ(b.did.last(), "asset");
}

TEST(AssetLoadingState, PlainFolderFilesAreReadAtOnce)
{
    QzAssetLoading::setCloudDownloadState(nullptr);
    const QString dir = testsupport::freshDir("plainfolder");
    qzAtomicWriteFile(dir + "/0.dat", "x");
    auto doc = std::make_shared<FakeDocument>(QString("asset:///plain"));
    LogCapture log;
    // False tells the caller to read the file now. A missing file gives false as well, but with a
    // log line.
    EXPECT_FALSE(QzAssetLoading::checkAndStartICloudDownload(doc, dir + "/0.dat", "asset:///plain"));
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_FALSE(QzAssetLoading::checkAndStartICloudDownload(doc, dir + "/missing.dat", "asset:///plain"));
    EXPECT_TRUE(log.contains("Not an iCloud file or error checking status: "));
    EXPECT_TRUE(doc->will.isEmpty());
}

TEST_F(CloudFixture, PlaceholderStartsOneDownloadAndCompletesOnChange)
{
    cloud->answers[file] = {QzCloudDownloadState::Status::notDownloaded, false};
    LogCapture log;
    EXPECT_TRUE(QzAssetLoading::checkAndStartICloudDownload(doc, file, url));
    EXPECT_EQ(QzAssetLoading::stateOf(*doc), QzAssetLoadingState::loading);
    EXPECT_TRUE(log.contains("Asset needs iCloud download: " + url));
    EXPECT_TRUE(log.contains("Started iCloud download for: "));
    // A second lazy read while downloading asks for no second download.
    EXPECT_TRUE(QzAssetLoading::checkAndStartICloudDownload(doc, file, url));
    EXPECT_EQ(cloud->downloadsStarted, 1);

    // An event that does not finish the download changes nothing.
    qzAtomicWriteFile(file + ".other", "x");
    // The condition is never met, so this waits the full 50 ms for a stray event, well inside the
    // 300 ms after which the state would turn to failed.
    testsupport::spinUntil([] { return false; }, 50);
    EXPECT_EQ(QzAssetLoading::stateOf(*doc), QzAssetLoadingState::loading);

    // The answer has to change before the file does: the write makes the code ask the cloud again,
    // and an answer of notDownloaded would leave the document loading until the timeout.
    cloud->answers[file] = {QzCloudDownloadState::Status::current, false};
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("downloaded");
    // QFile buffers writes, so the bytes may reach the disk, and the watcher, only on close.
    f.close();
    ASSERT_TRUE(testsupport::spinUntil([&] { return QzAssetLoading::stateOf(*doc) == QzAssetLoadingState::idle; }, 2000));
    EXPECT_TRUE(log.contains("iCloud download complete for: " + url));
    EXPECT_EQ(doc->did.count("asset"), 1);
    EXPECT_FALSE(QzAssetLoading::hasWatcher(url));
}

TEST_F(CloudFixture, NoCompletionInTimeFailsAndRemovesTheWatcher)
{
    cloud->answers[file] = {QzCloudDownloadState::Status::olderVersionLocal, true};
    LogCapture log;
    EXPECT_TRUE(QzAssetLoading::checkAndStartICloudDownload(doc, file, url));
    EXPECT_EQ(cloud->downloadsStarted, 0);
    // The answer never becomes current, so only the 300 ms timeout ends the wait; 3000 ms is slack
    // for slow machines.
    ASSERT_TRUE(testsupport::spinUntil([&] { return QzAssetLoading::stateOf(*doc) == QzAssetLoadingState::failed; }, 3000));
    EXPECT_TRUE(log.contains("iCloud download timeout for asset: " + url));
    EXPECT_FALSE(QzAssetLoading::hasWatcher(url));
}

TEST_F(CloudFixture, WatcherOfAClosedDocumentIsCancelledAtTheTimeout)
{
    cloud->answers[file] = {QzCloudDownloadState::Status::notDownloaded, true};
    EXPECT_TRUE(QzAssetLoading::checkAndStartICloudDownload(doc, file, url));
    doc.reset();
    LogCapture log;
    ASSERT_TRUE(testsupport::spinUntil([&] { return log.contains("iCloud download timeout for asset: " + url); }, 3000));
    EXPECT_FALSE(QzAssetLoading::hasWatcher(url)) << "no descriptor stays open for a document that is gone";
}

TEST_F(CloudFixture, UnwatchableFileFailsInsteadOfLoadingForever)
{
    // The cloud knows this path but the disk does not, so there is nothing to open for watching.
    // The state is failed as soon as the call returns, without any spinning.
    const QString missing = dir + "/never.dat";
    cloud->answers[missing] = {QzCloudDownloadState::Status::notDownloaded, true};
    LogCapture log;
    EXPECT_TRUE(QzAssetLoading::checkAndStartICloudDownload(doc, missing, url));
    EXPECT_TRUE(log.contains("Could not open file descriptor for iCloud monitoring: " + missing));
    EXPECT_EQ(QzAssetLoading::stateOf(*doc), QzAssetLoadingState::failed);
    EXPECT_FALSE(QzAssetLoading::hasWatcher(url));
}

TEST_F(CloudFixture, RefusedDownloadReadsAtOnce)
{
    cloud->answers[file] = {QzCloudDownloadState::Status::notDownloaded, false};
    cloud->refuseDownload = true;
    LogCapture log;
    // A refused download is not waited for: the caller is told to read what is there, and the
    // state stays idle.
    EXPECT_FALSE(QzAssetLoading::checkAndStartICloudDownload(doc, file, url));
    EXPECT_TRUE(log.contains("Not an iCloud file or error checking status: download refused"));
    EXPECT_EQ(QzAssetLoading::stateOf(*doc), QzAssetLoadingState::idle);
}
