// The tree factory and its group builders on a real library: which nodes the
// tree has, and that every node lists and counts what plain SQL finds in the
// store file.

#include "sidebarlibrary.h"

#include "sidebar/journalgroups.h"
#include "sidebar/kvtreefactory.h"
#include "sidebar/kvtreeobject.h"

#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tavrel::sidebar;
using sidebartest::DocumentSpec;
using tavrel::model::EntityKind;

namespace {

// The top level alone, in tree order, so that comparing the result also checks the order of the
// sections.
QStringList rootUids(const TreeNodeList &roots)
{
    QStringList uids;
    for (const TreeNodePtr &n : roots)
        uids.append(n->uid());
    return uids;
}

// Reaches nodes at any depth, such as c1 below contacts. Some callers use the result without a
// check, so there the uid must be in the tree.
TreeNodePtr find(const TreeNodeList &roots, const QString &uid) { return nodeByUid(roots, uid); }

// Each root followed by its descendants. Used to show in a failure message what the tree held when
// a uid was not found.
QStringList allUids(const TreeNodeList &roots)
{
    QStringList uids;
    for (const TreeNodePtr &n : roots) {
        uids.append(n->uid());
        n->enumerateChildrenRecursive([&](KVTreeObject &child, bool &) { uids.append(child.uid()); });
    }
    return uids;
}

class SidebarFactory : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        FreshLibraryTest::SetUp();
        factory = std::make_unique<KVTreeFactory>(opened.library, device->defaults.get());
    }
    // Kept in the device's defaults and not in the library's settings record. Set it before
    // generateContent(): the tree built with it on differs from the one built with it off, so a
    // tree that exists already does not follow the switch.
    void showUnconfirmed(bool on) { device->defaults->setValue(QStringLiteral("ShowUnconfirmed"), on); }
    void showRecordSections()
    {
        sidebartest::changeSettings(library(), [](tavrel::model::SettingsSchema &s) {
            s.setSShowContact(true);
            s.setSShowCategory(true);
            s.setSShowTag(true);
        });
    }

    std::unique_ptr<KVTreeFactory> factory;
};

} // namespace

// ---------------------------------------------------------------- groups

struct GroupCase
{
    const char *name;
    std::function<void(tavrel::model::SettingsSchema &)> settings;
    // The complete list of root uids in order; a section too many fails as well as one missing.
    QStringList roots;
};

class SidebarGroups : public SidebarFactory, public ::testing::WithParamInterface<GroupCase>
{
};

TEST_P(SidebarGroups, FollowTheLibrarysSwitches)
{
    sidebartest::changeSettings(library(), GetParam().settings);
    // Only the roots are compared, so the cases need no records: a section appears because of its
    // switch, even while it has no contact, category or tag to show.
    EXPECT_EQ(rootUids(factory->generateContent()), GetParam().roots);
}

namespace {
// Present in each expected list below, whatever the switches say; the record sections are added
// after them.
const QStringList fixedRoots{"all", "filter/inbox", "filter/starred", "filter/empty", "filter/recent",
                             "trash", "settings", "journal"};
// Takes the list by value, so fixedRoots itself stays as it is. Index 2 puts the new node between
// filter/inbox and filter/starred.
QStringList withNotPaid(QStringList uids)
{
    uids.insert(2, QStringLiteral("filter/notpaid"));
    return uids;
}
} // namespace

// An unset switch does not mean the same for all sections: with nothing set, contacts, categories
// and tags are shown, while filter/notpaid is left out until the payment switch is on.
INSTANTIATE_TEST_SUITE_P(
    Switches, SidebarGroups,
    ::testing::Values(
        GroupCase{"recordSections", [](auto &s) { s.setSShowContact(true); s.setSShowCategory(true); s.setSShowTag(true); },
                  fixedRoots + QStringList{"contacts", "categories", "tags"}},
        GroupCase{"payments",
                  [](auto &s) {
                      s.setSShowPayment(true);
                      s.setSShowContact(true);
                      s.setSShowCategory(false);
                      s.setSShowTag(false);
                  },
                  withNotPaid(fixedRoots) + QStringList{"contacts"}},
        // A library written before the switches existed.
        GroupCase{"unsetSwitches", [](auto &) {}, fixedRoots + QStringList{"contacts", "categories", "tags"}},
        GroupCase{"noTags",
                  [](auto &s) {
                      s.setSShowContact(true);
                      s.setSShowCategory(true);
                      s.setSShowTag(false);
                  },
                  fixedRoots + QStringList{"contacts", "categories"}},
        GroupCase{"noRecordSections",
                  [](auto &s) {
                      // Written as false one by one, because leaving the switches unset would show
                      // the three sections.
                      s.setSShowContact(false);
                      s.setSShowCategory(false);
                      s.setSShowTag(false);
                  },
                  fixedRoots}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SidebarFactory, AClearedLibraryGivesAnEmptyTree)
{
    // A default-constructed library stands for no library open. The factory lives on with it and
    // has to give no roots at all, not even the fixed ones.
    factory->setLibrary({});
    EXPECT_TRUE(factory->generateContent().empty());
}

TEST_F(SidebarFactory, RecordSectionsSortAlphabeticallyAndEndWithTheUnassignedNode)
{
    showRecordSections();
    // Added out of order, beta before Alpha, so that the expected list cannot come from the order
    // of insertion.
    sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c-beta"), QStringLiteral("beta"));
    sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c-alpha"), QStringLiteral("Alpha"));
    // Archived. It keeps its place in the list and is shown dimmed instead of being left out.
    sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c-gamma"), QStringLiteral("gamma"), true);
    sidebartest::addRecord(library(), EntityKind::tag, QString(), QStringLiteral("no uid"));
    const TreeNodeList roots = factory->generateContent();
    const TreeNodePtr contacts = find(roots, QStringLiteral("contacts"));
    ASSERT_TRUE(contacts);
    QStringList titles;
    for (const TreeNodePtr &n : contacts->children())
        titles.append(n->uid());
    // The list holds uids. The unassigned node is last by rule and takes no part in the sorting.
    EXPECT_EQ(titles, (QStringList{"c-alpha", "c-beta", "c-gamma", "contacts/unassigned"}));
    EXPECT_TRUE(find(roots, QStringLiteral("c-gamma"))->dimmed());
    EXPECT_TRUE(find(roots, QStringLiteral("c-alpha"))->editableTitle());
    EXPECT_FALSE(find(roots, QStringLiteral("contacts/unassigned"))->editableTitle());
    EXPECT_TRUE(contacts->sourceGroup());
    // The header only groups its children: without a predicate it has no documents of its own to
    // list or count.
    EXPECT_FALSE(contacts->predicate());
}

// ---------------------------------------------------------------- predicates against plain SQL

namespace {

// Live documents, as a plain query writes it: nil counts as not set.
const QString live = QStringLiteral("IFNULL(deleted_, 0) <> 1 AND IFNULL(archived, 0) <> 1");
// IFNULL is needed because NULL <> 1 is itself NULL in SQL, and WHERE drops such a row. With it, a
// document whose confirmation was never set counts as unconfirmed.
const QString unconfirmed = QStringLiteral("IFNULL(confirmed, 0) <> 1");

// Seconds since 1970 of the local start of that day. The journal cases use it for both ends of a
// period: the first day is included, and the day after the last is excluded.
double secs(int y, int m, int d) { return double(QDate(y, m, d).startOfDay().toSecsSinceEpoch()); }

} // namespace

struct CountCase
{
    const char *name;
    const char *uid;
    // A condition for sqlCount(), not a whole statement, so that the badge check can add a further
    // condition to it.
    QString sql; // the documents the node lists
};

class SidebarCounts : public SidebarFactory, public ::testing::WithParamInterface<CountCase>
{
protected:
    void SetUp() override
    {
        SidebarFactory::SetUp();
        showRecordSections();
        sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c1"), QStringLiteral("Acme"));
        sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c2"), QStringLiteral("Bolt"));
        sidebartest::addRecord(library(), EntityKind::category, QStringLiteral("k1"), QStringLiteral("Travel"));
        sidebartest::addRecord(library(), EntityKind::category, QStringLiteral("k2"), QStringLiteral("Office"));
        sidebartest::addRecord(library(), EntityKind::tag, QStringLiteral("t1"), QStringLiteral("Tax"));
        sidebartest::addRecord(library(), EntityKind::tag, QStringLiteral("t2"), QStringLiteral("Later"));
        // One time for two documents, an hour back, so that they form the newest import and are
        // found by the "recent" node.
        const QDateTime batch = QDateTime::currentDateTime().addSecs(-3600);
        // Of these eleven, nine are live: one is in the trash and one is deleted. Six of the nine
        // are unconfirmed, counting the one whose flag was never set, and three are confirmed.
        // Tests below rely on these sums, so adding or changing a document here can change the
        // numbers they expect.
        const std::vector<DocumentSpec> docs{
            {.title = "confirmed, starred, paid", .confirmed = true, .star = true, .date = {2025, 3, 10},
             .paymentDate = {2025, 3, 20}, .gross = "12.50", .contact = "c1", .category = "k1",
             .tagsJson = R"({"t1":true})", .asset = "a1", .importGroupDate = batch},
            {.title = "unconfirmed, unpaid", .date = {2025, 12, 31}, .gross = "99", .contact = "c1",
             .tagsJson = R"({"t1":true,"t2":false})", .importGroupDate = batch},
            {.title = "confirmation never set", .confirmed = std::nullopt, .date = {2024, 6, 1}, .gross = "0",
             .tagsJson = "{}", .asset = "a3"},
            {.title = "typed", .date = {2024, 6, 2}, .gross = "7", .category = "k1"},
            {.title = "other contact", .confirmed = true, .date = {2024, 7, 2}, .contact = "c2", .category = "k2"},
            {.title = "other contact, open", .date = {2024, 7, 3}, .contact = "c2", .category = "k2"},
            {.title = "in the trash", .archived = true, .date = {2025, 1, 5}, .contact = "c1"},
            {.title = "deleted", .deleted = true, .date = {2025, 1, 6}, .contact = "c1"},
            {.title = "undated, busy never set", .busy = std::nullopt},
            {.title = "undated, being imported", .busy = true},
            {.title = "undated, settled", .confirmed = true},
        };
        for (const DocumentSpec &spec : docs)
            sidebartest::addDocument(library(), spec);
    }
};

// Each node's list and, with "ShowUnconfirmed", its badge are counted by
// the sidebar in a private context and by plain SQL on the store file.
TEST_P(SidebarCounts, MatchPlainQueries)
{
    // Has to be on before the tree is built, or the record and journal nodes would have no badge
    // to compare.
    showUnconfirmed(true);
    const TreeNodeList roots = factory->generateContent();
    const TreeNodePtr node = find(roots, QString::fromLatin1(GetParam().uid));
    ASSERT_TRUE(node) << GetParam().uid << " not in " << allUids(roots).join(u' ').toStdString();
    // Section headers have no predicate, so their uids cannot be used in this table.
    ASSERT_TRUE(node->predicate());
    // Counted through the main context with the node's own predicate, then compared with a
    // condition written by hand. The two share no code for the filter, so a mistake in one is not
    // repeated in the other.
    const qint64 listed = library().moc()->qzCount(tavrel::model::DocumentSchema::staticEntityName(), *node->predicate());
    EXPECT_EQ(listed, sidebartest::sqlCount(*device, GetParam().sql));

    // The badges are counted in a private context made from the main one, apart from the list
    // count above.
    const auto moc = library().moc()->qzNewPrivateContext();
    factory->countBadges(roots, moc.get());
    // A node with no entry in the counts reads as 0, the same as one whose count is zero.
    const qint64 badge = factory->badgeCounts().value(node->uid(), 0);
    if (node->badgePredicate()) {
        // Filter nodes count everything they list; other nodes with a badge count just the
        // unconfirmed part. For c1 the list has two live documents, one of them confirmed, so its
        // badge is 1.
        const bool ownBadge = node->uid().startsWith(QLatin1String("filter/"));
        // The brackets keep a condition containing OR together before AND is added. Both texts go
        // in through one arg() call, which replaces in a single pass, so a percent sign from a
        // LIKE pattern is not taken for a place marker.
        const QString badgeSql = ownBadge ? GetParam().sql : QStringLiteral("(%1) AND %2").arg(GetParam().sql, unconfirmed);
        EXPECT_EQ(badge, sidebartest::sqlCount(*device, badgeSql));
    } else {
        EXPECT_EQ(badge, 0);
    }
}

// Some edges the cases cover: t2 is stored as false on one document, so that document is listed
// neither under t2 nor as untagged. An empty tag object counts as untagged, like no tags at all.
// The document of 31 December 2025 belongs to month 12 of 2025. Of the three undated documents,
// the one being imported is left out.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SidebarCounts,
    ::testing::Values(
        CountCase{"all", "all", live},
        CountCase{"inbox", "filter/inbox", live + " AND " + unconfirmed},
        CountCase{"starred", "filter/starred", live + " AND star = 1"},
        CountCase{"noFile", "filter/empty", live + " AND asset IS NULL"},
        CountCase{"recent", "filter/recent",
                  live + QStringLiteral(" AND importGroupDate >= %1").arg(
                             double(QDateTime::currentDateTime().addSecs(-3600).addDays(-1).toSecsSinceEpoch()) - 1)},
        CountCase{"trash", "trash", "IFNULL(archived, 0) = 1 AND IFNULL(deleted_, 0) <> 1"},
        CountCase{"contact", "c1", live + " AND contact = 'c1'"},
        CountCase{"noContact", "contacts/unassigned", live + " AND contact IS NULL"},
        CountCase{"otherContact", "c2", live + " AND contact = 'c2'"},
        CountCase{"category", "k1", live + " AND category = 'k1'"},
        CountCase{"otherCategory", "k2", live + " AND category = 'k2'"},
        CountCase{"noCategory", "categories/unassigned", live + " AND category IS NULL"},
        CountCase{"tag", "t1", live + " AND tagsJson LIKE '%\"t1\":true%'"},
        CountCase{"tagSetFalse", "t2", live + " AND tagsJson LIKE '%\"t2\":true%'"},
        CountCase{"untagged", "tags/unassigned", live + " AND (tagsJson IS NULL OR tagsJson = '{}')"},
        CountCase{"year", "journal/2025",
                  live + QStringLiteral(" AND date >= %1 AND date < %2").arg(secs(2025, 1, 1)).arg(secs(2026, 1, 1))},
        CountCase{"month", "journal/2024/6",
                  live + QStringLiteral(" AND date >= %1 AND date < %2").arg(secs(2024, 6, 1)).arg(secs(2024, 7, 1))},
        CountCase{"lastDayOfTheYear", "journal/2025/12",
                  live + QStringLiteral(" AND date >= %1 AND date < %2").arg(secs(2025, 12, 1)).arg(secs(2026, 1, 1))},
        // Undated documents whose busy flag was never set are listed too.
        CountCase{"noDate", "journal/others", live + " AND date IS NULL AND IFNULL(busy, 0) <> 1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SidebarCounts, NotPaidListsOnlyUntypedUnpaidAmounts)
{
    // The fixture leaves payments unset, and without the switch the tree has no filter/notpaid
    // node to find.
    sidebartest::changeSettings(library(), [](auto &s) { s.setSShowPayment(true); });
    // The list of roots is a temporary, but the shared pointer keeps the node alive after it is
    // gone.
    const TreeNodePtr node = find(factory->generateContent(), QStringLiteral("filter/notpaid"));
    ASSERT_TRUE(node);
    const qint64 listed = library().moc()->qzCount(tavrel::model::DocumentSchema::staticEntityName(), *node->predicate());
    EXPECT_EQ(listed, sidebartest::sqlCount(*device, live + " AND paymentDate IS NULL AND gross IS NOT NULL AND "
                                                            "CAST(gross AS REAL) <> 0 AND doctype IS NULL"));
    // The amounts 99 and 7 qualify. 12.50 has a payment date, the amount "0" is zero, and the
    // others have no amount. The fixed number also keeps the comparison above from passing with
    // two empty results.
    EXPECT_EQ(listed, 2);
}

// Every query of documents that building the tree and counting its badges
// runs reads an index alone, never the record rows: a row is wide, and
// reaching each document's row from an index costs a page read per
// document, which made the tree of a large library take seconds. The
// recorder is made before the library opens, so that the contexts' shared
// connection is traced too.
class SidebarQueries : public SidebarCounts
{
protected:
    // As a member it is constructed with the fixture, and GoogleTest does that before it calls
    // SetUp(), where the library is opened.
    sidebartest::StatementRecorder recorder;
};

TEST_F(SidebarQueries, OfDocumentsReadAnIndexAlone)
{
    showUnconfirmed(true);
    // Adds the filter/notpaid node, so that building and counting the tree covers it too.
    sidebartest::changeSettings(library(), [](auto &s) { s.setSShowPayment(true); });
    // Drops what opening the library and filling it with documents has run, so that the statements
    // kept come from the tree and its badges.
    recorder.clear();
    const TreeNodeList roots = factory->generateContent();
    const auto moc = library().moc()->qzNewPrivateContext();
    factory->countBadges(roots, moc.get());
    ASSERT_TRUE(find(roots, QStringLiteral("filter/notpaid")));

    int checked = 0;
    for (const QString &sql : recorder.statements()) {
        // Keeps the SELECTs on documents. Queries for other kinds of record are not held to the
        // rule, and neither are those that use records_text.
        if (!sql.startsWith(QLatin1String("SELECT")) || !sql.contains(QLatin1String("kind = 'DocumentSchema'"))
            || sql.contains(QLatin1String("records_text")))
            continue;
        // Counted because the loop would also pass if the filter above let nothing through; the
        // check at the end asks for a minimum.
        ++checked;
        for (const QString &line : sidebartest::queryPlan(*device, sql)) {
            // In SQLite's plan the lines that read a table or an index begin with SCAN or SEARCH;
            // other lines, such as those about sorting, are passed over. COVERING INDEX means that
            // the index holds all the columns needed and the table is not read.
            if (line.startsWith(QLatin1String("SCAN")) || line.startsWith(QLatin1String("SEARCH"))) {
                EXPECT_TRUE(line.contains(QLatin1String("COVERING INDEX")))
                    << line.toStdString() << "\n in " << sql.toStdString();
            }
        }
    }
    // The tree's years, newest import and undated count, and the grouped
    // and single badge counts.
    EXPECT_GE(checked, 8);
}

// ---------------------------------------------------------------- badges

// Without "ShowUnconfirmed" the record and journal nodes count nothing, and
// a number they showed before must go with the next count.
TEST_F(SidebarCounts, SwitchingUnconfirmedCountsOffClearsTheirBadges)
{
    showUnconfirmed(true);
    TreeNodeList shown = factory->generateContent();
    const auto moc = library().moc()->qzNewPrivateContext();
    factory->countBadges(shown, moc.get());
    factory->applyBadges(shown, &library().userLog());
    // c1 has two live documents and one is unconfirmed. ASSERT makes sure there is a number to
    // clear before the switch goes off.
    ASSERT_EQ(find(shown, QStringLiteral("c1"))->badge(), QStringLiteral("1"));

    showUnconfirmed(false);
    const TreeNodeList rebuilt = factory->generateContent();
    // No record has changed, just the switch. If the two trees compared as equal, the shown one
    // could be kept along with its old numbers.
    EXPECT_FALSE(sameTree(rebuilt, shown)) << "the rebuilt tree must replace the shown one";
    // The same factory counts again, so whatever it still holds for c1 from the first count must
    // not reach the new tree.
    factory->countBadges(rebuilt, moc.get());
    factory->applyBadges(rebuilt, &library().userLog());
    // No badge at all, which is not the same as a badge that says 0.
    EXPECT_EQ(find(rebuilt, QStringLiteral("c1"))->badge(), std::nullopt);
    EXPECT_EQ(find(rebuilt, QStringLiteral("journal/2025"))->badge(), std::nullopt);
    // The inbox has a badge of its own that does not depend on the switch: the six live
    // unconfirmed documents of the fixture.
    EXPECT_EQ(find(rebuilt, QStringLiteral("filter/inbox"))->badge(), QStringLiteral("6"));
}

// Documents the library's context holds unsaved count as they stand, as
// the node's list shows them; the store's own counts would leave them out.
TEST_F(SidebarCounts, UnsavedDocumentsCountAsTheyStand)
{
    const struct
    {
        const char *name;
        std::function<void(tavrel::model::ManagedObjectContext &)> change;
        // By how much the inbox count should differ from the saved state while the change is still
        // unsaved.
        qint64 inboxChange;
    } cases[] = {
        {"inserted", [](auto &moc) { tavrel::model::qzNewDocument(&moc)->setTitle(QStringLiteral("draft")); }, 1},
        {"confirmed",
         [](auto &moc) {
             // Fetches all documents and picks one by its title, since the fixture does not keep
             // the uids of those it adds.
             for (tavrel::model::BaseSchema *r : moc.qzFetch(tavrel::model::DocumentSchema::staticEntityName(),
                                                             [](tavrel::model::FetchRequest &) {}))
                 if (r->title() == QLatin1String("unconfirmed, unpaid"))
                     static_cast<tavrel::model::DocumentSchema *>(r)->setConfirmed(true);
         },
         -1},
    };
    showUnconfirmed(true);
    const TreeNodeList roots = factory->generateContent();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tavrel::model::ManagedObjectContext &main = *library().moc();
        // Read from the store file before the change and again for each case, because the case
        // before has been saved by then. The first goes from 6 to 7; the second starts from 7 and
        // goes back to 6.
        const qint64 saved = sidebartest::sqlCount(*device, live + " AND " + unconfirmed);
        c.change(main);
        // Makes sure the change is still pending. Had it been saved already, the count would be
        // right without the unsaved document being looked at.
        ASSERT_TRUE(main.hasChanges());
        const auto moc = main.qzNewPrivateContext();
        factory->countBadges(roots, moc.get());
        EXPECT_EQ(factory->badgeCounts().value(QStringLiteral("filter/inbox"), 0), saved + c.inboxChange);
        // Saves the change, so that the next case starts from a context with nothing pending and
        // its baseline includes this one.
        main.qzSaveAndHandleError();
    }
}

TEST_F(SidebarFactory, SettingsNodeWarnsWhileTheUserLogHoldsWarnings)
{
    const TreeNodeList roots = factory->generateContent();
    library().userLog().warn(QStringLiteral("a warning"));
    // Works without countBadges(): the warning sign on the settings node comes from the log passed
    // in here and not from a count of documents.
    factory->applyBadges(roots, &library().userLog());
    EXPECT_EQ(find(roots, QStringLiteral("settings"))->badge(), QStringLiteral("\u26A0\uFE0F"));
    library().userLog().clear();
    // Applying again after the log is emptied must take the sign away, not just leave the badge
    // untouched.
    factory->applyBadges(roots, &library().userLog());
    EXPECT_EQ(find(roots, QStringLiteral("settings"))->badge(), std::nullopt);
}

// ---------------------------------------------------------------- journal

struct JournalCase
{
    const char *name;
    // Stored as the journal setting. The cases show 1 and 12 giving months and 3 giving quarters;
    // 52, used in a test further down, gives weeks.
    int code;
    // Together with day, the first day of the financial year: 4 and 1 start it on 1 April.
    int month;
    int day;
    // One document is added for each date. A year without a document gets no node, so dates in
    // 2016 and 2019 leave nothing for 2017 and 2018.
    QList<QDate> dates;
    // A financial year bears the number of the calendar year in which it starts. With no dated
    // document the list holds journal/others instead of a year.
    QStringList years;     // the year nodes' uids, newest first
    // Only as many children as are listed here are compared, so a case can name the first one or
    // two and leave the rest open.
    QStringList firstKids; // uids of the first year's first children
};

class SidebarJournal : public SidebarFactory, public ::testing::WithParamInterface<JournalCase>
{
};

TEST_P(SidebarJournal, SplitsFinancialYearsIntoPeriods)
{
    const JournalCase &c = GetParam();
    // Set before the documents are added and the tree is built, so the journal is divided by these
    // values from the start.
    sidebartest::changeSettings(library(), [&](tavrel::model::SettingsSchema &s) {
        s.setSJournalViewPerYear(qint16(c.code));
        s.setSFinancialYearMonth(qint16(c.month));
        s.setSFinancialYearDay(qint16(c.day));
    });
    for (const QDate &date : c.dates)
        sidebartest::addDocument(library(), {.title = "d", .date = date});
    const TreeNodePtr journal = find(factory->generateContent(), QStringLiteral("journal"));
    ASSERT_TRUE(journal);
    QStringList years;
    for (const TreeNodePtr &n : journal->children())
        years.append(n->uid());
    EXPECT_EQ(years, c.years);
    // The next loop takes the front of the list, which must not be empty.
    ASSERT_FALSE(journal->children().empty());
    QStringList kids;
    // Stops collecting once it has as many as the case names; with an empty list nothing is
    // collected and the comparison holds.
    for (const TreeNodePtr &n : journal->children().front()->children())
        if (kids.size() < c.firstKids.size())
            kids.append(n->uid());
    EXPECT_EQ(kids, c.firstKids);
}

// With a year starting on 1 April, 31 March 2026 still belongs to 2025 and 1 April to 2026, whose
// first month node is 4. Quarters are numbered from the start of that year, so the first is 1 even
// though it begins in April. With a start on 15 July, 14 July 2025 falls in 2024, while 15 July
// 2025 and 14 July 2026 both fall in 2025.
INSTANTIATE_TEST_SUITE_P(
    Periods, SidebarJournal,
    ::testing::Values(
        JournalCase{"months", 1, 1, 1, {{2024, 5, 3}, {2026, 1, 10}}, {"journal/2026", "journal/2024"},
                    {"journal/2026/1", "journal/2026/2"}},
        JournalCase{"aprilYear", 1, 4, 1, {{2026, 3, 31}, {2026, 4, 1}}, {"journal/2026", "journal/2025"},
                    {"journal/2026/4", "journal/2026/5"}},
        JournalCase{"quartersFromApril", 3, 4, 1, {{2026, 5, 1}}, {"journal/2026"},
                    {"journal/2026/1", "journal/2026/2", "journal/2026/3", "journal/2026/4"}},
        JournalCase{"storedTwelveMeansMonths", 12, 1, 1, {{2026, 5, 1}}, {"journal/2026"}, {"journal/2026/1"}},
        JournalCase{"noDatedDocument", 1, 1, 1, {}, {"journal/others"}, {}},
        // The years are looked up one after another, each from the start of
        // the next: the days either side of a start that is not the first
        // of a month, and a year after every gap.
        JournalCase{"midJulyYear", 1, 7, 15, {{2025, 7, 14}, {2025, 7, 15}, {2026, 7, 14}},
                    {"journal/2025", "journal/2024"}, {"journal/2025/7"}},
        JournalCase{"yearsWithGaps", 1, 1, 1, {{2015, 12, 31}, {2016, 1, 1}, {2019, 6, 1}, {2019, 6, 2}, {2026, 1, 1}},
                    {"journal/2026", "journal/2019", "journal/2016", "journal/2015"}, {"journal/2026/1"}}),
    [](const auto &info) { return std::string(info.param.name); });

// 2025 begins on a Wednesday; its last seven-day span begins on 31 December,
// in week 1 of 2026, like the first span. Selection, expansion and badges
// go by uid, so each week must have its own.
TEST_F(SidebarFactory, WeekNodesOfOneYearHaveUniqueUids)
{
    sidebartest::changeSettings(library(), [](auto &s) { s.setSJournalViewPerYear(52); });
    sidebartest::addDocument(library(), {.title = "d", .date = {2025, 12, 31}});
    const TreeNodePtr year = find(factory->generateContent(), QStringLiteral("journal/2025"));
    ASSERT_TRUE(year);
    QStringList uids;
    for (const TreeNodePtr &n : year->children()) {
        uids.append(n->uid());
        auto *week = dynamic_cast<KVJournalTreeObject *>(n.get());
        ASSERT_TRUE(week);
        // Holds for the last span as well: it starts on 31 December 2025 and runs on into January
        // instead of being cut at the year's end.
        EXPECT_EQ(week->periodDays, 7);
    }
    // 365 days are 52 weeks and one day over, and that day opens the 53rd span.
    ASSERT_EQ(uids.size(), 53);
    EXPECT_EQ(uids.front(), QStringLiteral("journal/2025/week_1"));
    // A set drops duplicates, so the sizes are equal only when no uid occurs twice. A uid made of
    // the year and the calendar week alone would give week 1 to both the first span and the last.
    EXPECT_EQ(QSet<QString>(uids.begin(), uids.end()).size(), uids.size()) << uids.join(u' ').toStdString();
}

TEST_F(SidebarFactory, PaymentDateJournalKeepsItsUidAndListsUnpaidUnlessBusy)
{
    // Makes the journal go by payment date. All three documents have the same document date, so
    // what sets them apart is the payment date and the busy flag.
    sidebartest::changeSettings(library(), [](auto &s) { s.setSPaymentDateSignificant(true); });
    sidebartest::addDocument(library(), {.title = "paid", .date = {2025, 1, 1}, .paymentDate = {2025, 2, 1}});
    sidebartest::addDocument(library(), {.title = "unpaid", .date = {2025, 1, 1}});
    sidebartest::addDocument(library(), {.title = "importing", .busy = true, .date = {2025, 1, 1}});
    const TreeNodeList roots = factory->generateContent();
    // Found under the same uid as the journal by document date; the title is what tells the two
    // apart.
    const TreeNodePtr journal = find(roots, QStringLiteral("journal"));
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->title(), tavrel::foundation::qzLocalized(QStringLiteral("Journal (paid)")));
    const TreeNodePtr others = find(roots, QStringLiteral("journal/others"));
    ASSERT_TRUE(others);
    // Just "unpaid" is listed: it has a document date but no payment date. "paid" has a payment
    // date, and "importing" has none but is busy.
    EXPECT_EQ(library().moc()->qzCount(tavrel::model::DocumentSchema::staticEntityName(), *others->predicate()), 1);
}
