// The headless shell: links, handed files, import packages, the scripting
// arguments, reminders, updates, crash reports and termination signals.
#include "app/appdefaults.h"
#include "app/appdelegate.h"
#include "app/appurls.h"
#include "app/crashreporter.h"
#include "app/handedfiles.h"
#include "app/reminders.h"
#include "app/scripting.h"
#include "app/supportform.h"
#include "app/terminationsignals.h"
#include "app/updatecheck.h"

#include "foundation/log.h"
#include "foundation/orvlog.h"
#include "foundation/userdefaults.h"

#include "common/testsupport.h"
#include "support/libraryfixture.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <csignal>
#include <stdexcept>
#include <thread>

using namespace tavrel::app;

namespace {

// Creates the folders above the path as well, so a test can name a nested package or library file
// in one call. It returns the path it was given, which lets callers keep the name and create the
// file in a single line. The default content starts with the PDF marker, so the file passes as a
// PDF where the bytes are looked at.
QString writeFile(const QString &path, const QByteArray &bytes = "%PDF-1.4\n")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // EXPECT rather than ASSERT: the fatal form returns from the function without a value and so
    // compiles in void functions alone.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes may sit in QFile's buffer until the destructor closes the file on return, so a
    // caller finds the full content on disk.
    file.write(bytes);
    return path;
}

// Puts the content into the query unescaped, as the tests need to hand over missing padding, wrong
// lengths and stray characters as they are. The scheme is a parameter because more than one is
// accepted for an import.
QUrl importLink(const QString &content, const QString &scheme = QStringLiteral("tavrel"))
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(QStringLiteral("import"));
    url.setQuery(QStringLiteral("content=") + content);
    return url;
}

} // namespace

// One link and its outcome. The link text is made from the bytes in the test body, so a row states
// what should come out and how the text is damaged on the way.
struct ImportLinkCase
{
    const char *name;
    QByteArray pdf;        // encoded as base64url
    int strip = 0;         // padding characters removed
    qint64 cap = 1 << 20;
    // Whether a PDF is expected back; when true, the decoded bytes are also compared with pdf.
    bool taken;
};

class ImportLinkTest : public ::testing::TestWithParam<ImportLinkCase> {};

// Encodes the row's bytes as base64url, cuts strip characters off the end and decodes the link
// again. Since the chop removes just padding in these rows, the full bytes must return even though
// the text length is no longer a multiple of four.
TEST_P(ImportLinkTest, DecodesWithinTheCap)
{
    const ImportLinkCase &c = GetParam();
    QString text = QString::fromLatin1(c.pdf.toBase64(QByteArray::Base64UrlEncoding));
    text.chop(c.strip);
    const ImportURLContent content = decodeImportURL(importLink(text), c.cap);
    // The refusal text is printed when the outcome differs, which tells why a link that should
    // pass was turned down.
    EXPECT_EQ(content.pdf.has_value(), c.taken) << content.refusal.toStdString();
    if (c.taken) {
        EXPECT_EQ(*content.pdf, c.pdf);
    }
}

// Padding depends on the byte count modulo three: "%PDF-1.7 a" has 10 bytes and ends in two "=",
// "%PDF-1.7 ab" has 11 and ends in one, and strip removes just these. The bytes FF FE at the end
// of urlAlphabet encode to "__4=", where ordinary base64 would have "//4=", so the decoder must
// know the URL alphabet. overTheCap holds 17 bytes against a cap of 8, and notAPdf decodes well
// but lacks the PDF marker.
INSTANTIATE_TEST_SUITE_P(Links, ImportLinkTest,
                         ::testing::Values(ImportLinkCase{"padded", "%PDF-1.7 abc", 0, 1 << 20, true},
                                           ImportLinkCase{"twoMissing", "%PDF-1.7 a", 2, 1 << 20, true},
                                           ImportLinkCase{"oneMissing", "%PDF-1.7 ab", 1, 1 << 20, true},
                                           ImportLinkCase{"urlAlphabet", "%PDF-\xfb\xff\xfe", 0, 1 << 20, true},
                                           ImportLinkCase{"notAPdf", "<html></html>", 0, 1 << 20, false},
                                           ImportLinkCase{"overTheCap", "%PDF-1.7 abcdefgh", 0, 8, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Covers text that is no base64 and links without content. "JVBERi0x" decodes to "%PDF-1", which
// is enough to be taken, so the refusals come from the damage and not from the short content.
TEST(ImportLink, RefusesBrokenContentAndLinksWithout)
{
    EXPECT_FALSE(decodeImportURL(importLink(QStringLiteral("JVBERi0x2")), 1 << 20).pdf); // remainder 1
    // With the space skipped this would be the accepted text of the last check, so a decoder that
    // ignores foreign characters would fail here.
    EXPECT_FALSE(decodeImportURL(importLink(QStringLiteral("JVBE Ri0x")), 1 << 20).pdf);
    EXPECT_FALSE(decodeImportURL(QUrl(QStringLiteral("tavrel://import?other=1")), 1 << 20).pdf);
    // The second scheme is accepted on the same terms as the first.
    EXPECT_TRUE(decodeImportURL(importLink(QStringLiteral("JVBERi0x"), QStringLiteral("tavrel-sync")), 1 << 20).pdf);
}

// A batch holding an application link is reduced to the first such link: the file and the second
// link are dropped. Without one, the local files remain and the web address is left out.
TEST(HandedURLs, FirstApplicationLinkAloneElseTheFilePaths)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"));
    const QUrl app1(QStringLiteral("tavrel2://support?threadId=1"));
    const QUrl app2(QStringLiteral("tavrel://import?content=x"));
    const QUrl web(QStringLiteral("https://example.org/x.pdf"));

    // The file stands before the links, so the result shows that a link wins by its kind and not
    // by its position.
    SortedURLs sorted = sortHandedURLs({file, app1, app2});
    ASSERT_TRUE(sorted.appURL);
    EXPECT_EQ(*sorted.appURL, app1);
    EXPECT_TRUE(sorted.filePaths.isEmpty());
    // The route follows the host of the link, and the numbered scheme of app1 is routed like the
    // plain one.
    EXPECT_EQ(routeAppURL(app1), AppURLRoute::support);
    EXPECT_EQ(routeAppURL(app2), AppURLRoute::import);

    sorted = sortHandedURLs({web, file});
    EXPECT_FALSE(sorted.appURL);
    EXPECT_EQ(sorted.filePaths, QStringList{QStringLiteral("/tmp/a.pdf")});
    // The scheme must match as a whole; sharing its beginning with a known one is not enough.
    EXPECT_FALSE(isAppURL(QUrl(QStringLiteral("tavrelx://import"))));
}

// The name prefix marks a file to be moved, and the mark applies to that file alone. Routing keeps
// all four entries in one list; splitting them into move and keep is the work of
// collectImportBatches.
TEST(HandedFiles, AMoveFileLeavesTheOthersOfItsBatchInPlace)
{
    const QString dir = testsupport::freshDir(QStringLiteral("handed-move"));
    const QString a = writeFile(dir + QStringLiteral("/a.pdf"));
    const QString moved = writeFile(dir + QStringLiteral("/TavrelMove-b.pdf"));
    const QString c = writeFile(dir + QStringLiteral("/c.pdf"));
    // A folder with the move prefix, to show that the prefix counts for files and not for folders.
    const QString folder = dir + QStringLiteral("/TavrelMove-folder");
    QDir().mkpath(folder);

    const HandedFiles routed = routeHandedFiles({a, moved, c, folder});
    // One move file in the batch is enough to keep the window in the background.
    EXPECT_FALSE(routed.display);
    EXPECT_EQ(routed.files.size(), 4);

    const KVAppDelegate::Batches batches =
        KVAppDelegate::collectImportBatches({QUrl::fromLocalFile(a), QUrl::fromLocalFile(moved), QUrl::fromLocalFile(c),
                                             QUrl::fromLocalFile(folder)});
    // The order within each batch is the order handed in, since whole lists are compared. The
    // prefixed folder ends up in keep.
    EXPECT_EQ(batches.move, QList<QUrl>{QUrl::fromLocalFile(moved)});
    EXPECT_EQ(batches.keep, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(c), QUrl::fromLocalFile(folder)}));

    // Without a move file the window comes to the front.
    EXPECT_TRUE(routeHandedFiles({a, folder}).display);
}

// Two libraries around one PDF: each path is judged by itself, so the folders go to libraries and
// the PDF still goes to the import.
TEST(HandedFiles, ALibraryFolderIsOpenedNotImported)
{
    const QString dir = testsupport::freshDir(QStringLiteral("handed-library"));
    writeFile(dir + QStringLiteral("/one.tavrelhub/info.json"), "{}");
    writeFile(dir + QStringLiteral("/two.tavrelhub/info.json"), "{}");
    const QString pdf = writeFile(dir + QStringLiteral("/x.pdf"));
    const HandedFiles routed =
        routeHandedFiles({dir + QStringLiteral("/one.tavrelhub"), pdf, dir + QStringLiteral("/two.tavrelhub")});
    EXPECT_EQ(routed.libraries.size(), 2);
    EXPECT_EQ(routed.files, QList<QUrl>{QUrl::fromLocalFile(pdf)});
}

// A library of the previous generation is opened (and so offered for
// migration), not imported file by file; a folder that only has a folder
// of that name is not one.
TEST(HandedFiles, AnOldFormatLibraryIsOpenedNotImported)
{
    // The first folder has Database.sqlite as a file, the second has a folder of that name. The
    // second therefore stays an ordinary folder and goes to the import as a whole.
    const QString dir = testsupport::freshDir(QStringLiteral("handed-old-library"));
    writeFile(dir + QStringLiteral("/Books 2019.tavrel/Database.sqlite"), "SQLite format 3");
    writeFile(dir + QStringLiteral("/Books 2019.tavrel/Documents/f1"), "%PDF-1.4");
    QDir().mkpath(dir + QStringLiteral("/notold/Database.sqlite"));
    const HandedFiles routed = routeHandedFiles({dir + QStringLiteral("/Books 2019.tavrel"), dir + QStringLiteral("/notold")});
    EXPECT_EQ(routed.libraries, QList<QUrl>{QUrl::fromLocalFile(dir + QStringLiteral("/Books 2019.tavrel"))});
    EXPECT_EQ(routed.files, QList<QUrl>{QUrl::fromLocalFile(dir + QStringLiteral("/notold"))});
}

// A package comes from outside, so neither the addresses in its description nor links in its Files
// folder may pull in anything else. The refused entries are collected while the rest of the
// package is still read: the note and the one real file arrive.
TEST(ImportPackage, TakesOnlyWhatLiesInsideItsFilesFolder)
{
    const QString dir = testsupport::freshDir(QStringLiteral("package"));
    const QString secret = writeFile(dir + QStringLiteral("/secret.txt"), "private");
    const QString package = dir + QStringLiteral("/in.tavrelimport");
    // The description carries one web address and one local file address. Both are refused, so the
    // list of addresses brings no file into the import.
    writeFile(package + QStringLiteral("/Info.plist"),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>note</key><string>From the bank</string>"
              "<key>urls</key><array><string>https://example.org/page</string><string>file:///etc/passwd</string>"
              "</array></dict></plist>");
    const QString inside = writeFile(package + QStringLiteral("/Files/statement.pdf"));
    // One link leads to a single file and the next to the folder that contains the package itself.
    // Following the second would reach the file outside and lead back into the package.
    QFile::link(secret, package + QStringLiteral("/Files/link.txt"));
    QFile::link(dir, package + QStringLiteral("/Files/up"));

    const ImportPackage read = readImportPackage(package);
    ASSERT_TRUE(read.readable);
    EXPECT_EQ(read.note, QStringLiteral("From the bank"));
    // The expected path is canonical because the reader hands out resolved paths; on a machine
    // whose temporary folder is itself reached through a link, the plain path would not compare
    // equal.
    EXPECT_EQ(read.files, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(inside).canonicalFilePath())});
    EXPECT_EQ(read.refused.size(), 4); // two addresses, two links out of Files
}

// Without Info.plist the package counts as unreadable, and the PDF in its Files folder is not
// offered either: a caller that overlooks the flag still gets no files.
TEST(ImportPackage, WithoutItsDescriptionNothingIsTaken)
{
    const QString package = testsupport::freshDir(QStringLiteral("package-bare")) + QStringLiteral("/p.tavrelimport");
    writeFile(package + QStringLiteral("/Files/a.pdf"));
    const ImportPackage read = readImportPackage(package);
    EXPECT_FALSE(read.readable);
    EXPECT_TRUE(read.files.isEmpty());
}

// One set of scripting arguments. The kind of record stands under the unnamed key, the other
// arguments under their names.
struct ExportArgumentCase
{
    const char *name;
    QVariantMap arguments;
    bool accepted;
};

class ExportArgumentTest : public ::testing::TestWithParam<ExportArgumentCase> {};

// The kind and the attribute end up in a query, so they are compared with known names before a
// predicate is built. A refused set gives no value, and the error text is printed when the outcome
// is not the expected one.
TEST_P(ExportArgumentTest, TakesOnlyKnownKindsAndAttributes)
{
    QString error;
    EXPECT_EQ(parseExportArguments(GetParam().arguments, &error).has_value(), GetParam().accepted)
        << error.toStdString();
}

// The two injection rows begin with a valid name and go on with query text, so a check of the
// beginning alone would let them through. "title" is refused because dateType has to name a date.
// "paid" must not come as text, a date must parse, and the output file needs an absolute path
// because a script's working folder is not the application's. An empty set is valid: each argument
// may be left out.
INSTANTIATE_TEST_SUITE_P(
    Scripting, ExportArgumentTest,
    ::testing::Values(
        ExportArgumentCase{"empty", {}, true},
        ExportArgumentCase{"tags", {{QString(), QStringLiteral("TagSchema")}}, true},
        ExportArgumentCase{"unknownKind", {{QString(), QStringLiteral("SettingsSchema")}}, false},
        ExportArgumentCase{"kindInjection", {{QString(), QStringLiteral("DocumentSchema WHERE 1=1")}}, false},
        ExportArgumentCase{"dueDate", {{QStringLiteral("dateType"), QStringLiteral("dueDate")}}, true},
        ExportArgumentCase{"attributeInjection", {{QStringLiteral("dateType"), QStringLiteral("date) OR (1=1")}}, false},
        ExportArgumentCase{"textAttribute", {{QStringLiteral("dateType"), QStringLiteral("title")}}, false},
        ExportArgumentCase{"isoDate", {{QStringLiteral("from"), QStringLiteral("2024-01-01T00:00:00Z")}}, true},
        ExportArgumentCase{"notADate", {{QStringLiteral("to"), QStringLiteral("yesterday")}}, false},
        ExportArgumentCase{"paidAsText", {{QStringLiteral("paid"), QStringLiteral("yes")}}, false},
        ExportArgumentCase{"relativeFile", {{QStringLiteral("file"), QStringLiteral("out.json")}}, false},
        ExportArgumentCase{"absoluteFile", {{QStringLiteral("file"), QStringLiteral("/tmp/out.json")}}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Builds the arguments directly, without the parser, to see which attributes the predicate refers
// to.
TEST(ExportPredicate, BindsTheBoundsAsValues)
{
    ExportArguments arguments;
    // The flag appears in the predicate under the attribute name "star", not under its own.
    arguments.mark = true;
    arguments.dateType = QStringLiteral("paymentDate");
    arguments.from = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const tavrel::model::Predicate predicate = buildExportPredicate(arguments);
    ASSERT_TRUE(predicate.isValid());
    const QString format = predicate.predicateFormat();
    EXPECT_TRUE(format.contains(QStringLiteral("star"))) << format.toStdString();
    EXPECT_TRUE(format.contains(QStringLiteral("paymentDate"))) << format.toStdString();
}

// One set of import arguments and the answer a script gets for it.
struct ImportArgumentCase
{
    const char *name;
    QVariantMap arguments;
    const char *error; // empty: accepted
};

class ImportArgumentTest : public ::testing::TestWithParam<ImportArgumentCase> {};

// A value and an error exclude each other: a parsed set leaves the error empty, a refused one
// explains itself.
TEST_P(ImportArgumentTest, AnswersWhatBecameOfTheValue)
{
    QString error;
    const auto parsed = parseImportArguments(GetParam().arguments, &error);
    EXPECT_EQ(parsed.has_value(), QByteArray(GetParam().error).isEmpty());
    // The beginning is compared, because some answers go on with the rejected value, as the one
    // for a missing file does with its path.
    if (parsed)
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    else
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(GetParam().error))) << error.toStdString();
}

// Without a type the value is taken as a web address, so "a b.pdf" is refused as a URL and not
// looked up as a path. Type names are case sensitive: "Path" is unknown while "path" works. JSON
// has to be more than a bare value, so 42 is refused and an array with one object passes. The html
// row hands over a number where text or data is needed.
INSTANTIATE_TEST_SUITE_P(
    Scripting, ImportArgumentTest,
    ::testing::Values(
        ImportArgumentCase{"noValue", {{QStringLiteral("type"), QStringLiteral("url")}}, "No value provided"},
        ImportArgumentCase{"webAddress", {{QString(), QStringLiteral("https://example.org/a.pdf")}}, ""},
        ImportArgumentCase{"plainPathAsURL", {{QString(), QStringLiteral("a b.pdf")}}, "Invalid URL provided"},
        ImportArgumentCase{"missingPath",
                           {{QString(), QStringLiteral("/no/such/file.pdf")}, {QStringLiteral("type"), QStringLiteral("path")}},
                           "File does not exist at path: "},
        ImportArgumentCase{"capitalType", {{QString(), QStringLiteral("x")}, {QStringLiteral("type"), QStringLiteral("Path")}},
                           "Unknown import source type: Path"},
        ImportArgumentCase{"jsonNumber", {{QString(), QStringLiteral("42")}, {QStringLiteral("type"), QStringLiteral("json")}},
                           "Invalid JSON provided"},
        ImportArgumentCase{"jsonArray", {{QString(), QStringLiteral("[{\"title\":\"x\"}]")}, {QStringLiteral("type"), QStringLiteral("json")}},
                           ""},
        ImportArgumentCase{"mailText", {{QString(), QStringLiteral("Subject: x\r\n\r\nbody")}, {QStringLiteral("type"), QStringLiteral("mail")}},
                           ""},
        ImportArgumentCase{"htmlNumber", {{QString(), 3}, {QStringLiteral("type"), QStringLiteral("html")}},
                           "Invalid data provided for public.html"}),
    [](const auto &info) { return std::string(info.param.name); });

// One reminder setting and the days it leads to. In the rows below, period 0 is weekly, 1 monthly
// and 2 quarterly; end picks the last day of the period instead of the first.
struct ReminderCase
{
    const char *name;
    QDate today;
    int period;
    bool end;
    // May hold fewer than six days: the test compares as many as are listed and checks the
    // remaining ones by the general rules.
    QList<QDate> first; // the first planned days
};

class ReminderTest : public ::testing::TestWithParam<ReminderCase> {};

// Every setting plans six reminders, each at ten o'clock, from Monday to Friday and after today.
// The monthly row needs the working day rule: its fifth month start, the first of May, is a
// Saturday and has to be moved.
TEST_P(ReminderTest, PlansSixOnWorkingDaysAtTen)
{
    const ReminderCase &c = GetParam();
    // Planning starts at 15:00, when ten o'clock has already passed, so a reminder for the same
    // day would lie in the past.
    const QList<QDateTime> dates = reminderDates(QDateTime(c.today, QTime(15, 0)), c.period, c.end);
    // Fatal, since the loop below indexes the list and would read beyond a shorter one.
    ASSERT_EQ(dates.size(), 6);
    for (int i = 0; i < c.first.size(); ++i)
        EXPECT_EQ(dates[i].date(), c.first[i]) << i;
    for (const QDateTime &date : dates) {
        EXPECT_EQ(date.time(), QTime(10, 0));
        EXPECT_LE(date.date().dayOfWeek(), 5);
        EXPECT_GT(date.date(), c.today);
    }
}

// From that Wednesday the next Monday is the 21st. The next month and the next quarter both begin
// on 1 January, and they part at the second reminder: February against April. With end set, the
// running quarter still counts, because its last day, 31 December, is yet to come.
INSTANTIATE_TEST_SUITE_P(
    Reminders, ReminderTest,
    ::testing::Values(
        // 16 December 2026 is a Wednesday.
        ReminderCase{"weeklyMondays", QDate(2026, 12, 16), 0, false, {QDate(2026, 12, 21), QDate(2026, 12, 28)}},
        ReminderCase{"monthlyBeginning", QDate(2026, 12, 16), 1, false, {QDate(2027, 1, 1), QDate(2027, 2, 1)}},
        ReminderCase{"quarterlyEnd", QDate(2026, 12, 16), 2, true, {QDate(2026, 12, 31), QDate(2027, 3, 31)}},
        ReminderCase{"quarterlyBeginning", QDate(2026, 12, 16), 2, false, {QDate(2027, 1, 1), QDate(2027, 4, 1)}}),
    [](const auto &info) { return std::string(info.param.name); });

// Versions are compared part by part as numbers, and a feed is accepted over https alone.
TEST(UpdateCheck, ComparesVersionsAndTakesOnlyHttpsFeeds)
{
    EXPECT_TRUE(UpdateChecker::isNewer(QStringLiteral("0.2.0"), QStringLiteral("0.1.9")));
    // A beta comes before the release of the same number, so 2.0 replaces 2.0b3 and not the other
    // way round.
    EXPECT_TRUE(UpdateChecker::isNewer(QStringLiteral("2.0"), QStringLiteral("2.0b3")));
    EXPECT_FALSE(UpdateChecker::isNewer(QStringLiteral("2.0b3"), QStringLiteral("2.0")));
    // Missing parts count as zero, so 1.0 and 1.0.0 are equal and neither is offered as an update
    // to the other.
    EXPECT_FALSE(UpdateChecker::isNewer(QStringLiteral("1.0"), QStringLiteral("1.0.0")));
    // As text "1.10" would sort before "1.2"; as numbers 10 is greater than 2, so the second item
    // is the newest.
    EXPECT_EQ(UpdateChecker::newestVersion("<rss xmlns:sparkle=\"s\"><channel><item><enclosure sparkle:shortVersionString=\"1.2\"/>"
                                           "</item><item><enclosure sparkle:shortVersionString=\"1.10\"/></item></channel></rss>"),
              QStringLiteral("1.10"));

    tavrel::foundation::QzUserDefaults defaults(testsupport::freshDir(QStringLiteral("update")) + QStringLiteral("/d.json"));
    // The checker works on the same defaults object the test changes afterwards. The address is
    // read on each call, so a new setting takes effect without another checker, and defaults has
    // to outlive it.
    UpdateChecker checker(defaults);
    defaults.setValue(QStringLiteral("SUFeedURL"), QStringLiteral("http://example.org/appcast.xml"));
    EXPECT_FALSE(checker.feedURL());
    defaults.setValue(QStringLiteral("SUFeedURL"), QStringLiteral("https://example.org/appcast.xml"));
    EXPECT_TRUE(checker.feedURL());
}

// Which feed a check reads, and what its request tells about the
// installation: the parameters in their order, "cid" only when there is one.
TEST(UpdateCheck, ChoosesTheBetaOrReleaseFeedAndSendsItsParameters)
{
    EXPECT_TRUE(UpdateChecker::isBetaVersion(QStringLiteral("2.0b3")));
    EXPECT_FALSE(UpdateChecker::isBetaVersion(QStringLiteral("2.4.1")));

    tavrel::foundation::QzUserDefaults defaults(testsupport::freshDir(QStringLiteral("updatefeeds")) + QStringLiteral("/d.json"));
    // Nothing answers there: a check started below fails at once.
    const QString release = QStringLiteral("https://127.0.0.1:1/updater");
    const QString beta = QStringLiteral("https://127.0.0.1:1/updater-beta");
    defaults.setValue(QStringLiteral("SUFeedURL"), release);
    defaults.setValue(QStringLiteral("SUBetaFeedURL"), beta);
    defaults.setValue(QStringLiteral("AppUserID"), QStringLiteral("u123456789"));
    UpdateChecker checker(defaults);

    // What happens to the checker before a row is compared.
    enum class Step { none, betaCheck, plainCheck, betaSetting };
    struct Row
    {
        const char *what;
        Step step;
        QString feed;
        int intervalSeconds;
    };
    // The rows share one checker and one set of defaults, so their order matters. The beta check
    // switches the feed and the choice stays until the plain check takes it back. The last row
    // reaches the same beta feed through the setting, which also shortens the interval from 240 to
    // 60 seconds; a beta check alone leaves it at 240.
    const Row rows[] = {
        {"a release build", Step::none, release, 240},
        {"after a beta check", Step::betaCheck, beta, 240},
        {"after a plain check", Step::plainCheck, release, 240},
        {"with Beta set", Step::betaSetting, beta, 60},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        switch (row.step) {
        case Step::betaCheck:
            // Just the choice of feed matters here. The check itself gets no answer, and the test
            // does not wait for it.
            checker.checkNowForBeta();
            break;
        case Step::plainCheck:
            checker.checkNow();
            break;
        case Step::betaSetting:
            defaults.setValue(QStringLiteral("Beta"), true);
            break;
        case Step::none:
            break;
        }
        // Fatal, because the lines below dereference the address.
        ASSERT_TRUE(checker.feedURL());
        EXPECT_EQ(checker.feedURL()->toString(), row.feed);
        // The request goes to the feed's own address with the parameters added as its query.
        EXPECT_EQ(checker.requestURL()->toString(QUrl::RemoveQuery), row.feed);
        EXPECT_EQ(checker.checkIntervalSeconds(), row.intervalSeconds);
    }
    // A feed that is no https address is not read, beta or not.
    defaults.setValue(QStringLiteral("SUBetaFeedURL"), QStringLiteral("http://127.0.0.1:1/updater-beta"));
    // Beta is still set from the last row, so the beta address is the one looked at. It is refused
    // without falling back to the release feed, whose address is still valid.
    EXPECT_FALSE(checker.feedURL());
    // Back to the release feed; with the refused beta address there would be no request to take
    // apart below.
    defaults.setValue(QStringLiteral("Beta"), false);

    // The run without an id has to come first, since the second run stores "cid" and nothing
    // removes it again.
    for (const bool withCid : {false, true}) {
        SCOPED_TRACE(withCid ? "with an installation id" : "without one");
        if (withCid)
            defaults.setValue(QStringLiteral("cid"), QStringLiteral("c-1"));
        const QUrlQuery query(*checker.requestURL());
        QStringList keys;
        for (const auto &item : query.queryItems())
            keys << item.first;
        // Whole lists are compared, so an added, missing or moved parameter fails the test. "cid"
        // belongs between "build" and "aid".
        QStringList expected{QStringLiteral("rn"),     QStringLiteral("os"),      QStringLiteral("lang"),
                             QStringLiteral("locale"), QStringLiteral("regio"),   QStringLiteral("model"),
                             QStringLiteral("version"), QStringLiteral("build")};
        if (withCid)
            expected << QStringLiteral("cid");
        expected << QStringLiteral("aid");
        EXPECT_EQ(keys, expected);
        // The value contains a plus sign, which may stand percent-encoded in the query; full
        // decoding makes both forms compare equal.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("rn"), QUrl::FullyDecoded),
                  QStringLiteral("de.brannock.tavrel@%1+").arg(QStringLiteral(TAVREL_VERSION)) + tavrel::app::buildNumber());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("aid")), QStringLiteral("u123456789"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("cid")), withCid ? QStringLiteral("c-1") : QString());
        EXPECT_FALSE(query.queryItemValue(QStringLiteral("regio")).isEmpty());
    }
}

// Error lines become error events: one per five seconds at most, counted
// from the last event made, and one per place in the code; other levels
// make none. An event, like a breadcrumb, holds no text of the line.
TEST(CrashReports, ErrorLinesBecomeRateLimitedEventsWithoutTheirText)
{
    const QString dir = testsupport::freshDir(QStringLiteral("crashevents"));
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    // The reporter reads consent and address through these defaults, which are therefore declared
    // first and destroyed last.
    CrashReporter reporter(dir + QStringLiteral("/reports"), defaults);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    qint64 at = 0; // milliseconds after start
    // The clock is handed in and reads the variable at, so the test moves time by assigning to it
    // and never has to sleep.
    CrashErrorEvents events(reporter, [&] { return start.addMSecs(at); });
    // Counts the event files on disk. They end in ".error", which keeps them apart from the
    // ".crash" files of a process that ended.
    const auto eventCount = [&] { return QDir(dir + QStringLiteral("/reports")).entryList({QStringLiteral("*.error")}, QDir::Files).size(); };
    // One log line and whether it makes an event.
    struct Line
    {
        const char *what;
        // Set as the clock's time before the line is logged, in milliseconds after start.
        qint64 at;
        std::uint8_t level;
        int line;
        bool event;
    };
    const Line lines[] = {
        {"a first error", 0, 0x01, 10, true},
        {"3 s later", 3000, 0x01, 11, false},
        {"exactly 5 s after the event", 5000, 0x01, 12, false},
        {"6 s after the event", 6000, 0x01, 13, true},
        {"a warning", 20000, 0x03, 14, false},
        {"user information", 30000, 0x0F, 15, false},
        {"debug", 40000, 0x7F, 16, false},
        {"the same place again", 50000, 0x01, 13, false},
        {"another place", 60000, 0x01, 17, true},
    };
    int expected = 0;
    for (const Line &line : lines) {
        SCOPED_TRACE(line.what);
        at = line.at;
        // File and function are the same for every row, so the line number alone tells the places
        // apart. The text mixes an identifier that may be kept with invoice details that may not.
        events.log(line.level, __FILE__, "import", line.line, std::nullopt,
                   QStringLiteral("#import 1.abc failed for Invoice ACME GmbH 1.234,56 EUR"), {});
        expected += line.event ? 1 : 0;
        // Checked after each line, so the event file has to be written before log returns, and a
        // failure names the row.
        EXPECT_EQ(eventCount(), expected);
    }
    for (const QString &name : QDir(dir + QStringLiteral("/reports")).entryList({QStringLiteral("*.error")}, QDir::Files)) {
        QFile file(dir + QStringLiteral("/reports/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray report = file.readAll();
        EXPECT_TRUE(report.contains("shell_test.cpp:")) << report.toStdString();
        // The tag and the identifier after it survive, so an event can still be matched with a
        // local log while the rest of the line is dropped.
        EXPECT_TRUE(report.contains("#import 1.abc"));
        EXPECT_FALSE(report.contains("ACME"));
        EXPECT_FALSE(report.contains("1.234,56"));
    }
    // Nothing of it leaves without consent and an https address.
    EXPECT_TRUE(reporter.reportsToSend().isEmpty());
    reporter.setConsent(true);
    // Consent alone is not enough, as no address is set yet.
    EXPECT_TRUE(reporter.reportsToSend().isEmpty());
    defaults.setValue(QStringLiteral("CrashReportAddress"), QStringLiteral("https://reports.example.org/"));
    // Events made before consent was given are held back rather than discarded; all three are now
    // due.
    EXPECT_EQ(reporter.reportsToSend().size(), expected);

    EXPECT_FALSE(CrashReporter::systemMachine().isEmpty());
    // Zero passes; a negative amount does not.
    EXPECT_GT(CrashReporter::systemPhysicalMemoryInGB(), -1);
}

// The bug report and feature request forms of the issue tracker, whose
// account is a setting taken over https only.
TEST(CrashReports, IssueTrackerLinksCarryTheVersionAndTheInstallation)
{
    tavrel::foundation::QzUserDefaults defaults(testsupport::freshDir(QStringLiteral("tracker")) + QStringLiteral("/d.json"));
    defaults.setValue(QStringLiteral("AppUserID"), QStringLiteral("u123456789"));
    // A setting and the link expected from it. The null pointers mark rows in which no link may
    // come out.
    struct Row
    {
        const char *setting; // null: none
        IssueKind kind;
        const char *address; // without query; null: no link
        const char *labels;
        const char *bodyStart;
    };
    // The first two addresses differ in the trailing slash and must lead to the same link, without
    // a doubled or missing slash. The kind chooses the label and the opening sentence. A plain
    // http address gives no link at all, just like a missing one.
    const Row rows[] = {
        {"https://tracker.example/brannock/", IssueKind::bugReport, "https://tracker.example/brannock/tavrel-api/issues/new",
         "linux,bug_report", "Please describe how the error can be reproduced:"},
        {"https://tracker.example/brannock", IssueKind::featureRequest, "https://tracker.example/brannock/tavrel-api/issues/new",
         "linux,feature_request", "Please explain your idea to make the app better:"},
        {"http://tracker.example/brannock", IssueKind::bugReport, nullptr, nullptr, nullptr},
        {nullptr, IssueKind::bugReport, nullptr, nullptr, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.setting ? row.setting : "no setting");
        // The defaults are kept from row to row, so the row without a setting has to remove the
        // one before it.
        if (row.setting)
            defaults.setValue(QStringLiteral("IssueTrackerURL"), QString::fromLatin1(row.setting));
        else
            defaults.removeObject(QStringLiteral("IssueTrackerURL"));
        const std::optional<QUrl> url = issueTrackerURL(row.kind, defaults);
        // Ends the whole test on a mismatch, since the lines below would read an address that is
        // not there or compare with a null pointer.
        ASSERT_EQ(url.has_value(), row.address != nullptr);
        if (!url)
            continue;
        EXPECT_EQ(url->toString(QUrl::RemoveQuery), QString::fromLatin1(row.address));
        const QUrlQuery query(*url);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("labels"), QUrl::FullyDecoded), QString::fromLatin1(row.labels));
        const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
        EXPECT_TRUE(body.startsWith(QString::fromLatin1(row.bodyStart))) << body.toStdString();
        // The body closes with the release and the stored user id, leaving room above for the
        // user's own text.
        EXPECT_TRUE(body.endsWith(QStringLiteral("App Version Info:\n") + tavrel::app::releaseId() + QStringLiteral(" u123456789")))
            << body.toStdString();
    }
}

TEST(CrashReports, BreadcrumbsCarryNoLogTextAndNothingLeavesWithoutConsent)
{
    const QString dir = testsupport::freshDir(QStringLiteral("crash"));
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    CrashReporter reporter(dir + QStringLiteral("/reports"), defaults);
    // Breadcrumbs take lines of any importance the log hands them and wait in memory; writeReport
    // puts them into the file. The invoice text must already be gone by then.
    reporter.breadcrumbs()->log(0x1F, __FILE__, "save", 12, std::nullopt,
                                QStringLiteral("#lib 1.abc saved Invoice ACME GmbH 1.234,56 EUR"), {});
    const QString path = reporter.writeReport(QStringLiteral("test"));
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray report = file.readAll();
    EXPECT_TRUE(report.contains("#lib 1.abc"));
    EXPECT_FALSE(report.contains("ACME"));
    EXPECT_FALSE(report.contains("1.234,56"));

    // Not having been asked is a state of its own, but it sends as little as a refusal does. The
    // address is set next, so the two empty lists that follow can come from the missing consent
    // alone.
    EXPECT_EQ(reporter.consent(), CrashReporter::Consent::notAsked);
    defaults.setValue(QStringLiteral("CrashReportAddress"), QStringLiteral("https://reports.example.org/"));
    EXPECT_TRUE(reporter.reportsToSend().isEmpty());
    reporter.setConsent(false);
    EXPECT_TRUE(reporter.reportsToSend().isEmpty());
    reporter.setConsent(true);
    // The report written earlier is due as soon as consent and address are both there.
    EXPECT_EQ(reporter.reportsToSend(), QStringList{path});
    defaults.setValue(QStringLiteral("CrashReportAddress"), QStringLiteral("http://reports.example.org/"));
    // Consent still stands; the change to http alone holds the report back again, so the address
    // is examined at every call.
    EXPECT_TRUE(reporter.reportsToSend().isEmpty());
}

// The statement runs in a forked child, and the parent then looks into the same folder for the
// report the child left behind.
TEST(CrashReportsDeathTest, AnUncaughtExceptionIsReportedThenEndsTheProcess)
{
    const QString dir = testsupport::freshDir(QStringLiteral("crash-fatal"));
    GTEST_FLAG_SET(death_test_style, "fast");
    // The exception is thrown in a thread of its own: one that leaves a thread function goes to
    // std::terminate, where the installed reporter can act. Thrown directly, it would be caught by
    // GoogleTest. The empty pattern accepts whatever the child prints.
    EXPECT_DEATH(
        {
            tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
            CrashReporter reporter(dir + QStringLiteral("/reports"), defaults);
            reporter.install();
            std::thread([] { throw std::runtime_error("boom"); }).join();
        },
        "");
    // Exactly one report, so the failure is not recorded a second time while the process goes
    // down.
    EXPECT_EQ(QDir(dir + QStringLiteral("/reports")).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 1);
}

// The mail program is handed every attachment by its whole path and the
// support address only when it is a plain mail address: nothing from the
// settings can pass for one of xdg-email's options or a second recipient.
struct SupportMailRow
{
    const char *name;
    const char *address;
    // Whether the address is expected as the last argument; otherwise it is left out and the mail
    // opens without a recipient.
    bool addressed;
};

class SupportMail : public ::testing::TestWithParam<SupportMailRow> {};

// Compares the complete argument list, so an extra option or a changed order fails too. Each file
// gets an "--attach" of its own, and the empty third argument adds nothing to the list.
TEST_P(SupportMail, AttachesEachFileAndAddressesOnlyAPlainAddress)
{
    const SupportMailRow &row = GetParam();
    // The second file name starts with a dash. Handed over by its whole path it begins with a
    // slash and cannot be read as an option.
    const SupportPackage package{QStringLiteral("/tmp/support"),
                                 {QStringLiteral("/tmp/support/settings.json"), QStringLiteral("/tmp/support/logs/-odd name.log")}};
    const QStringList arguments = supportMailArguments(package, QStringLiteral("Subject"), QString(), QString::fromUtf8(row.address));
    QStringList expected{QStringLiteral("--utf8"),   QStringLiteral("--subject"), QStringLiteral("Subject"),
                         QStringLiteral("--attach"), package.files[0],            QStringLiteral("--attach"),
                         package.files[1]};
    if (row.addressed)
        expected << QString::fromUtf8(row.address);
    EXPECT_EQ(arguments, expected);
}

// The refused rows each break one condition: an option in place of an address, a leading dash in
// an otherwise valid one, a comma that would add a second recipient, and a space. An empty setting
// also leaves the recipient out.
INSTANTIATE_TEST_SUITE_P(Addresses, SupportMail,
                         ::testing::Values(SupportMailRow{"plain", "support@tavrel.example", true},
                                           SupportMailRow{"none", "", false},
                                           SupportMailRow{"anOption", "--attach=/etc/passwd", false},
                                           SupportMailRow{"leadingDash", "-x@tavrel.example", false},
                                           SupportMailRow{"twoRecipients", "a@tavrel.example,b@evil.example", false},
                                           SupportMailRow{"withSpace", "a b@tavrel.example", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two filters work together: a setting must be in the list of the application's own names to be
// written, and the values that identify the installation or a folder are kept out even then.
TEST(SupportForm, AttachesOnlyTheApplicationsOwnSettingsRedacted)
{
    const QString dir = testsupport::freshDir(QStringLiteral("support"));
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    defaults.setValue(QStringLiteral("Debug"), true);
    defaults.setValue(QStringLiteral("ReminderPeriod"), 2);
    defaults.setValue(QStringLiteral("cid"), QStringLiteral("INSTALLATION"));
    defaults.setValue(QStringLiteral("KVPrefLastOpenDocumentURL"), QStringLiteral("file:///home/ann/Books"));
    defaults.setValue(QStringLiteral("OtherProgramSecret"), QStringLiteral("hunter2"));
    // "OtherProgramSecret" is missing from the list on purpose, so neither its name nor its value
    // may appear. "cid" and the last opened folder are listed, so their absence from the file
    // shows the redaction and not the list.
    const SupportPackage package = collectSupportPackage(
        dir + QStringLiteral("/out"), defaults,
        {QStringLiteral("Debug"), QStringLiteral("ReminderPeriod"), QStringLiteral("cid"), QStringLiteral("KVPrefLastOpenDocumentURL")});
    ASSERT_EQ(package.files.size(), 1);
    QFile file(package.files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Harmless values keep their JSON type, a boolean and a number here, and are not turned into
    // text.
    EXPECT_TRUE(text.contains("\"Debug\": true"));
    EXPECT_TRUE(text.contains("\"ReminderPeriod\": 2"));
    EXPECT_FALSE(text.contains("INSTALLATION"));
    EXPECT_FALSE(text.contains("/home/ann"));
    EXPECT_FALSE(text.contains("OtherProgramSecret"));
    EXPECT_FALSE(text.contains("hunter2"));
}

// The entries of a zip archive, as the unzip a support reader runs lists them.
QStringList zipEntries(const QString &archive)
{
    QProcess unzip;
    // With "-Z1" unzip prints the bare entry names, one to a line.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    // A program that cannot be started, takes longer than 30 seconds or fails gives an empty list,
    // which the caller's check for info.json turns into a failure.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    QStringList entries = QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

// Every file below folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are listed as well, so a leftover dot file in the package would be noticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The directory iterator promises no order; sorting makes the list comparable with a fixed
    // one.
    files.sort();
    return files;
}

// Collects a full package from an open, password-protected library and compares the folder on
// disk, the returned list and the archive's entries. At the end every collected file is searched
// for the password.
TEST(SupportForm, AttachesLogsTheSealedLibrarysLogAndTheChosenDocumentsWithoutThePassword)
{
    const QString dir = testsupport::freshDir(QStringLiteral("support-attachments"));
    const QString password = QStringLiteral("correct horse battery");
    librarytest::LibrarySpec sealed;
    sealed.password = password;
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("support-sealed"), sealed);
    librarytest::Device device(QStringLiteral("support"));
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root, {password});
    ASSERT_TRUE(opened.library && opened.library->isReady());
    const int before = librarytest::transactionFileCount(root);
    librarytest::addDocument(*opened.library, QStringLiteral("Invoice 4711"));
    // Makes sure the new document reached a transaction file; otherwise the archive could be
    // compared with a library that recorded nothing.
    ASSERT_GT(librarytest::transactionFileCount(root), before);

    QDir().mkpath(dir + QStringLiteral("/logs"));
    // The current log and a rotated one. supportLogFiles is given the path of the first and has to
    // find the second beside it.
    for (const char *name : {"Tavrel.log", "Tavrel.1.log"}) {
        QFile log(dir + QStringLiteral("/logs/") + QString::fromLatin1(name));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("a line\n");
    }
    QFile document(dir + QStringLiteral("/Invoice 4711.pdf"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("%PDF-1.4\n");
    // Closing writes out the buffer, so the file copied into the package has its content.
    document.close();

    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    const QString out = dir + QStringLiteral("/out");
    QDir().mkpath(out);
    // A leftover from an earlier package in the same folder. It has to be gone afterwards, or a
    // document chosen last time would be sent along unnoticed.
    QFile stale(out + QStringLiteral("/earlier.pdf"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SupportSources sources;
    sources.logFiles = supportLogFiles(dir + QStringLiteral("/logs/Tavrel.log"));
    sources.libraryFolder = root;
    // The second document does not exist. It is passed over, and the rest of the package is still
    // collected.
    sources.documentFiles = {document.fileName(), dir + QStringLiteral("/gone.pdf")};
    const SupportPackage package = collectSupportPackage(out, defaults, {}, sources);

    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("documents/Invoice 4711.pdf"), QStringLiteral("library.zip"),
                                            QStringLiteral("logs/Tavrel.1.log"), QStringLiteral("logs/Tavrel.log"),
                                            QStringLiteral("settings.json")}));
    // The returned list has to name as many files as lie in the folder, since the mail attaches
    // what the list names.
    EXPECT_EQ(package.files.size(), 5);

    const QStringList entries = zipEntries(out + QStringLiteral("/library.zip"));
    const QString library = QFileInfo(root).fileName();
    EXPECT_TRUE(entries.contains(library + QStringLiteral("/info.json"))) << entries.join(QLatin1Char(' ')).toStdString();
    QStringList transactions;
    for (const QString &entry : entries)
        if (entry.startsWith(library + QStringLiteral("/transactions/")))
            transactions << entry;
    // Compared with the library folder itself, so no transaction file may be left out.
    EXPECT_EQ(transactions.size(), librarytest::transactionFileCount(root));
    // The one entry beyond the transactions is info.json.
    EXPECT_EQ(entries.size(), transactions.size() + 1) << "nothing but the transaction files and the info file";

    for (const QString &file : filesBelow(out)) {
        QFile attached(out + QLatin1Char('/') + file);
        ASSERT_TRUE(attached.open(QIODevice::ReadOnly));
        const QByteArray bytes = attached.readAll();
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << file.toStdString();
    }
}

// A library folder that does not exist is no error: the settings are still collected, and no empty
// archive is left in the package.
TEST(SupportForm, AttachesNoLibraryLogWithoutALibrary)
{
    const QString dir = testsupport::freshDir(QStringLiteral("support-nolibrary"));
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    SupportSources sources;
    sources.libraryFolder = dir + QStringLiteral("/missing");
    const SupportPackage package = collectSupportPackage(dir + QStringLiteral("/out"), defaults, {}, sources);
    EXPECT_EQ(package.files.size(), 1);
    EXPECT_EQ(filesBelow(dir + QStringLiteral("/out")), QStringList{QStringLiteral("settings.json")});
}

class TerminationSignalTest : public ::testing::TestWithParam<int> {};

// Each signal is raised in the test process itself, so a handler that is not in place ends the
// whole test program.
TEST_P(TerminationSignalTest, ReachesTheMainThreadInsteadOfEndingTheProcess)
{
    TerminationSignals handlers;
    ASSERT_TRUE(handlers.install());
    // Connected before the signal is raised, so the notification cannot be missed.
    QSignalSpy received(&handlers, &TerminationSignals::received);
    ASSERT_EQ(::raise(GetParam()), 0);
    // wait counts what arrives while it runs the event loop. It therefore also shows that the
    // notification comes through the loop, where ordinary code may run, and not from inside the
    // signal handler.
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.first().first().toInt(), GetParam());
}

// sigabbrev_np gives the name without its prefix, such as "TERM", which is valid as part of a test
// name.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// The child runs no event loop, so the first signal is taken but never acted on, as in a
// termination that hangs. The second has to end the process by the signal itself. Were it
// swallowed too, the child would reach exit(0), and a normal exit does not satisfy KilledBySignal.
TEST(TerminationSignalsDeathTest, ASecondSignalEndsATerminationThatHangs)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            TerminationSignals handlers;
            handlers.install();
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
