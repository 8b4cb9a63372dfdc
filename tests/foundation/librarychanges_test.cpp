// The saved set as the windows read it: which records, of which kind, which
// keys; a record is named once whatever number of its keys changed.

#include "foundation/librarychanges.h"

#include <QVariant>

#include <gtest/gtest.h>

using tavrel::foundation::LibraryChanges;
using tavrel::foundation::RecordKeys;
using Kind = LibraryChanges::Kind;

namespace {

// Keeps the records in the order given, on which the expected lists below depend.
LibraryChanges setOf(std::vector<LibraryChanges::Record> records)
{
    LibraryChanges changes;
    changes.records = std::move(records);
    return changes;
}

} // namespace

TEST(LibraryChanges, ReadsRecordsByEntityAndKey)
{
    // A key counts only together with its entity: "star" changed on a ContactSchema record doesn't
    // match "DocumentSchema.star".
    const RecordKeys drawn{"DocumentSchema.star", "DocumentSchema.amount", "ContactSchema.title"};
    struct Row
    {
        const char *name;
        LibraryChanges changes;
        // Whether at least one drawn key changed; the underscore only keeps the name apart from
        // the set above.
        bool changes_;
        // The records with a changed drawn key, in the order in which such a change first appears.
        QStringList changing;
        // The records named in the set, whichever keys changed, in order of first appearance.
        QStringList uids;
    };
    // The two lists can differ in order. In the row saved twice, d1 comes first with "title",
    // which isn't drawn for documents, and again last with "star"; c1 changes a drawn key in
    // between. So uids gives d1, c1 but uidsChanging gives c1, d1.
    const std::vector<Row> rows{
        {"nothing", {}, false, {}, {}},
        {"two drawn keys of one record name it once",
         setOf({{"d1", "DocumentSchema", Kind::updated, {"star", "amount", "notes"}}}), true, {"d1"}, {"d1"}},
        {"a key of another entity is not the same key",
         setOf({{"c1", "ContactSchema", Kind::updated, {"star"}}, {"d1", "DocumentSchema", Kind::updated, {"title"}}}),
         false, {}, {"c1", "d1"}},
        {"a record saved twice in one set is named once",
         setOf({{"d1", "DocumentSchema", Kind::inserted, {"title"}}, {"c1", "ContactSchema", Kind::updated, {"title"}},
                {"d1", "DocumentSchema", Kind::updated, {"star"}}}),
         true, {"c1", "d1"}, {"d1", "c1"}},
        {"a removed record changes no key", setOf({{"d1", "DocumentSchema", Kind::deleted, {}}}), false, {}, {"d1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.changes.changes(drawn), row.changes_);
        EXPECT_EQ(row.changes.uidsChanging(drawn), row.changing);
        EXPECT_EQ(row.changes.uids(), row.uids);
    }
}

TEST(LibraryChanges, TellsKindsApartByEntity)
{
    const LibraryChanges changes = setOf({{"t1", "TagSchema", Kind::deleted, {}}, {"d1", "DocumentSchema", Kind::updated, {"star"}}});
    EXPECT_TRUE(changes.has(Kind::deleted));
    // The entity narrows the question: the only deleted record is a tag, so asking for deleted
    // documents must give false.
    EXPECT_TRUE(changes.has(Kind::deleted, "TagSchema"));
    EXPECT_FALSE(changes.has(Kind::deleted, "DocumentSchema"));
    EXPECT_FALSE(changes.has(Kind::inserted));
    // It travels through the centre as a value.
    const QVariant carried = QVariant::fromValue(changes);
    ASSERT_TRUE(carried.canConvert<LibraryChanges>());
    EXPECT_EQ(carried.value<LibraryChanges>(), changes);
    // A bare list of uids must not convert, so a receiver can tell it from a real set of changes.
    EXPECT_FALSE(QVariant(QStringList{"d1"}).canConvert<LibraryChanges>());
}
