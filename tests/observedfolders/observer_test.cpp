/*
 * Drives a folder observer against real directories, recording each list of paths its callback
 * receives, and then checks the path helpers that decide whether a file lies in a folder, which
 * folder claims it and whether it is hidden. The observer tests work in fresh folders, change
 * files on disk and mostly spin the event loop until an expected path arrives. An absent report
 * cannot be waited for, so several tests write a sentinel file last and compare the complete list
 * once the sentinel has come. The path helpers are tested with plain strings and touch no disk.
 */
#include "import/folders/directoryobserver.h"
#include "import/folders/kvsources.h"

#include "storage/qzassetloadingstate.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using tavrel::import::DirectoryObserver;

namespace {

// Creates missing parent folders first, so a nested path can be written in one call. The file is
// closed when the function returns, which marks the end of the write for an observer. A failed
// assertion leaves only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &content = QByteArray("%PDF-1.4 test"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// An observer over one fresh folder that records every report.
class ObserverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = testsupport::freshDir(QStringLiteral("observer"));
        outside = testsupport::freshDir(QStringLiteral("observer-outside"));
        // Each call is kept as its own list, so a test can check which paths were reported
        // together as well as which were reported at all.
        observer = std::make_unique<DirectoryObserver>([this](const QStringList &paths) { reports.append(paths); });
        // Latency and quiet period are set before observing starts. A test that replaces the
        // observer has to set them again.
        observer->setLatency(std::chrono::milliseconds(30));
        observer->setQuietPeriod(std::chrono::milliseconds(200));
    }
    QString at(const QString &relative) const { return root + QLatin1Char('/') + relative; }
    void start() { observer->setObservedDirectories({root}); }
    // Joins the reports in the order they came and keeps duplicates, so a file reported twice
    // makes an exact comparison fail.
    QStringList reported() const
    {
        QStringList all;
        for (const QStringList &r : reports)
            all.append(r);
        return all;
    }
    // Waits until `path` was reported; a later visible file is the sentinel
    // that shows what was not reported before it.
    bool waitForReport(const QString &path) const
    {
        return testsupport::spinUntil([&] { return reported().contains(path); }, 5000);
    }

    QString root;
    QString outside;
    QList<QStringList> reports;
    std::unique_ptr<DirectoryObserver> observer;
};

TEST_F(ObserverTest, PresentFilesAreReportedAtEveryApplyButHiddenOnesNever)
{
    writeFile(at(QStringLiteral("a.pdf")));
    writeFile(at(QStringLiteral("sub/b.pdf")));
    writeFile(at(QStringLiteral(".hidden.pdf")));
    writeFile(at(QStringLiteral(".trash/c.pdf")));
    start();
    // Read without running the event loop: the files already present are reported before start()
    // returns.
    QStringList first = reported();
    // Sorted so that the result does not depend on the order in which the folders were read.
    first.sort();
    EXPECT_EQ(first, QStringList({at(QStringLiteral("a.pdf")), at(QStringLiteral("sub/b.pdf"))}));
    observer->refresh();
    // Two visible files, each reported once by start() and once by refresh(), make four entries.
    EXPECT_EQ(reported().size(), 4);
    EXPECT_TRUE(observer->isObserving());
    observer->stop();
    EXPECT_FALSE(observer->isObserving());
    EXPECT_TRUE(observer->watchedFolders().isEmpty());
}

// Each way a file can arrive, and the path it is reported under.
struct Arrival
{
    // Used as the suffix of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    std::function<void(const QString &root, const QString &outside)> act;
    // Relative to the observed root, with the subfolder where there is one.
    const char *expected;
};

class ObserverArrivalTest : public ObserverTest, public ::testing::WithParamInterface<Arrival>
{
};

TEST_P(ObserverArrivalTest, ReportsTheArrivedFileOnce)
{
    start();
    // The root is empty at the start, so whatever is reported later comes from the arrival itself.
    ASSERT_TRUE(reported().isEmpty());
    GetParam().act(root, outside);
    const QString expected = at(QString::fromLatin1(GetParam().expected));
    ASSERT_TRUE(waitForReport(expected)) << "reported: " << reported().join(", ").toStdString();
    // A sentinel written afterwards shows nothing else came in between.
    const QString sentinel = at(QStringLiteral("zz-sentinel.pdf"));
    writeFile(sentinel);
    ASSERT_TRUE(waitForReport(sentinel));
    EXPECT_EQ(reported(), QStringList({expected, sentinel}));
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, ObserverArrivalTest,
    ::testing::Values(
        Arrival{"NewFile", [](const QString &r, const QString &) { writeFile(r + "/new.pdf"); }, "new.pdf"},
        Arrival{"FileInNewSubfolder",
                [](const QString &r, const QString &) {
                    QDir().mkpath(r + "/2026/12");
                    // The watches of the new folders are in place once its
                    // creation has been read; writing at once must not be lost.
                    writeFile(r + "/2026/12/scan.pdf");
                },
                "2026/12/scan.pdf"},
        Arrival{"RenamedIntoPlaceBySyncClient",
                [](const QString &r, const QString &) {
                    // The leading dot keeps the partial file hidden; only the rename makes a
                    // visible name appear, and no write follows it.
                    writeFile(r + "/.invoice.pdf.partial");
                    ASSERT_EQ(::rename(QFile::encodeName(r + "/.invoice.pdf.partial").constData(),
                                       QFile::encodeName(r + "/invoice.pdf").constData()),
                              0);
                },
                "invoice.pdf"},
        Arrival{"MovedInFromOutside",
                [](const QString &r, const QString &o) {
                    // Written outside the observed root, so the file enters it complete and under
                    // its final name.
                    writeFile(o + "/moved.pdf");
                    ASSERT_TRUE(QFile::rename(o + "/moved.pdf", r + "/moved.pdf"));
                },
                "moved.pdf"},
        Arrival{"FolderMovedInWithContent",
                [](const QString &r, const QString &o) {
                    // The folder arrives with its content already inside. Nothing is written below
                    // the root afterwards, so the inner file is found only by looking through the
                    // new folder.
                    writeFile(o + "/batch/inner.pdf");
                    ASSERT_TRUE(QDir().rename(o + "/batch", r + "/batch"));
                },
                "batch/inner.pdf"},
        Arrival{"HardLinkWithoutWrite",
                [](const QString &r, const QString &o) {
                    // A hard link adds a name without opening or writing a file inside the root,
                    // so an observer that waits only for a write to end would miss it. Both
                    // folders must be on one file system for link() to work.
                    writeFile(o + "/linked.pdf");
                    ASSERT_EQ(::link(QFile::encodeName(o + "/linked.pdf").constData(),
                                     QFile::encodeName(r + "/linked.pdf").constData()),
                              0);
                },
                "linked.pdf"},
        Arrival{"DotfileIgnoredThenVisible",
                [](const QString &r, const QString &) {
                    // The hidden files are written first, so a wrong report of one of them would
                    // appear in the list compared after the sentinel.
                    writeFile(r + "/.DS_Store");
                    writeFile(r + "/.hidden/inside.pdf");
                    writeFile(r + "/visible.pdf");
                },
                "visible.pdf"}),
    [](const ::testing::TestParamInfo<Arrival> &info) { return std::string(info.param.name); });

TEST_F(ObserverTest, AFileWrittenSlowlyIsReportedOnceWhenComplete)
{
    const QString path = at(QStringLiteral("slow.pdf"));
    // Stays at -1 until the callback has run.
    qint64 sizeWhenReported = -1;
    // Replaces the observer from SetUp, because the size has to be read at the very moment of the
    // report. The lambda refers to locals of this test, so nothing may run this observer's events
    // after the test body ends.
    observer = std::make_unique<DirectoryObserver>([&](const QStringList &paths) {
        reports.append(paths);
        sizeWhenReported = QFileInfo(path).size();
    });
    observer->setLatency(std::chrono::milliseconds(30));
    observer->setQuietPeriod(std::chrono::milliseconds(100));
    start();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Chunks spread over several quiet periods while the file stays open.
    int chunks = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        file.write(QByteArray(1000, 'x'));
        // Without the flush, the chunks could stay in QFile's buffer and the file on disk would
        // not grow while it is open.
        file.flush();
        ++chunks;
    });
    // A chunk every 60 ms leaves gaps shorter than the 100 ms quiet period, while ten of them take
    // about 600 ms in all.
    writer.start(60);
    ASSERT_TRUE(testsupport::spinUntil([&] { return chunks >= 10; }));
    writer.stop();
    EXPECT_TRUE(reports.isEmpty()) << "reported while still open";
    file.close();
    ASSERT_TRUE(waitForReport(path));
    // Ten chunks of 1000 bytes; a report made before the last one would have seen a smaller size.
    EXPECT_EQ(sizeWhenReported, 10000);
    const QString sentinel = at(QStringLiteral("zz-sentinel.pdf"));
    writeFile(sentinel);
    ASSERT_TRUE(waitForReport(sentinel));
    EXPECT_EQ(reported(), QStringList({path, sentinel}));
}

TEST_F(ObserverTest, RemovedSubfoldersLoseTheirWatchesAndNewOnesGetThem)
{
    QDir().mkpath(at(QStringLiteral("old/deeper")));
    start();
    EXPECT_EQ(observer->watchedFolders(), QStringList({root, at(QStringLiteral("old")), at(QStringLiteral("old/deeper"))}));
    ASSERT_TRUE(QDir(at(QStringLiteral("old"))).removeRecursively());
    QDir().mkpath(at(QStringLiteral("new")));
    // The removal and the creation may be noticed separately, so the test waits for the final list
    // and accepts the states in between.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return observer->watchedFolders() == QStringList({root, at(QStringLiteral("new"))}); }));
}

TEST_F(ObserverTest, AFileRemovedBeforeItsReportIsDropped)
{
    start();
    const QString gone = at(QStringLiteral("gone.pdf"));
    writeFile(gone);
    ASSERT_TRUE(QFile::remove(gone));
    // Passes in two paths that do not exist, one deleted and one never written, to show that
    // existence is checked before a report and not only when an event is read.
    observer->handleFileChanges({gone, at(QStringLiteral("missing.pdf"))});
    const QString sentinel = at(QStringLiteral("zz-sentinel.pdf"));
    writeFile(sentinel);
    ASSERT_TRUE(waitForReport(sentinel));
    EXPECT_EQ(reported(), QStringList({sentinel}));
}

TEST_F(ObserverTest, WithoutCallbackNothingIsReported)
{
    writeFile(at(QStringLiteral("a.pdf")));
    // Observing must work with a null callback even though a file is already present to be
    // reported.
    DirectoryObserver silent(nullptr);
    silent.setObservedDirectories({root});
    EXPECT_TRUE(silent.isObserving());
    EXPECT_TRUE(reports.isEmpty());
}

// A cloud drive on which files named "cloud*" become current after a few
// questions about them; other files are not cloud items.
class SlowCloud : public tavrel::storage::QzCloudDownloadState
{
public:
    std::optional<Answer> query(const QString &path, QString *) override
    {
        Answer answer;
        // The counter is shared by all cloud files and goes up with each question: the first and
        // second answers are notDownloaded, and from the third on they are current. Other files
        // get the default answer.
        if (QFileInfo(path).fileName().startsWith(QLatin1String("cloud")))
            answer.status = ++m_queries >= 3 ? Status::current : Status::notDownloaded;
        return answer;
    }
    bool startDownload(const QString &path, QString *) override
    {
        // Only claims that a download has begun; the progress comes from the counter in query().
        return QFileInfo(path).fileName().startsWith(QLatin1String("cloud"));
    }

private:
    int m_queries = 0;
};

TEST_F(ObserverTest, ACloudPlaceholderIsReportedAloneOnceItIsCurrent)
{
    // The download state is set for the whole process. The destructor puts the local one back even
    // when an assertion leaves the test early, so later tests do not meet the slow cloud.
    struct Installed
    {
        Installed() { tavrel::storage::QzAssetLoading::setCloudDownloadState(std::make_shared<SlowCloud>()); }
        ~Installed()
        {
            tavrel::storage::QzAssetLoading::setCloudDownloadState(std::make_shared<tavrel::storage::QzLocalDownloadState>());
        }
    } installed;
    observer->setCloudRetryInterval(std::chrono::milliseconds(20));
    const QString cloud = at(QStringLiteral("cloud.pdf"));
    const QString local = at(QStringLiteral("local.pdf"));
    writeFile(cloud);
    writeFile(local);
    observer->handleFileChanges({cloud, local});
    // Checked with no event loop in between: the local file goes out at once and is not held up by
    // the placeholder, which follows in a report of its own after the retries.
    EXPECT_EQ(reports, QList<QStringList>({{local}}));
    EXPECT_TRUE(testsupport::spinUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports, QList<QStringList>({{local}, {cloud}}));
}

struct InsideCase
{
    const char *path;
    const char *folder;
    bool inside;
};

class PathInsideTest : public ::testing::TestWithParam<InsideCase>
{
};

TEST_P(PathInsideTest, ComparesWholeComponents)
{
    EXPECT_EQ(tavrel::import::qzPathIsInside(QString::fromLatin1(GetParam().path), QString::fromLatin1(GetParam().folder)),
              GetParam().inside);
}

// "/a/bc/x.pdf" begins with the text "/a/b" but lies in another folder, so a plain prefix test
// would be wrong. A folder counts as inside itself, "/" contains "/x.pdf", and an empty folder
// contains nothing.
INSTANTIATE_TEST_SUITE_P(Paths, PathInsideTest,
                         ::testing::Values(InsideCase{"/a/b/x.pdf", "/a/b", true}, InsideCase{"/a/bc/x.pdf", "/a/b", false},
                                           InsideCase{"/a/b", "/a/b", true}, InsideCase{"/a/b/c/d.pdf", "/a/b", true},
                                           InsideCase{"/a/b.pdf", "/a/b", false}, InsideCase{"/a/x.pdf", "/a/b", false},
                                           InsideCase{"/x.pdf", "/", true}, InsideCase{"/a/b/x.pdf", "", false}));

struct ClaimCase
{
    const char *path;
    // Index into the folder list of the test, or -1 when no folder contains the file.
    int expected;
};

class ClaimingFolderTest : public ::testing::TestWithParam<ClaimCase>
{
};

TEST_P(ClaimingFolderTest, TheClosestFolderClaimsAFile)
{
    // The order matters, because the expected values are positions in this list. "/a/b" stands at
    // 0 and again at 4, and the first one wins. "/a/b/deep/x.pdf" lies in "/a", "/a/b" and
    // "/a/b/deep", and the deepest, at 3, claims it.
    const QStringList folders{"/a/b", "/a/bc", "/a", "/a/b/deep", "/a/b"};
    EXPECT_EQ(tavrel::import::KVSources::claimingFolder(QString::fromLatin1(GetParam().path), folders), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Claims, ClaimingFolderTest,
                         ::testing::Values(ClaimCase{"/a/bc/x.pdf", 1}, ClaimCase{"/a/b/x.pdf", 0},
                                           ClaimCase{"/a/b/deep/x.pdf", 3}, ClaimCase{"/a/other/x.pdf", 2},
                                           ClaimCase{"/elsewhere/x.pdf", -1}));

// Only a dot at the start of a component hides it: ".TavrelTrash" and ".x.pdf" count, the dot
// inside "b.c" does not.
TEST(PathHiddenTest, AnyHiddenComponentCounts)
{
    EXPECT_TRUE(tavrel::import::qzPathHasHiddenComponent(QStringLiteral("/a/.TavrelTrash/x.pdf")));
    EXPECT_TRUE(tavrel::import::qzPathHasHiddenComponent(QStringLiteral("/a/.x.pdf")));
    EXPECT_FALSE(tavrel::import::qzPathHasHiddenComponent(QStringLiteral("/a/b.c/x.pdf")));
}

} // namespace
