// The sidebar's nodes on their own: badges, titles, lookup and equality.

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/kvtreefactory.h"
#include "sidebar/kvtreeobject.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/predicate.h"

#include <gtest/gtest.h>

using namespace tavrel::sidebar;
using tavrel::model::Predicate;

namespace {

// Every node gets an explicit uid, since one without a uid would answer its title instead. The
// default title "t" is the same for all, so nodes that leave it out differ only by uid and
// children.
TreeNodePtr node(const QString &uid, const QString &title = QStringLiteral("t"), TreeNodeList children = {})
{
    auto n = std::make_shared<KVTreeObject>(title);
    n->setUid(uid);
    n->setChildren(std::move(children));
    return n;
}

} // namespace

struct BadgeTextCase
{
    const char *name;
    qint64 count;
    const char *text;
};

class BadgeText : public ::testing::TestWithParam<BadgeTextCase>
{
};

TEST_P(BadgeText, ShortensCounts)
{
    EXPECT_EQ(KVTreeFactory::badgeText(GetParam().count), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BadgeText,
    ::testing::Values(BadgeTextCase{"seven", 7, "7"}, BadgeTextCase{"belowThousand", 999, "999"},
                      BadgeTextCase{"thousand", 1000, "1K"}, BadgeTextCase{"oneDecimal", 1240, "1.2K"},
                      BadgeTextCase{"tensOfThousands", 15300, "15.3K"}, BadgeTextCase{"million", 1000000, "1M"},
                      BadgeTextCase{"millions", 1234567, "1.2M"}, BadgeTextCase{"twoMillion", 2000000, "2M"},
                      BadgeTextCase{"roundsUpIntoMillions", 999950, "1M"},
                      BadgeTextCase{"staysBelowTheRoundingEdge", 999949, "999.9K"},
                      BadgeTextCase{"roundsUpIntoBillions", 999950000, "1B"}),
    [](const auto &info) { return std::string(info.param.name); });

struct BadgeHidingCase
{
    const char *name;
    // What is handed to setBadge() and what badge() then answers; std::nullopt in the second means
    // that no badge is shown.
    std::optional<QString> stored;
    std::optional<QString> shown;
};

class BadgeHiding : public ::testing::TestWithParam<BadgeHidingCase>
{
};

TEST_P(BadgeHiding, HidesEmptyAndZero)
{
    KVTreeObject n(QStringLiteral("x"));
    n.setBadge(GetParam().stored);
    EXPECT_EQ(n.badge(), GetParam().shown);
}

// Only the exact text "0" is hidden, not every text that reads as zero: "00" comes through
// unchanged. An optional that holds an empty string is a different input from std::nullopt, yet
// both must answer std::nullopt.
INSTANTIATE_TEST_SUITE_P(Texts, BadgeHiding,
                         ::testing::Values(BadgeHidingCase{"none", std::nullopt, std::nullopt},
                                           BadgeHidingCase{"empty", QString(), std::nullopt},
                                           BadgeHidingCase{"zero", QStringLiteral("0"), std::nullopt},
                                           BadgeHidingCase{"count", QStringLiteral("12"), QStringLiteral("12")},
                                           BadgeHidingCase{"zeroPadded", QStringLiteral("00"), QStringLiteral("00")}),
                         [](const auto &info) { return std::string(info.param.name); });

// The title stands in as uid only until setUid() is called; after that the set uid wins.
TEST(TreeNode, UntitledNodeAnswersItsTitleAsUid)
{
    KVTreeObject n;
    EXPECT_FALSE(n.title().isEmpty());
    EXPECT_EQ(n.uid(), n.title());
    n.setUid(QStringLiteral("all"));
    EXPECT_EQ(n.uid(), QStringLiteral("all"));
}

struct TitleCase
{
    const char *name;
    // Picks the path under test: true goes through setTitle(), false through applyStoredTitle().
    bool userEdit;
    const char *newTitle;
    int announcements;
};

class TreeNodeTitle : public ::testing::TestWithParam<TitleCase>
{
};

// A user's edit is announced once, for the host to write into the record; a
// title from the store is taken over silently, or a rename that arrived by
// sync would be written back as a new local edit.
TEST_P(TreeNodeTitle, AnnouncesOnlyTheUsersChanges)
{
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    // Has to be a shared node, because the notification carries a TreeNodePtr and the test checks
    // that it points to this very object.
    auto n = std::make_shared<KVTreeObject>(QStringLiteral("Alpha"));
    QList<TreeNodePtr> seen;
    // With the posting queue the observer runs inside the post itself, so the list is complete
    // when the title call returns and no event loop has to be spun before counting.
    const auto token = center.addObserver(tavrel::foundation::qz_setTreeNodeTitle,
                                          tavrel::foundation::QzNotificationQueue::posting,
                                          [&](const tavrel::foundation::QzNotification &note) {
                                              seen.append(note.object.value<TreeNodePtr>());
                                          });
    const QString title = QString::fromLatin1(GetParam().newTitle);
    if (GetParam().userEdit)
        n->setTitle(title);
    else
        n->applyStoredTitle(title);
    // Removed before the checks: the center outlives this test, and a failing ASSERT returns at
    // once, which would leave an observer holding a reference to the destroyed local list.
    center.removeObserver(token);
    EXPECT_EQ(n->title(), title);
    ASSERT_EQ(seen.size(), GetParam().announcements);
    for (const TreeNodePtr &object : seen)
        EXPECT_EQ(object.get(), n.get());
}

// The node starts as "Alpha", so setting "Alpha" again is no change and posts nothing, even though
// it comes from the user.
INSTANTIATE_TEST_SUITE_P(Writes, TreeNodeTitle,
                         ::testing::Values(TitleCase{"userSameTitle", true, "Alpha", 0},
                                           TitleCase{"userNewTitle", true, "Beta", 1},
                                           TitleCase{"fromTheStore", false, "Gamma", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two nodes share the uid "x": one below "a", one directly below the root after "a". Depth first
// reaches the nested "first" before its uncle "second"; a search level by level would answer
// "second". The root's own uid finds nothing, as do a number that matches no uid and an invalid
// variant.
TEST(TreeNode, FindsDescendantsDepthFirstAndNeverItself)
{
    auto root = node(QStringLiteral("root"), QStringLiteral("t"),
                     {node(QStringLiteral("a"), QStringLiteral("t"), {node(QStringLiteral("x"), QStringLiteral("first"))}),
                      node(QStringLiteral("x"), QStringLiteral("second"))});
    ASSERT_TRUE(root->childNodeByUID(QStringLiteral("x")));
    EXPECT_EQ(root->childNodeByUID(QStringLiteral("x"))->title(), QStringLiteral("first"));
    EXPECT_FALSE(root->childNodeByUID(QStringLiteral("root")));
    EXPECT_FALSE(root->childNodeByUID(QVariant(42)));
    EXPECT_FALSE(root->childNodeByUID(QVariant()));
    // Parent links are read only after this call, which sets them for the whole subtree; the root
    // it is called on keeps no parent.
    root->updateParents();
    EXPECT_EQ(root->childNodeByUID(QStringLiteral("x"))->parentNode()->uid(), QStringLiteral("a"));
    EXPECT_FALSE(root->parentNode());
}

// The return value tells whether the callback stopped the walk: true after "a" and "b", false when
// all three descendants were visited. The starting node is not passed to the callback.
TEST(TreeNode, EnumerationStopsWhenAsked)
{
    auto root = node(QStringLiteral("root"), QStringLiteral("t"),
                     {node(QStringLiteral("a"), QStringLiteral("t"), {node(QStringLiteral("b"))}), node(QStringLiteral("c"))});
    QStringList visited;
    EXPECT_TRUE(root->enumerateChildrenRecursive([&](KVTreeObject &n, bool &stop) {
        visited.append(n.uid());
        // Written on each visit: false at "a" (size 1), true at "b" (size 2), so "c" is never
        // reached.
        stop = visited.size() == 2;
    }));
    EXPECT_EQ(visited, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    visited.clear();
    EXPECT_FALSE(root->enumerateChildrenRecursive([&](KVTreeObject &n, bool &) { visited.append(n.uid()); }));
    EXPECT_EQ(visited, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

struct EqualityCase
{
    const char *name;
    std::function<void(KVTreeObject &)> change;
    bool equal;
};

class TreeNodeEquality : public ::testing::TestWithParam<EqualityCase>
{
};

TEST_P(TreeNodeEquality, ComparesContent)
{
    // Builds new nodes on each call, children included, so equality can't come from shared
    // pointers and a change to one tree leaves the other alone.
    const auto make = [] {
        auto n = node(QStringLiteral("contact-1"), QStringLiteral("Alpha"),
                      {node(QStringLiteral("c1")), node(QStringLiteral("c2"))});
        n->setPredicate(Predicate::format(QStringLiteral("contact == %@"), {QStringLiteral("contact-1")}));
        n->setBadgePredicate(Predicate::format(QStringLiteral("confirmed <> TRUE")));
        n->setBadge(QStringLiteral("3"));
        return n;
    };
    const TreeNodePtr a = make();
    const TreeNodePtr b = make();
    GetParam().change(*b);
    EXPECT_EQ(a->isEqual(*b), GetParam().equal);
    EXPECT_EQ(b->isEqual(*a), GetParam().equal);
    // Hashes are compared only for equal nodes; unequal ones may collide, so nothing is asserted
    // about them.
    if (GetParam().equal) {
        EXPECT_EQ(a->hash(), b->hash());
    }
}

// Badge text and image are left out of the comparison, so a new count alone does not make a tree
// count as changed.
INSTANTIATE_TEST_SUITE_P(
    Fields, TreeNodeEquality,
    ::testing::Values(
        EqualityCase{"same", [](KVTreeObject &) {}, true},
        EqualityCase{"badgeText", [](KVTreeObject &n) { n.setBadge(QStringLiteral("9")); }, true},
        EqualityCase{"image", [](KVTreeObject &n) { n.setImageName(QStringLiteral("Other")); }, true},
        EqualityCase{"title", [](KVTreeObject &n) { n.applyStoredTitle(QStringLiteral("Beta")); }, false},
        EqualityCase{"dimmed", [](KVTreeObject &n) { n.setDimmed(true); }, false},
        EqualityCase{"predicateValue",
                     [](KVTreeObject &n) {
                         // The format string is the same as in the original node and only the
                         // argument differs, so the comparison has to include the bound values.
                         n.setPredicate(Predicate::format(QStringLiteral("contact == %@"), {QStringLiteral("contact-2")}));
                     },
                     false},
        // Switching off what a badge counts must make the tree differ, or
        // the old numbers stay on the shown nodes.
        EqualityCase{"badgePredicateDropped", [](KVTreeObject &n) { n.setBadgePredicate(std::nullopt); }, false},
        EqualityCase{"childOrder",
                     [](KVTreeObject &n) {
                         // Swaps the pointers in a copied list and sets it back: the same two
                         // children, differing in order alone.
                         TreeNodeList children = n.children();
                         std::swap(children[0], children[1]);
                         n.setChildren(children);
                     },
                     false},
        EqualityCase{"childCount", [](KVTreeObject &n) { n.appendChild(node(QStringLiteral("c3"))); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The dashboard title falls back to the plain title until its own is set. The import node's hash
// string is its uid with the date string appended directly, so the same uid with another date
// hashes from a different string.
TEST(TreeNode, JournalAndImportNodesOverrideDashboardAndHash)
{
    KVJournalTreeObject month(QStringLiteral("March"));
    EXPECT_EQ(month.titleDashboard(), QStringLiteral("March"));
    month.privateTitleDashboard = QStringLiteral("March 2026");
    EXPECT_EQ(month.titleDashboard(), QStringLiteral("March 2026"));

    KVImportTreeObject recent(QStringLiteral("Recent Imports"));
    recent.setUid(QStringLiteral("filter/recent"));
    EXPECT_EQ(recent.hashString(), QStringLiteral("filter/recent"));
    recent.dateString = QStringLiteral("2026-12-28 00:00:00 +0000");
    EXPECT_EQ(recent.hashString(), QStringLiteral("filter/recent2026-12-28 00:00:00 +0000"));
}
