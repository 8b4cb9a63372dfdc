/*
 * Runs the file helpers against real files, folders and links, mostly below a root that
 * testsupport::freshDir hands out for the test. Touch fills such a root with one-byte files, and
 * the helpers are then asked about it through file URLs or paths. Web URLs are passed in as well,
 * since many of the helpers must turn them down. Where a refusal has to be logged, or has to stay
 * silent, a LogCapture is alive around the call.
 */
#include "foundation/qzfiles.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using testsupport::LogCapture;

using namespace tavrel::foundation;

namespace {

void touch(const QString &path)
{
    // QFile::open does not create missing folders, so the parents have to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT returns from touch only; the calling test runs on without the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST(QzDistributedFilePath, SpreadsIndexesOverFolders)
{
    // The first entry is the number of digits the index has in the given base, followed by the
    // digits, highest first and unpadded. 1234567 in base 1000 is 1, 234, 567, hence 3/1/234/567.
    // The leading count keeps short and long indexes apart: 1 gives 1/1 and 1000 gives 2/1/0, so
    // no name has to be both a file and a folder.
    const struct
    {
        std::int64_t index;
        QStringList expected;
    } cases[] = {
        {0, {"1", "0"}},
        {5, {"1", "5"}},
        {999, {"1", "999"}},
        {1000, {"2", "1", "0"}},
        {1005, {"2", "1", "5"}},
        {1234, {"2", "1", "234"}},
        {1234567, {"3", "1", "234", "567"}},
        {1000000, {"3", "1", "0", "0"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qzDistributedFilePath(c.index, 1000), c.expected) << c.index;
    // 5 is 101 in base 2: three digits, then 1, 0, 1.
    EXPECT_EQ(qzDistributedFilePath(5, 2), QStringList({"3", "1", "0", "1"}));
}

TEST(QzDistributedFilePath, RefusesNegativeIndexAndDegenerateBase)
{
    LogCapture log;
    EXPECT_TRUE(qzDistributedFilePath(-1, 1000).isEmpty());
    // A base of 1 would never finish, 0 would divide by zero.
    EXPECT_TRUE(qzDistributedFilePath(7, 1).isEmpty());
    EXPECT_TRUE(qzDistributedFilePath(7, 0).isEmpty());
    const auto lines = log.lines();
    // One line for each of the three refusals; the size is asserted first because lines[0] needs
    // an entry.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, QStringLiteral("Only numbers >= 0 supported"));
    EXPECT_EQ(lines[0].level, std::uint8_t(QzLogLevel::error));
}

TEST(QzEnsureFolder, CreatesMissingFoldersAndLeavesExistingItems)
{
    const QString root = testsupport::freshDir(QStringLiteral("ensure"));
    const QString deep = root + QStringLiteral("/a/b/c");
    qzEnsureFolder(QUrl::fromLocalFile(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());

    const QString file = root + QStringLiteral("/plain.txt");
    touch(file);
    // Something already stands at this path, although it is no folder. The call must neither throw
    // nor replace it.
    EXPECT_NO_THROW(qzEnsureFolder(QUrl::fromLocalFile(file)));
    EXPECT_TRUE(QFileInfo(file).isFile());

    // Only the parent x/y is made; the last component is taken as a file name and not created.
    qzEnsureFolderForFile(QUrl::fromLocalFile(root + QStringLiteral("/x/y/234.dat")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/x/y")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/x/y/234.dat")));
}

TEST(QzEnsureFolder, RefusesWebURLs)
{
    LogCapture log;
    try {
        qzEnsureFolder(QUrl(QStringLiteral("https://example.org/a")));
        FAIL() << "no exception";
    } catch (const QzThrowException &e) {
        EXPECT_EQ(e.message, QStringLiteral("https://example.org/a is not a file URL"));
    }
    // Counted before the last call below, so that whatever that one logs does not enter the
    // number.
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_EQ(log.messages().front(), QStringLiteral("https://example.org/a is not a file URL"));
    EXPECT_THROW(qzEnsureFolderForFile(QUrl(QStringLiteral("https://example.org/a/b"))), QzThrowException);
}

TEST(QzFileTests, ExistenceTests)
{
    const QString root = testsupport::freshDir(QStringLiteral("exists"));
    const QString file = root + QStringLiteral("/f.pdf");
    touch(file);
    // The folder stays empty, so its name is all that can mark it as a package.
    const QString package = root + QStringLiteral("/Books.tavrelhub");
    QDir().mkpath(package);
    // The URL carries the path of a file that does exist on disk. A check that looked at the path
    // and ignored the scheme would wrongly accept it.
    const QUrl web(QStringLiteral("https://example.org") + file);
    EXPECT_TRUE(qzIsExistingFile(QUrl::fromLocalFile(file)));
    EXPECT_TRUE(qzIsReadableFile(QUrl::fromLocalFile(file)));
    EXPECT_FALSE(qzIsExistingFile(QUrl::fromLocalFile(root)));
    EXPECT_TRUE(qzIsExistingFolder(QUrl::fromLocalFile(root)));
    EXPECT_FALSE(qzIsExistingFolder(QUrl::fromLocalFile(file)));
    EXPECT_FALSE(qzIsExistingFile(web));
    EXPECT_FALSE(qzIsPackage(QUrl::fromLocalFile(root)));
    EXPECT_TRUE(qzIsPackage(QUrl::fromLocalFile(package)));
    EXPECT_FALSE(qzIsExistingFile(QUrl::fromLocalFile(root + QStringLiteral("/missing"))));
}

TEST(QzFileListing, VisibleFilesAndCounts)
{
    const QString root = testsupport::freshDir(QStringLiteral("listing"));
    touch(root + QStringLiteral("/a.pdf"));
    touch(root + QStringLiteral("/.hidden"));
    touch(root + QStringLiteral("/Thumbs.db"));
    touch(root + QStringLiteral("/scan.tmp"));
    touch(root + QStringLiteral("/Icon"));
    touch(root + QStringLiteral("/sub/b.pdf"));
    touch(root + QStringLiteral("/Lib.tavrelhub/inner.pdf"));
    touch(root + QStringLiteral("/.git/config"));

    QStringList names;
    for (const QUrl &u : qzListAllVisibleFiles(QUrl::fromLocalFile(root)))
        names << QDir(root).relativeFilePath(u.toLocalFile());
    // Sorting makes the comparison independent of the order in which the walk meets the entries.
    names.sort();
    EXPECT_EQ(names, QStringList({"Thumbs.db", "a.pdf", "scan.tmp", "sub/b.pdf"}));

    // Package contents and "Icon" count; hidden names never do.
    EXPECT_EQ(qzCountFilesRecursively(QUrl::fromLocalFile(root), true), 4);
    // The four visible files plus Icon and Lib.tavrelhub/inner.pdf make 6, while .hidden and
    // .git/config stay out in both modes.
    EXPECT_EQ(qzCountFilesRecursively(QUrl::fromLocalFile(root), false), 6);
    // A folder that does not exist counts as 0 and is no error.
    EXPECT_EQ(qzCountFilesRecursively(QUrl::fromLocalFile(root + QStringLiteral("/none")), false), 0);
}

TEST(QzFileListing, DoesNotFollowLinks)
{
    const QString root = testsupport::freshDir(QStringLiteral("links"));
    touch(root + QStringLiteral("/sub/a.pdf"));
    // A link back to the root would make a walk that follows links endless.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    // A link to a file is left out too. Of sub/a.pdf, sub/loop and alias.pdf only the first is a
    // file of its own, hence 1 below.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub/a.pdf"), root + QStringLiteral("/alias.pdf")));
    EXPECT_EQ(qzListAllVisibleFiles(QUrl::fromLocalFile(root)).size(), 1u);
    EXPECT_EQ(qzCountFilesRecursively(QUrl::fromLocalFile(root), false), 1);
}

TEST(QzFileConversions, PathsAndReferences)
{
    EXPECT_EQ(qzFilePathFromAny(QUrl::fromLocalFile(QStringLiteral("/tmp/a b"))), QStringLiteral("/tmp/a b"));
    // A string passes through as it is, even when relative; only the URL form is checked for its
    // scheme.
    EXPECT_EQ(qzFilePathFromAny(QStringLiteral("rel/x")), QStringLiteral("rel/x"));
    EXPECT_FALSE(qzFilePathFromAny(QUrl(QStringLiteral("https://example.org/x"))));
    EXPECT_FALSE(qzFilePathFromAny(42));
    EXPECT_FALSE(qzFilePathFromAny(QVariant()));

    EXPECT_EQ(qzFileURLFromReference(QStringLiteral("/tmp/x.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf")));
    EXPECT_FALSE(qzFileURLFromReference(QUrl(QStringLiteral("https://example.org/x"))));
    EXPECT_FALSE(qzFileURLFromReference(42));

    // The test does not create this file, so neither making the bookmark nor resolving it may need
    // it on disk. The blank and the umlaut check that the path survives the round trip unharmed.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/with space/ä.pdf"));
    const auto bookmark = qzFileSecureBookmark(file);
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(qzFileURLFromReference(*bookmark), file);
    EXPECT_FALSE(qzFileSecureBookmark(std::nullopt));

    // Starts only now, so that lines from the refusals above cannot add to the count of 1.
    LogCapture log;
    EXPECT_FALSE(qzFileURLFromReference(QByteArray("\x01\x02garbage")));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(QzFilePaths, NormalizedLastComponentAndDisplay)
{
    const QString root = testsupport::freshDir(QStringLiteral("paths"));
    QDir().mkpath(root + QStringLiteral("/real/sub"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/link")));
    // The root may itself lie behind a link, so expected paths are built on its resolved form.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();

    LogCapture log;
    // Blank or missing input gives nothing and stays silent, unlike qzGetLastPathComponent below,
    // which logs a line for an empty path.
    EXPECT_FALSE(qzGetNormalizedPath(QStringLiteral("   ")));
    EXPECT_FALSE(qzGetNormalizedPath(std::nullopt));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(qzGetNormalizedPath(root + QStringLiteral("/link/sub/../sub")), canonicalRoot + QStringLiteral("/real/sub"));
    // A path that does not exist yet is still made absolute and clean.
    EXPECT_EQ(qzGetNormalizedPath(root + QStringLiteral("/link/new/./x/..")), canonicalRoot + QStringLiteral("/real/new"));

    EXPECT_EQ(qzGetLastPathComponent(QStringLiteral("/a/b/c.pdf")), QStringLiteral("c.pdf"));
    EXPECT_EQ(qzGetLastPathComponent(QStringLiteral("/a/b/")), QStringLiteral("b"));
    EXPECT_FALSE(qzGetLastPathComponent(QString()));
    EXPECT_EQ(log.messages().back(), QStringLiteral("qzLastPathComponent received nil or empty path"));

    const QString home = QDir::homePath();
    // Everything up to and including com~apple~CloudDocs gives way to the display name, wherever
    // that container lies.
    EXPECT_EQ(qzDisplayPath(QStringLiteral("/nonexistent/Mobile Documents/com~apple~CloudDocs/Books")),
              QStringLiteral("iCloud Drive/Books"));
    EXPECT_EQ(qzDisplayPath(QStringLiteral("/opt/tavrel-none")), QStringLiteral("/opt/tavrel-none"));
    const QString underHome = home + QStringLiteral("/Books-none");
    // The home folder is shown as U+02DC, the small tilde, and not as the ASCII character.
    EXPECT_EQ(qzDisplayPath(underHome), QString(QChar(0x02DC)) + QStringLiteral("/Books-none"));
    // The path begins with the text of the home path but lies beside it, so the match has to end
    // at a separator. With a home of /h/u, /h/ux-none must stay whole.
    EXPECT_EQ(qzDisplayPath(home + QStringLiteral("x-none")), home + QStringLiteral("x-none"));
}

TEST(QzSetReadOnly, TogglesWritePermission)
{
    const QString root = testsupport::freshDir(QStringLiteral("readonly"));
    const QString file = root + QStringLiteral("/f.txt");
    touch(file);
    EXPECT_FALSE(qzSetReadOnly(QUrl(QStringLiteral("https://example.org/f.txt")), true));
    EXPECT_TRUE(qzSetReadOnly(QUrl::fromLocalFile(file), true));
    EXPECT_FALSE(QFile::permissions(file) & QFileDevice::WriteOwner);
    EXPECT_TRUE(qzSetReadOnly(QUrl::fromLocalFile(file), false));
    EXPECT_TRUE(QFile::permissions(file) & QFileDevice::WriteOwner);
}

TEST(QzTemporaryFolder, MakesFreshFolders)
{
    const QString a = qzMakeTemporaryFolder(QStringLiteral("export-"));
    const QString b = qzMakeTemporaryFolder(QStringLiteral("export-"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).isDir());
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("export-")));
    // Masks out the bits that would let group or others read, or others write; none of them may be
    // set on a temporary folder.
    EXPECT_EQ(QFile::permissions(a) & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // These folders do not come from freshDir, so the test clears them away itself.
    QDir(a).removeRecursively();
    QDir(b).removeRecursively();
}

TEST(QzFilePaths, DisplayPathUnderALinkedHome)
{
    const QString root = testsupport::freshDir(QStringLiteral("linkedhome"));
    QDir().mkpath(root + QStringLiteral("/real/Books"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/home")));
    const QByteArray oldHome = qgetenv("HOME");
    // On Unix QDir::homePath reads HOME at each call, so the helper now sees a home that is a link
    // to the real folder.
    qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
    const QString shown = qzDisplayPath(root + QStringLiteral("/home/Books"));
    // HOME belongs to the whole process. It is put back before the expectation, so a failure
    // cannot leave the changed value to later tests.
    qputenv("HOME", oldHome);
    EXPECT_EQ(shown, QString(QChar(0x02DC)) + QStringLiteral("/Books"));
}
