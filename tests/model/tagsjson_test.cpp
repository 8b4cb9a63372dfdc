/*
 * Checks the text form of a record's tags, a JSON object from tag UID to boolean. Reading yields
 * the UIDs set to true, setting edits an existing text, and writing must produce one exact string.
 * The cases need no store, since each works on strings alone.
 */
#include "model/json/tagsjson.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

using testsupport::LogCapture;

using namespace tavrel::model;

TEST(TagsJSONText, ReadsTrueEntriesOnly)
{
    const struct { const char *text; QStringList uids; } rows[] = {
        {"{\"a\":true,\"b\":false}", {"a"}},
        {"{a:true, 'c':true,}", {"a", "c"}}, // lenient reading
        {"{}", {}},
        {"[\"a\"]", {}},
        {"true", {}},
        {"not json", {}},
        {"{\"a\":true,\"b\":1}", {}}, // one non-boolean spoils the object
    };
    for (const auto &row : rows) {
        // A new capture per row ties the silence check to this text: even unreadable input must
        // log nothing.
        LogCapture log;
        EXPECT_EQ(qzTagUIDsFromJSONText(QString::fromLatin1(row.text)), row.uids) << row.text;
        EXPECT_TRUE(log.messages().isEmpty()) << row.text;
    }
    EXPECT_TRUE(qzTagUIDsFromJSONText(std::nullopt).isEmpty());
}

TEST(TagsJSONText, SettingKeepsOtherEntries)
{
    const QString start = QStringLiteral("{\"a\":true,\"b\":false}");
    EXPECT_EQ(qzTagsJSONTextSetting(start, {"c"}, true), QStringLiteral("{\"a\":true,\"b\":false,\"c\":true}"));
    // Setting false removes the key instead of storing false, yet an untouched false entry such as
    // b survives.
    EXPECT_EQ(qzTagsJSONTextSetting(start, {"a"}, false), QStringLiteral("{\"b\":false}"));
    EXPECT_EQ(qzTagsJSONTextSetting(start, {"zz"}, false), QStringLiteral("{\"a\":true,\"b\":false}"));
    EXPECT_EQ(qzTagsJSONTextSetting(std::nullopt, {"x"}, true), QStringLiteral("{\"x\":true}"));
    EXPECT_EQ(qzTagsJSONTextSetting(QStringLiteral("[1]"), {"x"}, true), QStringLiteral("{\"x\":true}"));
}

TEST(TagsJSONText, WritesTheSearchableCompactForm)
{
    EXPECT_EQ(qzTagsJSONText({}), QStringLiteral("{}"));
    EXPECT_EQ(qzTagsJSONText({"b", "a"}), QStringLiteral("{\"a\":true,\"b\":true}"));
    // Duplicates keep their first position; unlike the writer above, nothing is sorted.
    EXPECT_EQ(qzUniqued({"b", "a", "b", "c", "a"}), (QStringList{"b", "a", "c"}));
}
