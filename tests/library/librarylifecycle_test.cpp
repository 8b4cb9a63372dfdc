#include "support/libraryfixture.h"

#include "library/librarylifecycle.h"
#include "sync/qzsyncmanager.h"

#include <gtest/gtest.h>

using namespace librarytest;
using tavrel::library::KVTavrelLibrary;
using tavrel::library::LibraryLifecycle;
using Stage = LibraryLifecycle::Stage;

namespace {

// ---------------------------------------------------------------- transitions

struct TransitionCase
{
    const char *name;
    Stage from;
    Stage to;
    bool allowed;
};

class LifecycleTransition : public ::testing::TestWithParam<TransitionCase>
{
};

TEST_P(LifecycleTransition, FollowsTheDiagram)
{
    EXPECT_EQ(LibraryLifecycle::allowed(GetParam().from, GetParam().to), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LifecycleTransition,
    ::testing::Values(TransitionCase{"madeReads", Stage::made, Stage::reading, true},
                      TransitionCase{"plainLoadsAfterReading", Stage::reading, Stage::loading, true},
                      TransitionCase{"sealedUnlocksAfterReading", Stage::reading, Stage::unlocking, true},
                      TransitionCase{"promptShownAgain", Stage::unlocking, Stage::unlocking, true},
                      TransitionCase{"unlockedLoads", Stage::unlocking, Stage::loading, true},
                      TransitionCase{"loadedIsReady", Stage::loading, Stage::ready, true},
                      // Nothing is loaded before the info file was read, nor
                      // a sealed library before its key is in the storage.
                      TransitionCase{"noLoadingUnread", Stage::made, Stage::loading, false},
                      TransitionCase{"noReadyWhileUnlocking", Stage::unlocking, Stage::ready, false},
                      TransitionCase{"noReadyWithoutLoading", Stage::reading, Stage::ready, false},
                      TransitionCase{"noSecondLoading", Stage::ready, Stage::loading, false},
                      TransitionCase{"noSecondRead", Stage::reading, Stage::reading, false},
                      // A failure at any step closes the library.
                      TransitionCase{"closesUnread", Stage::made, Stage::closing, true},
                      TransitionCase{"closesWhileReading", Stage::reading, Stage::closing, true},
                      TransitionCase{"closesWhileUnlocking", Stage::unlocking, Stage::closing, true},
                      TransitionCase{"closesWhileLoading", Stage::loading, Stage::closing, true},
                      TransitionCase{"closesWhenReady", Stage::ready, Stage::closing, true},
                      TransitionCase{"closedAfterClosing", Stage::closing, Stage::closed, true},
                      TransitionCase{"closedNotSkippingClosing", Stage::ready, Stage::closed, false},
                      TransitionCase{"closingOnce", Stage::closing, Stage::closing, false},
                      TransitionCase{"closedIsFinal", Stage::closed, Stage::reading, false},
                      TransitionCase{"closedNeverReopens", Stage::closed, Stage::closing, false}),
    [](const auto &info) { return std::string(info.param.name); });

#ifndef QT_NO_DEBUG
TEST(LifecycleTransitionDeathTest, OutOfOrderStopsADebugBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LibraryLifecycle life;
    life.enter(Stage::reading);
    EXPECT_DEATH(life.enter(Stage::ready), "a stage out of order");
    EXPECT_EQ(life.stage(), Stage::reading);
}
#endif

// ---------------------------------------------------------------- the road of a library

struct RoadCase
{
    const char *name;
    bool sealed;
    QStringList passwords;
    Stage afterRead;
    bool opens;
};

class LifecycleRoad : public ::testing::TestWithParam<RoadCase>
{
};

TEST_P(LifecycleRoad, StagesOfAnOpenedLibrary)
{
    Device device(QStringLiteral("road"));
    LibrarySpec spec;
    if (GetParam().sealed)
        spec.password = QStringLiteral("correct horse");
    const QString root = makeLibraryFolder(QStringLiteral("road-lib"), spec);
    OpenedLibrary opened = openLibrary(device, root, GetParam().passwords, false);
    ASSERT_FALSE(opened.readError);
    // Loading, and the prompt, wait for the next turn of the main loop.
    EXPECT_EQ(opened.library->stage(), GetParam().afterRead);
    EXPECT_FALSE(opened.library->isReady());
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return opened.library->isReady() || opened.library->isClosed(); }, 20000));
    if (GetParam().opens) {
        EXPECT_EQ(opened.library->stage(), Stage::ready);
        opened.library->sync()->waitForWrites();
    }
    opened.library->close();
    EXPECT_EQ(opened.library->stage(), Stage::closed);
    EXPECT_TRUE(opened.library->isClosing());
    // A library that was ready stays so for those still holding it; one that
    // never opened never was.
    EXPECT_EQ(opened.library->isReady(), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LifecycleRoad,
    ::testing::Values(RoadCase{"plain", false, {}, Stage::reading, true},
                      RoadCase{"sealed", true, {QStringLiteral("correct horse")}, Stage::unlocking, true},
                      RoadCase{"sealedCancelled", true, {}, Stage::unlocking, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
