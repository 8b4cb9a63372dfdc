// Promised files: writing them for a receiver, and receiving those another
// application promises.
#include "pastefixture.h"

#include "import/pastepromisereceiver.h"

#include "model/records/documentschema.h"
#include "storage/assetinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace pastetest;
using tavrel::import::PasteboardHelper;
using tavrel::import::PasteboardItem;
using tavrel::import::PastePromiseReceiver;

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One stored document and a separate cached copy with different bytes, so the content of a written
// file tells which source it came from.
class PromiseWriting : public OneLibraryTest
{
protected:
    void prepare() override
    {
        doc = addDocument(*lib->library(), richValues(0));
        folder = testsupport::freshDir(QStringLiteral("receiver"));
        cached = folder + QStringLiteral("/cache/copy.pdf");
        writeFile(cached, "CACHED");
    }

    // The document's asset URL with another checksum: it parses, but the
    // stored bytes no longer match it.
    QString tamperedAssetUrl() const
    {
        QString url = doc->asset();
        const auto info = tavrel::storage::assetInfoFromAssetUrl(url);
        // The replacement has the length of the original checksum, which keeps the form of the
        // URL. Without a checksum the URL comes back unchanged.
        if (info && !info->checksum.isEmpty())
            url.replace(info->checksum, QString(info->checksum.size(), QLatin1Char('0')));
        return url;
    }

    tavrel::model::DocumentSchema *doc = nullptr;
    QString folder;
    QString cached;
};

TEST_F(PromiseWriting, TheDestinationIsReplacedOnlyByCompleteBytes)
{
    // The codes used in the table are 0 for written, -1 for no item, -2 for no usable source and
    // -3 for a destination that cannot be written.
    struct Case
    {
        const char *name;
        bool withItem;
        std::optional<QString> assetUrl;
        std::optional<QString> tmpFile;
        QString destination;
        int code;
        QByteArray after; // the destination's content afterwards
    };
    const QString dest = folder + QStringLiteral("/out/Invoice.pdf");
    // copy.pdf is a file, so no folder of that name can be made to hold the destination.
    const QString blocked = folder + QStringLiteral("/cache/copy.pdf/Invoice.pdf"); // below a file
    const Case cases[] = {
        {"stored asset first", true, doc->asset(), cached, dest, 0, samplePdf()},
        {"checksum mismatch uses the cached copy", true, tamperedAssetUrl(), cached, dest, 0, "CACHED"},
        {"no source keeps the old file", true, std::nullopt, std::nullopt, dest, -2, "OLD"},
        {"cached copy missing keeps the old file", true, tamperedAssetUrl(), folder + QStringLiteral("/none.pdf"), dest,
         -2, "OLD"},
        {"cached path is a folder", true, std::nullopt, folder + QStringLiteral("/cache"), dest, -2, "OLD"},
        {"no item", false, std::nullopt, std::nullopt, dest, -1, "OLD"},
        {"unwritable destination", true, doc->asset(), cached, blocked, -3, "<missing>"},
    };
    for (const Case &c : cases) {
        // Every round starts from the old content, so a failed write can be told from one that
        // emptied or removed the file.
        writeFile(dest, "OLD");
        PasteboardItem item;
        item.fileName = QStringLiteral("Invoice.pdf");
        item.assetUrl = c.assetUrl;
        item.tmpFilePath = c.tmpFile;
        const auto result = PasteboardHelper::shared().writePromise(c.withItem ? &item : nullptr, c.destination, lib->library());
        EXPECT_EQ(result.code, c.code) << c.name << ": " << result.message.toStdString();
        EXPECT_EQ(readFile(c.destination), c.after) << c.name;
        if (result.ok()) {
            // The written file must be one its owner can change, whatever source it was taken
            // from.
            EXPECT_TRUE(QFileInfo(c.destination).permissions() & QFileDevice::WriteOwner) << c.name;
        }
        // Nothing half-written is left beside it.
        const QStringList left = QDir(QFileInfo(dest).path()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, so a temporary file under a dot name would be noticed. The
        // old or new Invoice.pdf is all that may remain.
        EXPECT_EQ(left, QStringList{QStringLiteral("Invoice.pdf")}) << c.name;
    }
}

TEST_F(PromiseWriting, NamesStayInsideTheReceiversFolder)
{
    PasteboardItem item;
    for (const auto &[given, expected] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Invoice.pdf"), QStringLiteral("Invoice.pdf")},
             {QStringLiteral("../../etc/x.pdf"), QStringLiteral("x.pdf")},
             {QStringLiteral(".."), QStringLiteral("Untitled")},
             {QString(), QStringLiteral("Untitled")}}) {
        item.fileName = given;
        // Only the last path component survives, so "../../etc/x.pdf" becomes "x.pdf". For ".."
        // that component is no usable file name, and the fallback is used as it is for an empty
        // name.
        EXPECT_EQ(PasteboardHelper::shared().fileNameForPromise(&item), expected) << given.toStdString();
    }
    EXPECT_EQ(PasteboardHelper::shared().fileNameForPromise(nullptr), QStringLiteral("Untitled"));
}

TEST(PromisePaths, VisibleUnlessOneOfTheLastTenNamesIsHidden)
{
    // /c12/c11/…/c1: c1 is the file, the first of the ten names counted.
    const auto pathWithHidden = [](int hidden) {
        // Builds the path from the outermost folder inwards. With hidden = 11 it starts
        // /c12/.c11/c10, and .c11 is the eleventh name from the end, just past the ten that count.
        // With 0 no name is hidden.
        QString path;
        for (int k = 12; k >= 1; --k)
            path += (k == hidden ? QStringLiteral("/.c%1") : QStringLiteral("/c%1")).arg(k);
        return path;
    };
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("/tmp/p/mail.eml"), true},
        {QStringLiteral("/tmp/p/.mail.eml"), false},
        {QStringLiteral("/tmp/p/.sub/mail.eml"), false},
        {pathWithHidden(1), false},
        {pathWithHidden(10), false},
        {pathWithHidden(11), true},
        {pathWithHidden(0), true},
    };
    for (const auto &[path, visible] : cases)
        EXPECT_EQ(PasteboardHelper::isVisiblePath(path), visible) << path.toStdString();
}

// Gives a test its own empty folder to watch and a list of the paths handed over.
class PromiseReceiving : public ::testing::Test
{
protected:
    void SetUp() override { folder = testsupport::freshDir(QStringLiteral("promised")); }
    QString folder;
    QStringList received;
    // The callback writes into this fixture, so a receiver using it must not outlive the test. The
    // receivers below are locals of the test bodies.
    PastePromiseReceiver::Completion collect()
    {
        return [this](const QStringList &paths) { received += paths; };
    }
};

TEST_F(PromiseReceiving, AFileStillBeingWrittenIsHandedOverComplete)
{
    // Sizes are appended as text, so an early hand-over would show as a smaller number and a
    // second one as extra digits after 5000.
    QByteArray sizesSeen;
    const QString path = folder + QStringLiteral("/message.eml");
    PastePromiseReceiver receiver(folder, 1, [&](const QStringList &paths) {
        received += paths;
        sizesSeen += QByteArray::number(QFileInfo(paths.value(0)).size());
    }, std::chrono::seconds(20));
    // The sender writes five pieces, then closes the file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    int pieces = 0;
    QTimer writer;
    writer.setInterval(100);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        file.write(QByteArray(1000, 'x'));
        // Without the flush QFile could hold the pieces in its buffer, and the file would not be
        // seen growing.
        file.flush();
        // The file is closed only with the fifth piece, about half a second after the start.
        if (++pieces == 5) {
            writer.stop();
            file.close();
        }
    });
    writer.start();
    // The timer above fires only while events are processed, so waiting here is also what makes
    // the sender write.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !received.isEmpty(); }, 15000));
    EXPECT_EQ(pieces, 5);
    EXPECT_EQ(received, QStringList{path});
    EXPECT_EQ(sizesSeen, QByteArray("5000"));
    // The announced file arrived: watching ends.
    EXPECT_FALSE(receiver.isWatching());
}

TEST_F(PromiseReceiving, HandsOverVisibleRegularFilesOnceAndStopsAfterTheAnnouncedOnes)
{
    // Two files are announced. The hidden file, the file in a hidden folder and the empty folder
    // must not use up that count, or the watch would end before b.eml arrives.
    PastePromiseReceiver receiver(folder, 2, collect(), std::chrono::seconds(20));
    writeFile(folder + QStringLiteral("/.partial.eml"), "hidden");
    writeFile(folder + QStringLiteral("/.hidden/inner.eml"), "hidden");
    QDir().mkpath(folder + QStringLiteral("/emptyfolder"));
    writeFile(folder + QStringLiteral("/a.eml"), "A");
    // Waits for the first hand-over, so that the append below really is a change made after it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return received.size() == 1; }, 10000));
    // Changed after its hand-over, a file is not handed over again.
    writeFile(folder + QStringLiteral("/a.eml"), "A again", QIODevice::Append);
    writeFile(folder + QStringLiteral("/sub/b.eml"), "B");
    ASSERT_TRUE(testsupport::spinUntil([&] { return !receiver.isWatching(); }, 10000));
    // b.eml lies in a subfolder that appeared during the watch, and it is handed over with its
    // full path.
    EXPECT_EQ(received, (QStringList{folder + QStringLiteral("/a.eml"), folder + QStringLiteral("/sub/b.eml")}));
    // After the announced files nothing more is taken.
    writeFile(folder + QStringLiteral("/c.eml"), "C");
    // Here the wait is meant to run out: 400 ms pass with events running and no third path comes.
    EXPECT_FALSE(testsupport::spinUntil([&] { return received.size() > 2; }, 400));
}

TEST_F(PromiseReceiving, StopsWatchingAfterTheTimeOut)
{
    // With a count of 0 there is no number of files to reach, so only the time-out can end this
    // watch.
    PastePromiseReceiver receiver(folder, 0, collect(), std::chrono::milliseconds(300));
    EXPECT_TRUE(receiver.isWatching());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !receiver.isWatching(); }, 5000));
    writeFile(folder + QStringLiteral("/late.eml"), "late");
    EXPECT_FALSE(testsupport::spinUntil([&] { return !received.isEmpty(); }, 400));
}

// Promises are kept per library: a second one replaces the first and gets a folder of its own, and
// closing the library ends whichever is left.
TEST(PromiseReceivingPerLibrary, ANewPromiseAndTheLibrarysClosingStopTheWatch)
{
    PasteLibrary lib(QStringLiteral("receive"));
    ASSERT_TRUE(lib.library() && lib.library()->isReady());
    QStringList received;
    auto &helper = PasteboardHelper::shared();
    ASSERT_TRUE(helper.setupFilePromiseHandling(lib.library(), 0, [&](const QStringList &p) { received += p; }));
    const auto first = helper.filePromiseFolder(*lib.library());
    ASSERT_TRUE(first);
    EXPECT_TRUE(QFileInfo(*first).fileName().startsWith(QLatin1String("TavrelFilePromise_")));
    // The first watch has seen no file and has not been stopped by the test, so it is this call
    // that has to end it.
    ASSERT_TRUE(helper.setupFilePromiseHandling(lib.library(), 0, [&](const QStringList &p) { received += p; }));
    const auto second = helper.filePromiseFolder(*lib.library());
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    // What the first sender writes late is not taken.
    writeFile(*first + QStringLiteral("/late.eml"), "late");
    writeFile(*second + QStringLiteral("/now.eml"), "now");
    ASSERT_TRUE(testsupport::spinUntil([&] { return !received.isEmpty(); }, 10000));
    // Both files were written before the wait, so a first watch still running could have added
    // late.eml to the same list.
    EXPECT_EQ(received, QStringList{*second + QStringLiteral("/now.eml")});
    lib.library()->close();
    // After closing, the library has no promise folder to report.
    EXPECT_FALSE(helper.filePromiseFolder(*lib.library()));
    // The late write made the first folder again after its watch had
    // removed it; nobody watches it now.
    QDir(*first).removeRecursively();
}

// A promise folder goes when its watch ends, with what arrived late, and
// the files handed over go once the import has read them: the temporary
// folder would otherwise keep every mail pasted.
TEST(PromiseReceivingPerLibrary, TheFolderGoesWhenTheWatchEnds)
{
    PasteLibrary lib(QStringLiteral("promise-folder"));
    ASSERT_TRUE(lib.library() && lib.library()->isReady());
    auto &helper = PasteboardHelper::shared();
    const QByteArray pdf = samplePdf();
    // One way for a watch to end, with the number of documents the library should gain from it.
    struct Case
    {
        const char *how;
        int announced;
        std::chrono::milliseconds timeout;
        // Written once the watch runs.
        QStringList files;
        // What ends the watch when neither the count nor the time-out does.
        std::function<void()> end;
        int imported;
    };
    const Case cases[] = {
        {"time-out", 0, std::chrono::milliseconds(300), {}, {}, 0},
        {"announced file imported", 1, std::chrono::seconds(60), {QStringLiteral("a.pdf")}, {}, 1},
        // A file still being written (hidden until renamed) is never taken.
        {"new promise before a file was done", 0, std::chrono::seconds(60), {QStringLiteral(".partial.eml")},
         [&] { helper.setupFilePromiseHandling(lib.library(), 0, [](const QStringList &) {}); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // The library is shared by all cases, so the count is taken relative to what earlier ones
        // left.
        const int before = int(documentsOf(*lib.library()).size());
        QStringList received;
        // The callback queues the files for import and returns, so they must stay on disk until
        // the queue has read them.
        ASSERT_TRUE(helper.setupFilePromiseHandling(lib.library(), c.announced, [&](const QStringList &paths) {
            received += paths;
            for (const QString &path : paths)
                lib.importer().addImport(QUrl::fromLocalFile(path), {}, std::nullopt);
        }, c.timeout));
        // Read now because the helper reports only the current promise: after the third case calls
        // end() it would name the new folder.
        const auto folder = helper.filePromiseFolder(*lib.library());
        ASSERT_TRUE(folder);
        // Only the .pdf file gets real PDF bytes, since its import has to succeed and add a
        // document.
        for (const QString &file : c.files)
            writeFile(*folder + QLatin1Char('/') + file, file.endsWith(QLatin1String(".pdf")) ? pdf : QByteArray("late"));
        if (c.end) {
            // The file must be in place before the watch is ended, so that the folder to be
            // removed is not an empty one.
            ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo::exists(*folder + QLatin1Char('/') + c.files.first()); }));
            c.end();
        }
        // Thirty seconds is less than the 60-second time-out of the last two cases, so there the
        // folder cannot have gone because time ran out.
        EXPECT_TRUE(testsupport::spinUntil([&] { return !QFileInfo::exists(*folder); }, 30000)) << folder->toStdString();
        // The count is right only once the queued import has finished.
        lib.drainImports();
        EXPECT_EQ(int(documentsOf(*lib.library()).size()), before + c.imported);
    }
    // The last case started a further watch with its new promise, and closing the library ends
    // that one.
    lib.library()->close();
}

} // namespace
