/*
 * Checks the translations between what the model stores and what change lines carry: names of
 * kinds and fields, flags kept as JSON text, patches between two objects, and dates as day
 * numbers. These are plain function calls that need no set-up. The last test follows a set of
 * noted record changes through one announcement to the view commands derived from it.
 */
#include "sync/changecollector.h"
#include "sync/syncschema.h"
#include "sync/syncvalues.h"

#include "support/viewcommands.h"
#include "synctestutil.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrel::sync;

TEST(NameMaps, KindsAndFieldsBothWays)
{
    EXPECT_EQ(kindMap().toInternal("doc"), "DocumentSchema");
    EXPECT_EQ(kindMap().toExternal("DocumentSchema"), "doc");
    // A name the map does not know passes through unchanged in place of an error.
    EXPECT_EQ(kindMap().toInternal("foo"), "foo");
    // Two outside names lead to the same field, but writing gives only "iban" back. That is why
    // reading and writing have a map each.
    EXPECT_EQ(fieldReadMap().toInternal("ibanString"), "iban");
    EXPECT_EQ(fieldReadMap().toInternal("iban"), "iban");
    EXPECT_EQ(fieldWriteMap().toExternal("iban"), "iban");
    EXPECT_EQ(fieldWriteMap().toExternal("archived"), "hide");
    EXPECT_EQ(fieldReadMap().toInternal("_deleted"), "deleted_");
    EXPECT_EQ(fieldWriteMap().toExternal("notes"), "notes");
}

TEST(JsonFlags, ReadSetAndWrite)
{
    // Only keys whose value is true are returned: "b" is false and drops out. The number 1 further
    // down does not count as true either.
    EXPECT_EQ(jsonObjectFromText(QStringLiteral("{\"a\":true,\"b\":false}")), QStringList{"a"});
    EXPECT_TRUE(jsonObjectFromText(std::nullopt).isEmpty());
    EXPECT_TRUE(jsonFlagsFromText(QStringLiteral("{\"a\":1}")).isEmpty());
    // Missing text is treated as an empty object. Clearing a flag leaves its key out instead of
    // writing false, so the result below is {} and not {"x":false}.
    EXPECT_EQ(jsonTextFromValue(std::nullopt, {"x"}, true), "{\"x\":true}");
    EXPECT_EQ(jsonTextFromValue(std::nullopt, {"x"}, false), "{}");
}

TEST(DictionaryChanges, MergePatchCases)
{
    const auto obj = [](const char *text) { return parseJsonObject(QByteArray(text)); };
    struct Row
    {
        const char *name;
        std::optional<QJsonObject> from, to, expected;
    };
    // In the patch a null stands for a removed key. From a, b to a, c the unchanged a is left out,
    // b becomes null and c brings its value. No value at all means there is nothing to report,
    // which differs from the empty object in the third row. A key whose new value is null looks
    // the same as a removed one.
    const Row rows[] = {
        {"removed and added keys", obj(R"({"a":1,"b":2})"), obj(R"({"a":1,"c":3})"), obj(R"({"b":null,"c":3})")},
        {"equal gives nothing", obj(R"({"a":1})"), obj(R"({"a":1})"), std::nullopt},
        {"no old gives the new, even empty", std::nullopt, obj("{}"), obj("{}")},
        {"no new gives nothing", obj(R"({"a":1})"), std::nullopt, std::nullopt},
        {"nested part only", obj(R"({"m":{"x":1,"y":2}})"), obj(R"({"m":{"x":1,"y":3}})"), obj(R"({"m":{"y":3}})")},
        {"new empty nested object not reported", obj("{}"), obj(R"({"m":{}})"), std::nullopt},
        {"new null key is reported", obj("{}"), obj(R"({"n":null})"), obj(R"({"n":null})")},
        {"arrays compared whole", obj(R"({"l":[1,2]})"), obj(R"({"l":[2,1]})"), obj(R"({"l":[2,1]})")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(dictionaryChanges(row.from, row.to), row.expected) << row.name;
    // Text that is not a JSON object counts as missing. As the old side it makes the whole new
    // object the change; as the new side, also when it is an array, it gives nothing.
    EXPECT_EQ(jsonTextChanges(QStringLiteral("not json"), QStringLiteral("{\"a\":1}")), obj(R"({"a":1})"));
    EXPECT_EQ(jsonTextChanges(QStringLiteral("{\"a\":1}"), QStringLiteral("not json")), std::nullopt);
    EXPECT_EQ(jsonTextChanges(std::nullopt, QStringLiteral("[1]")), std::nullopt);
}

TEST(DayNumbers, CalendarDayIndependentOfTimeZone)
{
    // Day 0 is 1 January 1970 and earlier days are negative. 1 January 2024 is 54 * 365 + 13 leap
    // days = 19723; 31 days of January and 29 of February lead to 19783 for 1 March.
    EXPECT_EQ(daysFromDate(QDate(1970, 1, 1)), 0);
    EXPECT_EQ(daysFromDate(QDate(1969, 12, 31)), -1);
    EXPECT_EQ(daysFromDate(QDate(2024, 3, 1)), 19783);
    EXPECT_EQ(dateFromDays(19783), QDate(2024, 3, 1));

    // Two installations, each storing "1 March 2024" as an instant of its own
    // zone, at midnight and late in the evening: both write the same number.
    const QDate day(2024, 3, 1);
    // The zones reach from 14 hours ahead of UTC to 11 behind. Midnight in Kiritimati is still 29
    // February in UTC, and 23:59 in Pago Pago is already 2 March, so a count taken from the UTC
    // date would give 19782 or 19784.
    for (const char *zone : {"Pacific/Kiritimati", "Europe/Berlin", "America/Los_Angeles", "Pacific/Pago_Pago"}) {
        const QTimeZone tz(zone);
        ASSERT_TRUE(tz.isValid()) << zone;
        for (const QTime time : {QTime(0, 0), QTime(12, 0), QTime(23, 59)})
            EXPECT_EQ(daysFromDateTime(QDateTime(day, time, tz)), 19783) << zone << " " << time.toString().toStdString();
    }
}

// A saved set is announced once, with every changed record and key; the
// windows' rules read from it what each draws again, in the order the
// engine once posted those as view commands.
TEST(ChangeNotifications, KeyPathsChooseTheNotificationsInOrder)
{
    using Kind = tavrel::foundation::LibraryChanges::Kind;
    ChangeCollectionContext context;
    // The new values are empty variants; the kind of the record and the key that changed are
    // enough to get the commands expected below.
    context.noteRecord(RecordChange{"DocumentSchema", "d1", {{"paymentDate", QVariant()}}, nullptr}, Kind::updated, "d1");
    context.noteRecord(RecordChange{"ContactSchema", "c1", {{"title", QVariant()}}, nullptr}, Kind::updated, "c1");
    QStringList posted;
    int announced = 0;
    context.announce([&](const tavrel::foundation::LibraryChanges &changes) {
        ++announced;
        for (const auto &[name, object] : testsupport::viewCommandsOf(changes)) {
            // Brings each command into one text: a list of ids is joined with commas, and a
            // command without an object stays a bare name.
            const QString text = object.typeId() == QMetaType::QStringList ? object.toStringList().join(",") : object.toString();
            posted << name + (object.isValid() ? "(" + text + ")" : QString());
        }
    });
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(posted.contains("qz_shouldUpdateTree"));
    EXPECT_TRUE(posted.contains("qz_shouldUpdateBadge"));
    EXPECT_TRUE(posted.contains("qz_shouldUpdateTableCell(d1)"));
    // Compares the whole list, so an extra, missing or misplaced command fails. The document leads
    // to a table cell, the contact to a tree cell.
    EXPECT_EQ(posted, (QStringList{"qz_didUpdateRecords(d1,c1)", "qz_shouldUpdateTree", "qz_shouldUpdateBadge",
                                   "qz_shouldUpdateTreeCell(c1)", "qz_shouldUpdateTableCell(d1)"}));

    // A set that changed nothing is not announced.
    ChangeCollectionContext empty;
    empty.announce([&](const tavrel::foundation::LibraryChanges &) { ++announced; });
    // The count is still the 1 from the first context.
    EXPECT_EQ(announced, 1);
}
