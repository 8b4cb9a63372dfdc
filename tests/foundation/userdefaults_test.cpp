/*
 * Covers the settings store, which keeps its values in a JSON file and can lay registered fallback
 * values under them. A read looks at the stored value first and then at the fallback; a write goes
 * to the file unless the value is already stored there. Most tests write through one instance and
 * read through a second one on the same path, which proves that the value came from the file and
 * not from memory.
 */
#include "foundation/userdefaults.h"

#include "foundation/log.h"
#include "common/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using namespace tavrel::foundation;

namespace {
QString freshFile()
{
    // The sub folder is not made here, so the first write has to create it.
    return testsupport::freshDir("defaults") + "/sub/userdefaults.json";
}
} // namespace

TEST(UserDefaults, PersistentValuesSurviveANewInstanceWithTheirTypes)
{
    const QString path = freshFile();
    const QDateTime when = QDateTime::fromString("2026-03-04T05:06:07.089Z", Qt::ISODateWithMs);
    {
        // The scope ends this instance before the next one opens the same path.
        QzUserDefaults d(path);
        d.setValue("flag", true);
        d.setValue("count", 42);
        d.setValue("ratio", 0.25);
        d.setValue("name", QStringLiteral("Grüße"));
        // The length is given because the first byte is zero; without it the literal would end
        // there and the array would be empty.
        d.setValue("blob", QByteArray("\x00\x01\xff", 3));
        d.setValue("site", QUrl("https://example.org/help#sync"));
        d.setValue("when", when);
        d.setValue("list", QStringList{"a", "b"});
        // A list of one must come back as a list and not collapse into a plain string.
        d.setValue("one", QStringList{"only"});
        d.setValue("dict", QVariantMap{{"k", 1}, {"nested", QVariantMap{{"x", "y"}}}});
        // Shaped like the tag of an encoded value, but with a text that does not decode.
        d.setValue("tagLike", QVariantMap{{"$data", "not base64"}});
    }
    QzUserDefaults d(path);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("count"), 42);
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(d.stringForKey("name"), QStringLiteral("Grüße"));
    EXPECT_EQ(d.dataForKey("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.urlForKey("site"), QUrl("https://example.org/help#sync"));
    EXPECT_EQ(d.dateForKey("when"), when);
    EXPECT_EQ(d.stringArrayForKey("list"), QStringList({"a", "b"}));
    EXPECT_EQ(d.stringArrayForKey("one"), QStringList({"only"}));
    const auto dict = d.dictionaryForKey("dict");
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->value("k").toLongLong(), 1);
    EXPECT_EQ(dict->value("nested").toMap().value("x").toString(), "y");
    // A dictionary that looks like an encoded value reads back as a dictionary.
    EXPECT_EQ(d.dictionaryForKey("tagLike"), QVariantMap({{"$data", "not base64"}}));
}

TEST(UserDefaults, RegistrationDomainIsTheFallbackAndIsNeverStored)
{
    const QString path = freshFile();
    {
        QzUserDefaults d(path);
        d.registerDefaults({{"interval", 8}, {"theme", "light"}});
        EXPECT_EQ(d.integerForKey("interval"), 8);
        d.setValue("theme", "dark");
        EXPECT_EQ(d.stringForKey("theme"), "dark");
        // The fallback answers reads without counting as stored.
        EXPECT_FALSE(d.hasPersistentValue("interval"));
        d.removeObject("theme");
        EXPECT_EQ(d.stringForKey("theme"), "light"); // the factory value shows again
        // Stored once more so that the next instance has a theme to find; the interval was never
        // set and must be missing there.
        d.setValue("theme", "dark");
    }
    QzUserDefaults d(path);
    EXPECT_EQ(d.integerForKey("interval"), 0); // not registered in this instance
    EXPECT_EQ(d.stringForKey("theme"), "dark");
}

TEST(UserDefaults, TypedReadsConvertLikePreferencesDo)
{
    QzUserDefaults d(freshFile());
    struct Row
    {
        QVariant value;
        bool asBool;
        qint64 asInt;
        double asDouble;
        std::optional<QString> asString;
    };
    // An invalid QVariant reads like a missing key. Words such as YES are true but have no number,
    // " 2.5 " is trimmed for numbers and truncated to 2 as an integer while the string keeps its
    // spaces, and a byte array is not converted even when it holds digits.
    const std::vector<Row> rows = {
        {QVariant(), false, 0, 0.0, std::nullopt},
        {QStringLiteral("YES"), true, 0, 0.0, "YES"},
        {QStringLiteral("true"), true, 0, 0.0, "true"},
        {QStringLiteral("no"), false, 0, 0.0, "no"},
        {QStringLiteral("12"), true, 12, 12.0, "12"},
        {QStringLiteral(" 2.5 "), true, 2, 2.5, " 2.5 "},
        {QStringLiteral("0"), false, 0, 0.0, "0"},
        {7, true, 7, 7.0, "7"},
        {false, false, 0, 0.0, "false"},
        {QByteArray("12"), false, 0, 0.0, std::nullopt},
    };
    for (const Row &r : rows) {
        d.setValue("k", r.value);
        SCOPED_TRACE(r.value.toString().toStdString());
        EXPECT_EQ(d.boolForKey("k"), r.asBool);
        EXPECT_EQ(d.integerForKey("k"), r.asInt);
        EXPECT_DOUBLE_EQ(d.doubleForKey("k"), r.asDouble);
        EXPECT_EQ(d.stringForKey("k"), r.asString);
    }
    d.setValue("mixed", QVariantList{"a", 1});
    // One element that is not a string makes the whole list unavailable instead of being converted
    // or dropped.
    EXPECT_FALSE(d.stringArrayForKey("mixed"));
    d.setValue("path", "/tmp/x y");
    // An absolute path becomes a file URL with the space kept, while a plain word gives no URL at
    // all.
    EXPECT_EQ(d.urlForKey("path"), QUrl::fromLocalFile("/tmp/x y"));
    d.setValue("word", "hello");
    EXPECT_FALSE(d.urlForKey("word"));
    EXPECT_FALSE(d.dateForKey("word"));
}

TEST(UserDefaults, ObserversHearEffectiveChangesOnlyUntilTheirContextGoes)
{
    QzUserDefaults d(freshFile());
    QVariantList heard;
    auto context = std::make_unique<QObject>();
    // The context object bounds the subscription: once it is destroyed, the callback and the
    // captured list are no longer used.
    d.observe("Debug", context.get(), [&](const QVariant &v) { heard << v; });
    d.setValue("Debug", true);
    d.setValue("Debug", true);        // same value: no news
    d.setValue("Other", 1);           // another key
    d.registerDefaults({{"Debug", false}}); // hidden under the stored value
    d.removeObject("Debug");          // now the factory value shows
    context.reset();
    d.setValue("Debug", true);
    // Five changes before the reset give two notices: true when it is first set, and false when
    // the removal uncovers the registered value.
    EXPECT_EQ(heard, QVariantList({true, false}));
}

TEST(UserDefaults, UnreadableFileIsKeptAsideInsteadOfOverwritten)
{
    const QString dir = testsupport::freshDir("defaults");
    const QString path = dir + "/userdefaults.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    // Closed first so that the broken text is on disk when the store loads it.
    f.close();
    QzUserDefaults d(path);
    EXPECT_FALSE(d.contains("anything"));
    // This write creates a new file, and the old bytes must by then be under the other name.
    d.setValue("fresh", 1);
    QFile aside(path + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{ not json");
    EXPECT_EQ(QzUserDefaults(path).integerForKey("fresh"), 1);
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    const QString path = freshFile();
    QzUserDefaults d(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 25; ++i)
                d.setValue(QStringLiteral("t%1_%2").arg(t).arg(i), i);
        });
    // All 100 writes must be finished before a fresh instance reads the file.
    for (auto &t : threads)
        t.join();
    QzUserDefaults reread(path);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(reread.integerForKey(QStringLiteral("t%1_%2").arg(t).arg(i)), i);
}

TEST(UserDefaults, DebugFlagIsReadOnceFromTheStandardDefaults)
{
    EXPECT_TRUE(QzUserDefaults::standardFilePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    const bool first = qzIsDebug();
    QzUserDefaults::standard().setValue("Debug", !first);
    // The first call settles the answer for the whole process, so storing the opposite value
    // afterwards has no effect on it.
    EXPECT_EQ(qzIsDebug(), first);
    // The standard defaults are shared by the process, so the key is taken out again.
    QzUserDefaults::standard().removeObject("Debug");
}

namespace {
// Gives an empty array when the file cannot be opened, which the callers' checks on the content
// then catch.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Each write is a synced replacement of the file; the values a start sets
// again as they stand leave the file as it is (a mark put in the file after
// the last write survives them).
TEST(UserDefaults, SettingTheStoredValueAgainLeavesTheFileAlone)
{
    const QString path = freshFile();
    QzUserDefaults d(path);
    d.setValue("last", QStringLiteral("file:///home/a/Books.tavrelhub"));
    d.setValue("recent", QStringList{"a", "b"});
    QByteArray marked = fileBytes(path);
    ASSERT_TRUE(marked.startsWith('{'));
    // Placed right after the opening brace so that the file stays valid JSON; the later instance
    // has to parse it.
    marked.insert(1, "\n    \"mark\": 1,");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(marked);
    }
    d.setValue("last", QStringLiteral("file:///home/a/Books.tavrelhub"));
    d.setValue("recent", QStringList{"a", "b"});
    // Removing a key that is not there must not cause a write either.
    d.removeObject("absent");
    // As a later start finds them: read back from the file.
    QzUserDefaults later(path);
    later.setValue("last", QStringLiteral("file:///home/a/Books.tavrelhub"));
    later.setValue("recent", QStringList{"a", "b"});
    EXPECT_EQ(fileBytes(path), marked);
    d.setValue("last", QStringLiteral("file:///home/a/Other.tavrelhub"));
    // A real change replaces the file from the values in memory, where d never had the mark, so
    // the mark disappears.
    EXPECT_FALSE(fileBytes(path).contains("mark"));
    EXPECT_EQ(QzUserDefaults(path).stringForKey("last"), QStringLiteral("file:///home/a/Other.tavrelhub"));
}

// A write that failed left the file without the value: setting it again,
// unchanged, stores it.
TEST(UserDefaults, AValueAFailedWriteLostIsWrittenWhenSetAgain)
{
    const QString dir = testsupport::freshDir("defaults");
    const QString path = dir + "/sub/userdefaults.json";
    // A plain file takes the name of the folder the store needs, so the folder cannot be made and
    // the write fails.
    QFile blocker(dir + "/sub");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QzUserDefaults d(path);
    d.setValue("last", QStringLiteral("kept"));
    ASSERT_FALSE(QFile::exists(path));
    ASSERT_TRUE(QFile::remove(dir + "/sub"));
    // The value is the same as the one in memory. Comparing with memory alone would skip this
    // write and lose the value at the next start.
    d.setValue("last", QStringLiteral("kept"));
    EXPECT_EQ(QzUserDefaults(path).stringForKey("last"), QStringLiteral("kept"));
}
