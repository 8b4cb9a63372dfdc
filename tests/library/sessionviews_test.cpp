#include "support/libraryfixture.h"

#include "library/librarysession.h"
#include "library/sessionviews.h"

#include "foundation/userlog.h"
#include "model/context/managedobjectcontext.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace librarytest;
using tavrel::library::KVTavrelLibrary;
using tavrel::library::LibrarySession;
using tavrel::library::SessionViews;

namespace {

struct FollowedChange
{
    const char *name;
    // What the library goes through, as the program drives it.
    std::function<void(KVTavrelLibrary &)> happen;
    // The change view's signal a window listens to.
    std::function<QSignalSpy *(SessionViews &)> listen;
};

class SessionFollowsTheLibrary : public FreshLibraryTest, public ::testing::WithParamInterface<FollowedChange>
{
};

} // namespace

// A window holds only the session; each change the library announces reaches
// the window through the session's change view.
TEST_P(SessionFollowsTheLibrary, HearsTheChange)
{
    const std::shared_ptr<LibrarySession> session = library().session();
    ASSERT_TRUE(session);
    std::unique_ptr<QSignalSpy> heard(GetParam().listen(session->views()));
    ASSERT_TRUE(heard->isValid());
    GetParam().happen(library());
    EXPECT_TRUE(heard->count() > 0 || heard->wait(5000));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SessionFollowsTheLibrary,
    ::testing::Values(
        FollowedChange{"newEntry", [](KVTavrelLibrary &l) { ASSERT_TRUE(l.doNewEntry()); },
                       [](SessionViews &v) { return new QSignalSpy(&v, &SessionViews::entryCreated); }},
        FollowedChange{"documentCount",
                       [](KVTavrelLibrary &l) {
                           ASSERT_TRUE(l.doNewEntry());
                           l.handleDocumentsCount();
                       },
                       [](SessionViews &v) { return new QSignalSpy(&v, &SessionViews::countChanged); }},
        FollowedChange{"nextReference", [](KVTavrelLibrary &l) { l.updateNextReferenceNumber(); },
                       [](SessionViews &v) { return new QSignalSpy(&v, &SessionViews::nextReferenceNumberChanged); }},
        FollowedChange{"close", [](KVTavrelLibrary &l) { l.close(); },
                       [](SessionViews &v) { return new QSignalSpy(&v, &SessionViews::willClose); }}),
    [](const auto &info) { return std::string(info.param.name); });

// The views answer for the library as it is; work that still holds the
// session after the library went finds nothing to read or change.
TEST_F(FreshLibraryTest, SessionViewsAnswerForTheLibraryAndNothingOnceItIsGone)
{
    const std::shared_ptr<LibrarySession> session = library().session();
    ASSERT_TRUE(session);
    ASSERT_TRUE(library().doNewEntry());
    library().handleDocumentsCount();
    EXPECT_EQ(session->count(), library().count());
    EXPECT_EQ(session->settingsShare(), library().settingsShare());
    EXPECT_EQ(session->settingsLocal(), library().settingsLocal());
    EXPECT_EQ(session->userLog(), &library().userLog());
    EXPECT_EQ(session->storeContext(), library().moc());
    EXPECT_EQ(session->currency(), library().currency());
    EXPECT_EQ(session->deviceId(), library().deviceId());
    EXPECT_TRUE(session->isReady());
    EXPECT_FALSE(session->isClosed());

    library().close();
    opened.library.reset();
    opened.window.reset();
    EXPECT_TRUE(session->isClosed());
    EXPECT_FALSE(session->isReady());
    EXPECT_EQ(session->settingsShare(), nullptr);
    EXPECT_EQ(session->userLog(), nullptr);
    EXPECT_EQ(session->storeContext(), nullptr);
    EXPECT_EQ(session->count(), 0);
    EXPECT_EQ(session->emptyTrash(), 0);
    EXPECT_EQ(session->owner(), nullptr);
}
