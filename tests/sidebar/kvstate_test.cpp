// The library's navigation state on its own: when two states are the same
// place and how one names itself in the log.

#include "sidebar/kvstate.h"

#include "model/predicates/predicate.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel::sidebar;
using tavrel::model::Predicate;

namespace {

// Makes a new object on each call, so two nodes with the same uid are equal in content but never
// the same pointer. The title is fixed and plays no part in telling the cases apart.
TreeNodePtr node(const QString &uid)
{
    auto n = std::make_shared<KVTreeObject>(QStringLiteral("Title"));
    n->setUid(uid);
    return n;
}

// The two sides are functions and not ready states, so each is applied to a fresh KVState and the
// empty function stands for a state nobody has touched.
struct StateEqualityCase
{
    const char *name;
    std::function<void(KVState &)> left;
    std::function<void(KVState &)> right;
    bool equal;
};

class StateEquality : public ::testing::TestWithParam<StateEqualityCase>
{
};

} // namespace

TEST_P(StateEquality, ComparesOnlyTheNode)
{
    KVState a;
    KVState b;
    GetParam().left(a);
    GetParam().right(b);
    // Asked in both directions, since a comparison that looks at only one side's node could pass
    // one way and fail the other, as with "oneWithNode".
    EXPECT_EQ(a.isEqual(b), GetParam().equal);
    EXPECT_EQ(b.isEqual(a), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    States, StateEquality,
    ::testing::Values(
        StateEqualityCase{"bothEmpty", [](KVState &) {}, [](KVState &) {}, true},
        StateEqualityCase{"oneWithNode", [](KVState &s) { s.setCurrentTreeObject(node(QStringLiteral("all"))); },
                          [](KVState &) {}, false},
        StateEqualityCase{"equalNodesOtherPredicates",
                          [](KVState &s) {
                              // Both sides get their own node object with uid "all", and only this
                              // side gets a predicate. The expected true therefore shows that
                              // neither object identity nor the predicate counts.
                              s.setCurrentTreeObject(node(QStringLiteral("all")));
                              s.setCurrentFilterPredicate(Predicate::format(QStringLiteral("starred == TRUE")));
                          },
                          [](KVState &s) { s.setCurrentTreeObject(node(QStringLiteral("all"))); }, true},
        StateEqualityCase{"otherNodes", [](KVState &s) { s.setCurrentTreeObject(node(QStringLiteral("all"))); },
                          [](KVState &s) { s.setCurrentTreeObject(node(QStringLiteral("trash"))); }, false},
        StateEqualityCase{"onlyPredicates",
                          [](KVState &s) { s.setCurrentFilterPredicate(Predicate::format(QStringLiteral("starred == TRUE"))); },
                          [](KVState &) {}, true}),
    [](const ::testing::TestParamInfo<StateEqualityCase> &info) { return std::string(info.param.name); });

struct StateDescriptionCase
{
    const char *name;
    // Null in the "empty" case, which has to be printed as nil in the text.
    TreeNodePtr node;
    const char *text;
};

class StateDescription : public ::testing::TestWithParam<StateDescriptionCase>
{
};

TEST_P(StateDescription, NamesTheNodeOnly)
{
    KVState state;
    state.setCurrentTreeObject(GetParam().node);
    // Set in every case, so the exact comparison below fails if the description ever starts to
    // include the predicate.
    state.setCurrentFilterPredicate(Predicate::format(QStringLiteral("starred == TRUE")));
    EXPECT_EQ(state.description(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    States, StateDescription,
    ::testing::Values(StateDescriptionCase{"empty", nullptr, "<KVState: currentTreeObject=nil>"},
                      StateDescriptionCase{"withNode", node(QStringLiteral("all")),
                                           "<KVState: currentTreeObject=<KVTreeObject: uid=all>>"}),
    [](const ::testing::TestParamInfo<StateDescriptionCase> &info) { return std::string(info.param.name); });
