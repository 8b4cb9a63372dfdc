/*
 * Tests the storage that takes file locks before touching a library, and the presenter that
 * watches the library folder for changes. Writes must come from a background thread, and both the
 * library and its presenter must still exist, or the call fails with a specific error. Several
 * tests hold a QzCoordinationLock themselves to play another process, then watch the storage wait
 * or fall back. The presenter tests write into the folder directly to play a sync client, and
 * expect reports for those files but not for the storage's own.
 */
#include "storage/qzfileio.h"
#include "storage/qzstoragefilecoordinator.h"
#include "storage/qzsyncpresenter.h"

#include "common/testsupport.h"
#include "fakes.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>

using testsupport::LogCapture;

using namespace tavrel::storage;

using testsupport::offMainThread;

namespace {

const QString clientA = QStringLiteral("0123456789abcdefghjkmnpqrt");
const QString clientB = QStringLiteral("zyxwvutrqpnmkjhgfedcba9876");

// Holds the library next to its storage, because the storage does not keep it alive. Being
// declared first, the library is destroyed last.
struct OpenLibrary
{
    OpenLibrary() : library(std::make_shared<FakeLibrary>(testsupport::freshDir("coord")))
    {
        storage.setLibrary(library);
    }
    std::shared_ptr<FakeLibrary> library;
    QzStorageFileCoordinator storage;
};

// Collects the presenter's calls under a mutex, so the tests can poll it whichever thread reports.
struct RecordingDelegate : QzSyncPresenterDelegate
{
    void presenterDidChange(const QString &name, const std::optional<QString> &url) override
    {
        std::lock_guard guard(lock);
        // A missing url is stored as "nil", so each call can be compared as a plain pair of texts.
        calls.append({name, url.value_or("nil")});
    }
    // Returns a copy, so callers can loop over it without holding the lock while new calls come
    // in.
    QList<std::pair<QString, QString>> snapshot()
    {
        std::lock_guard guard(lock);
        return calls;
    }
    bool has(const QString &name, const QString &url)
    {
        return snapshot().contains({name, url});
    }
    std::mutex lock;
    QList<std::pair<QString, QString>> calls;
};

} // namespace

TEST(CoordinatedStorage, WritesOffTheMainThreadOnlyAndCreateFolders)
{
    OpenLibrary lib;
    const QStringList path = lib.storage.numberedPath("transactions", clientA, 1234);
    // The test body itself runs on the main thread, so a direct call is enough to be refused.
    EXPECT_EQ(errorOf([&] { lib.storage.writeRaw(path, "x"); }), QzStorageError::onMainThread);
    // The refusal comes before anything is created on disk.
    EXPECT_FALSE(QFileInfo::exists(lib.storage.fileUrl(path)));
    offMainThread([&] { lib.storage.write(path, "first"); });
    offMainThread([&] { lib.storage.write(path, "second"); });
    EXPECT_EQ(*lib.storage.read(path), QByteArray("second")) << "main-thread read, directly";
    EXPECT_EQ(*offMainThread([&] { return lib.storage.read(path); }), QByteArray("second"));
    // Two writes leave a single file; hidden ones are counted, so a leftover temporary file would
    // show.
    EXPECT_EQ(QDir(QFileInfo(lib.storage.fileUrl(path)).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // This storage has no library either, so the error tells which of the two checks runs first.
    QzStorageFileCoordinator orphan;
    EXPECT_EQ(errorOf([&] { orphan.writeRaw({"a"}, "x"); }), QzStorageError::onMainThread)
        << "the thread is checked before the library";
}

TEST(CoordinatedStorage, ReleasedLibraryOrPresenterGivesMissingLibrary)
{
    QzStorageFileCoordinator s;
    {
        // The only strong reference ends with this block, which is what makes the library
        // disappear for the storage.
        auto library = std::make_shared<FakeLibrary>(testsupport::freshDir("gone"));
        s.setLibrary(library);
    }
    EXPECT_EQ(errorOf([&] { offMainThread([&] { s.writeRaw({"a"}, "x"); }); }), QzStorageError::missingLibrary);
    // The relaxed flag excuses a missing file, not a missing library.
    EXPECT_EQ(errorOf([&] { s.readRaw({"a"}, true); }), QzStorageError::missingLibrary);
    EXPECT_EQ(errorOf([&] { s.fileUrl({"a"}); }), QzStorageError::storageNotAvailable);
    LogCapture log;
    // Listing clients without a library returns an empty list and logs; the calls above throw
    // instead.
    EXPECT_TRUE(s.qzStorageClientIdList().isEmpty());
    EXPECT_TRUE(log.contains("#sync #read \U0001F4A5 No transactions folder URL"));

    auto noPresenter = std::make_shared<FakeLibrary>(testsupport::freshDir("nopresenter"));
    // A living library is not enough: the storage also needs its presenter and reports the same
    // error without it.
    noPresenter->presenterObject.reset();
    s.setLibrary(noPresenter);
    EXPECT_EQ(errorOf([&] { s.readRaw({"a"}); }), QzStorageError::missingLibrary);
}

TEST(CoordinatedStorage, ReadsAndListsLikeThePlainBackEnd)
{
    OpenLibrary lib;
    EXPECT_FALSE(lib.storage.readRaw({"missing"}, true).has_value());
    // The same read is made on both threads, since only the background one waits for a lock and
    // can time out.
    EXPECT_FALSE(offMainThread([&] { return lib.storage.readRaw({"missing"}, true); }).has_value());
    EXPECT_EQ(errorOf([&] { lib.storage.readRaw({"missing"}); }), QzStorageError::ioFailed);
    EXPECT_EQ(errorOf([&] { lib.storage.qzStorageClientIdList(); }), QzStorageError::ioFailed)
        << "a library without transactions folder cannot be listed";
    // The write creates the transactions folder, after which listing works.
    offMainThread([&] { lib.storage.write(lib.storage.numberedPath("transactions", clientB, 0), "t"); });
    EXPECT_EQ(lib.storage.qzStorageClientIdList(), QStringList{clientB});
}

TEST(CoordinatedStorage, BackgroundReadFallsBackToADirectReadAfterTheTimeout)
{
    OpenLibrary lib;
    offMainThread([&] { lib.storage.write({"info.json"}, "{}"); });
    const QString file = lib.storage.fileUrl({"info.json"});
    // The timeout is static and so applies to every coordinated storage in the process. Here it is
    // short, to keep the wait brief.
    QzStorageFileCoordinator::setReadTimeout(std::chrono::milliseconds(200));
    QzCoordinationLock writer(lib.library->root, file);
    // The true asks for an exclusive lock, which makes the read below wait its full 200 ms before
    // it goes to the file directly.
    ASSERT_TRUE(writer.acquire(true, std::chrono::milliseconds(100)));
    LogCapture log;
    EXPECT_EQ(*offMainThread([&] { return lib.storage.readRaw({"info.json"}); }), QByteArray("{}"));
    EXPECT_EQ(log.messages(), QStringList{"\U0001FAB5 #co File coordination timeout for info.json, attempting direct read"});
    writer.release();
    // With the lock released the same read succeeds without a timeout, so the log must now stay
    // empty.
    log.clear();
    EXPECT_EQ(*offMainThread([&] { return lib.storage.readRaw({"info.json"}); }), QByteArray("{}"));
    EXPECT_TRUE(log.messages().isEmpty());
    // The setting outlives this test, so the tests that follow get 5 seconds again.
    QzStorageFileCoordinator::setReadTimeout(std::chrono::milliseconds(5000));
}

TEST(CoordinatedStorage, WriterWaitsForAReaderOfTheSameFile)
{
    OpenLibrary lib;
    const QStringList path{"assets", "x.dat"};
    const QString file = lib.storage.fileUrl(path);
    QzCoordinationLock reader(lib.library->root, file);
    // The false asks for a shared lock, as a reader would take; it must still hold back a writer.
    ASSERT_TRUE(reader.acquire(false, std::chrono::milliseconds(100)));
    // Set on the writing thread and read on this one, hence atomic.
    std::atomic<bool> written{false};
    auto writing = std::async(std::launch::async, [&] {
        lib.storage.writeRaw(path, "new");
        written = true;
    });
    // Gives the writer time to finish if it failed to wait; 150 ms later the flag must still be
    // false.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(written.load());
    reader.release();
    // Waits for the thread, which uses this test's locals by reference, and rethrows any error
    // from the write.
    writing.get();
    EXPECT_TRUE(written.load());
}

TEST(CoordinatedStorage, EveryNameOfALibraryFolderMeetsTheSameLock)
{
    // The lock file is named after the folder's real path: a process that
    // reaches the library through a link must wait for one that reaches it
    // directly, however often either has locked before.
    const QString base = testsupport::freshDir("coordnames");
    const QString real = base + "/real";
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = base + "/link";
    ASSERT_TRUE(QFile::link(real, link));
    const QString late = base + "/late";
    // The file is named through the real folder in every lock; only the library's root name
    // varies.
    const QString file = real + "/info.json";
    // True when a lock taken under the first name keeps out one under the second for 50 ms. Both
    // locks end with the call, so the next one starts free.
    const auto excludes = [&](const QString &first, const QString &second) {
        QzCoordinationLock held(first, file);
        EXPECT_TRUE(held.acquire(true, std::chrono::milliseconds(100)));
        QzCoordinationLock other(second, file);
        return !other.acquire(true, std::chrono::milliseconds(50));
    };
    // The second round repeats both orders after each name has been used, so a result remembered
    // from the first round must still lead to the same lock.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(excludes(real, link)) << "round " << round;
        EXPECT_TRUE(excludes(link, real)) << "round " << round;
    }
    // A name used before its folder was there names the folder once it is.
    {
        // The path does not exist at this point, yet locking works. The block ends the lock before
        // the link is made, so only a remembered name could spoil the check below.
        QzCoordinationLock before(late, file);
        EXPECT_TRUE(before.acquire(true, std::chrono::milliseconds(100)));
    }
    ASSERT_TRUE(QFile::link(real, late));
    EXPECT_TRUE(excludes(late, real));
}

TEST(Presenter, ReportsOtherProcessesFilesButNotOurOwnWrites)
{
    OpenLibrary lib;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto presenter = lib.library->presenterObject;
    presenter->setDelegate(delegate);
    LogCapture log;
    presenter->startPresenting();
    EXPECT_TRUE(log.contains("#sync #presenter Started presenting " + lib.library->root));

    // Another installation's file arrives through the sync client, in a
    // folder that did not exist when watching started.
    const QString foreign = lib.library->root + "/transactions/" + clientB + "/1/7.dat";
    // Written past the storage, so the presenter has no reason to take it for the library's own.
    qzAtomicWriteFile(foreign, "remote");
    ASSERT_TRUE(testsupport::spinUntil([&] { return delegate->has("presentedSubitemDidAppear", foreign); }));
    EXPECT_TRUE(log.contains("#sync #presenter \u2728 New subitem: 7.dat"));

    // A second file in the now-watched folder.
    const QString second = lib.library->root + "/transactions/" + clientB + "/1/8.dat";
    qzAtomicWriteFile(second, "remote 2");
    ASSERT_TRUE(testsupport::spinUntil([&] { return delegate->has("presentedSubitemDidAppear", second); }));

    const QString own = lib.storage.fileUrl(lib.storage.numberedPath("transactions", clientA, 0));
    offMainThread([&] { lib.storage.write(lib.storage.numberedPath("transactions", clientA, 0), "mine"); });
    // The condition is never true, so this simply spins for 300 ms and gives an unwanted report
    // time to arrive.
    testsupport::spinUntil([] { return false; }, 300);
    for (const auto &[name, url] : delegate->snapshot()) {
        EXPECT_NE(url, own) << name.toStdString();
        // Writing goes through a temporary file, which must not be reported either.
        EXPECT_FALSE(url.contains(".tvtmp-")) << url.toStdString();
    }

    presenter->stopPresenting();
    EXPECT_TRUE(log.contains("#sync #presenter Stopped presenting"));
}

TEST(Presenter, CallbacksWithoutDelegateOnlyLog)
{
    OpenLibrary lib;
    auto presenter = lib.library->presenterObject;
    LogCapture log;
    presenter->startPresenting();
    qzAtomicWriteFile(lib.library->root + "/loose.txt", "x");
    // With no delegate set, the log is the only sign that the file was noticed.
    EXPECT_TRUE(testsupport::spinUntil([&] { return log.contains("New subitem: loose.txt"); }));
}

TEST(Presenter, DeletedLibraryFolderStopsWritesAndAsksToClose)
{
    OpenLibrary lib;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto presenter = lib.library->presenterObject;
    presenter->setDelegate(delegate);
    bool closeRequested = false;
    // Connected before watching starts, so the signal cannot be missed.
    QObject::connect(presenter.get(), &QzSyncPresenter::libraryFolderDeleted, [&] { closeRequested = true; });
    presenter->startPresenting();
    offMainThread([&] { lib.storage.write({"info.json"}, "{}"); });
    LogCapture log;
    // Removed behind the storage's back, as another program might do it.
    ASSERT_TRUE(QDir(lib.library->root).removeRecursively());
    ASSERT_TRUE(testsupport::spinUntil([&] { return closeRequested; }));
    EXPECT_TRUE(log.contains("Sync folder has been deleted."));
    EXPECT_TRUE(delegate->has("accommodatePresentedItemDeletion", lib.library->root));
    EXPECT_TRUE(presenter->isFolderDeleted());
    // Writes normally create missing folders, so without this refusal the write would bring the
    // deleted library folder back.
    EXPECT_EQ(errorOf([&] { offMainThread([&] { lib.storage.write({"info.json"}, "{}"); }); }),
              QzStorageError::libraryDeleted);
    EXPECT_FALSE(QFileInfo::exists(lib.library->root)) << "nothing recreated the deleted folder";
}
