/*
 * Checks a file logger that buffers lines, filters them by level, rotates its files by size and
 * passes messages on to handlers. Each line goes through the static formatter and, if its level is
 * admitted, into a buffer that a warning or an explicit flush writes out. Most tests log into a
 * fresh folder and read the bytes back, so anything below a warning needs a flush before it can be
 * expected on disk. Larger level values stand for less important lines here.
 */
#include "foundation/orvlog.h"

#include "foundation/orvloggerhandler.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavrel::foundation;

using testsupport::fileBytes;

namespace {

// Sets just the folder and the base name; level, buffer, file size and message cap keep their
// defaults, which several tests rely on.
OrvLog::Options options(const QString &folder)
{
    OrvLog::Options o;
    o.folder = folder;
    o.baseName = "Test";
    return o;
}

void line(OrvLog &log, std::uint8_t level, const QString &msg)
{
    log.logLevel(level, "/src/foundation/some/file.cpp", "doWork", 42, std::nullopt, msg);
}

// Handler that keeps just the message text and counts flushes, so a test can tell what was
// delivered apart from what reached the file.
struct Recorder : QzLogHandler
{
    QStringList messages;
    int flushes = 0;
    void log(std::uint8_t, const char *, const char *, int, const std::optional<QString> &, const QString &m,
             const QVariant &) override
    {
        messages << m;
    }
    void flush() override { ++flushes; }
};

} // namespace

TEST(OrvLog, BuffersInfoLinesUntilFlushButWritesWarningsAtOnce)
{
    const QString dir = testsupport::freshDir("orvlog");
    OrvLog log(options(dir));
    line(log, 0x1F, "#lib quiet line");
    EXPECT_FALSE(fileBytes(log.currentFilePath()).contains("quiet line"));
    line(log, 0x03, "#lib loud line");
    const QByteArray text = fileBytes(log.currentFilePath());
    // The warning pushes out everything buffered before it, in order.
    EXPECT_LT(text.indexOf("quiet line"), text.indexOf("loud line"));
    // Needed besides the order check: indexOf gives -1 for missing text, which would also be
    // smaller than the position of the loud line.
    EXPECT_GE(text.indexOf("quiet line"), 0);
    line(log, 0x1F, "#lib after");
    log.flush();
    EXPECT_TRUE(fileBytes(log.currentFilePath()).contains("after"));
}

TEST(OrvLog, FileLevelFiltersTheFileButNotTheHandlers)
{
    const QString dir = testsupport::freshDir("orvlog");
    OrvLog log(options(dir));
    auto rec = std::make_shared<Recorder>();
    log.addLogHandler(rec);
    // Adding the same handler twice must register it once; otherwise each message below would be
    // recorded twice.
    log.addLogHandler(rec);
    // Above the default file level, so it is left out when it is logged. Raising the level
    // afterwards does not bring it back, but the handler gets it either way.
    line(log, 0x7F, "debug detail");
    log.setFileLevel(0x7F);
    line(log, 0x7F, "debug kept");
    log.flush();
    const QByteArray text = fileBytes(log.currentFilePath());
    EXPECT_FALSE(text.contains("debug detail"));
    EXPECT_TRUE(text.contains("debug kept"));
    EXPECT_EQ(rec->messages, QStringList({"debug detail", "debug kept"}));
    EXPECT_EQ(rec->flushes, 1);
    log.removeLogHandler(rec.get());
    line(log, 0x01, "gone");
    EXPECT_EQ(rec->messages.size(), 2);
}

TEST(OrvLog, LineFormatIsOneLineWithLevelSourceAndContext)
{
    const QByteArray l = OrvLog::formatLine(0x03, "/a/b/sync.cpp", "run", 7, QString("ctx"), "#sync two\nlines");
    // The path shrinks to its file name and the line break in the message becomes a backslash and
    // an n, so the only real line break is the one that ends the record.
    EXPECT_TRUE(l.endsWith(" [W] sync.cpp:7 run <ctx> - #sync two\\nlines\n")) << l.constData();
    EXPECT_EQ(l.count('\n'), 1);
}

TEST(OrvLog, RotatesBySizeAndKeepsOnlyTheConfiguredNumberOfFiles)
{
    const QString dir = testsupport::freshDir("orvlog");
    OrvLog::Options o = options(dir);
    o.maxFileBytes = 300;
    // Counts the rotated files only, so the current file comes on top and three files remain.
    o.keptFiles = 2;
    o.bufferBytes = 0; // write through, so each line decides rotation itself
    OrvLog log(o);
    // Each message alone has 44 characters, so forty of them need at least 1760 bytes. Three files
    // of 300 bytes hold 900 at most, which forces the oldest lines out.
    for (int i = 0; i < 40; ++i)
        line(log, 0x1F, QStringLiteral("#lib line %1 ").arg(i, 3, 10, QLatin1Char('0')) + QString(30, 'x'));
    log.flush();
    QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"Test.1.log", "Test.2.log", "Test.log"}));
    for (const QString &f : files) {
        const QByteArray text = fileBytes(QDir(dir).filePath(f));
        EXPECT_LE(text.size(), 300) << f.toStdString();
        EXPECT_TRUE(text.endsWith('\n')) << f.toStdString(); // never cut inside a line
    }
    // Newest lines in the current file, the ones just before in .1.
    EXPECT_TRUE(fileBytes(QDir(dir).filePath("Test.log")).contains("line 039"));
    EXPECT_FALSE(fileBytes(QDir(dir).filePath("Test.1.log")).contains("line 039"));
    EXPECT_FALSE(fileBytes(QDir(dir).filePath("Test.2.log")).contains("line 000"));
}

TEST(OrvLog, UnwritableFolderDropsLinesButStillFeedsHandlers)
{
    const QString dir = testsupport::freshDir("orvlog");
    QFile blocker(dir + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder can't be created because its parent is a regular file. Logging and flushing must
    // get by without an open file.
    OrvLog log(options(dir + "/file/sub")); // a file where the folder should be
    auto rec = std::make_shared<Recorder>();
    log.addLogHandler(rec);
    line(log, 0x01, "still delivered");
    log.flush();
    EXPECT_EQ(rec->messages, QStringList({"still delivered"}));
}

TEST(OrvLog, KitHandlerPassesEveryHubLineToTheKitLogger)
{
    const QString dir = testsupport::freshDir("orvlog");
    OrvLog log(options(dir));
    auto rec = std::make_shared<Recorder>();
    log.addLogHandler(rec);
    OrvLoggerHandler handler(log);
    handler.log(0x0F, "f.cpp", "fn", 1, std::nullopt, "#web hello", QVariant(QStringLiteral("dropped")));
    // A flush on the handler has to go through to the logger, which writes its file and flushes
    // its own handlers in turn.
    handler.flush();
    EXPECT_EQ(rec->messages, QStringList({"#web hello"}));
    EXPECT_EQ(rec->flushes, 1);
    EXPECT_TRUE(fileBytes(log.currentFilePath()).contains("#web hello"));
}

TEST(OrvLog, SharedLoggerWritesBelowTheStateFolder)
{
    // Goes through the macro rather than through a logger object, so it also proves that the
    // shared logger is connected to it.
    QZ_LOG_ERROR(QStringLiteral("#test shared logger reaches its file"));
    OrvLog::sharedObject().flush();
    const QString path = OrvLog::sharedObject().currentFilePath();
    // Relies on XDG_STATE_HOME being set for the test run; without it the expected prefix would be
    // just /Tavrel/logs/.
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_STATE_HOME") + "/Tavrel/logs/")) << path.toStdString();
    EXPECT_TRUE(fileBytes(path).contains("#test shared logger reaches its file"));
}

struct CutRow
{
    const char *name;
    QString message;
    // Limit in bytes of the escaped UTF-8 text. The note about the cut is added on top and does
    // not count towards it.
    qsizetype cap;
    // The note gives the length of the message before escaping: "ab\ncd" takes six bytes once
    // escaped but is reported with 5 characters.
    QByteArray text; // what the line holds after " - "
};

class OrvLogCut : public ::testing::TestWithParam<CutRow> {};

TEST_P(OrvLogCut, LongMessagesAreCutAtACharacter)
{
    const CutRow &row = GetParam();
    const QByteArray l = OrvLog::formatLine(0x03, "/a/b/sync.cpp", "run", 7, std::nullopt, row.message, row.cap);
    const qsizetype at = l.indexOf(" - ");
    ASSERT_GE(at, 0);
    // Skips the three bytes of the separator and compares all the rest, so text left over after
    // the cut would fail too.
    EXPECT_EQ(l.mid(at + 3), row.text + '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OrvLogCut,
    ::testing::Values(CutRow{"fitsExactly", QStringLiteral("abcd"), 4, "abcd"},
                      CutRow{"oneByteOver", QStringLiteral("abcde"), 4, "abcd [cut, the message has 5 characters]"},
                      // "ä" takes two bytes: the cut falls before it, not inside.
                      CutRow{"insideACharacter", QStringLiteral("abc\u00e4"), 4, "abc [cut, the message has 4 characters]"},
                      // An escaped line break counts with its two bytes.
                      CutRow{"escapedLineBreak", QStringLiteral("ab\ncd"), 4, "ab\\n [cut, the message has 5 characters]"},
                      CutRow{"nothingKept", QStringLiteral("abc"), 0, " [cut, the message has 3 characters]"}),
    [](const auto &info) { return std::string(info.param.name); });

// One message built from outside data far larger than the file may grow:
// the file keeps what came before it instead of rotating it away.
TEST(OrvLog, AHugeMessageKeepsTheHistoryInTheCurrentFile)
{
    const QString dir = testsupport::freshDir("orvlog");
    OrvLog log(options(dir));
    line(log, 0x03, "#lib history before");
    // Six million characters have to be cut by the default cap. Written in full, they would push
    // the file past its size limit and rotate the earlier line away.
    line(log, 0x03, "#import No asset data found for " + QString(6 * 1024 * 1024, 'n'));
    line(log, 0x03, "#lib history after");
    log.flush();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"Test.log"}));
    const QByteArray text = fileBytes(log.currentFilePath());
    EXPECT_TRUE(text.contains("history before"));
    EXPECT_TRUE(text.contains("history after"));
    EXPECT_LT(text.size(), 64 * 1024);
}
