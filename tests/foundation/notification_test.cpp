/*
 * Checks a notification centre, the observer object that groups registrations with the default
 * centre, and a two-way name mapper. Observers on the posting queue run on the thread that posts;
 * those on the main queue run on the main thread, at once if the post is made there and otherwise
 * through its event loop. QzNotificationObserver numbers its registrations in the log and removes
 * them when it is destroyed, so its tests compare both the calls and the captured lines.
 */
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/notificationobserver.h"
#include "foundation/stringmapper.h"
#include "foundation/mainthread.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testsupport::LogCapture;

using namespace tavrel::foundation;

namespace {
// Names the centre only passes on: those of three view commands a window
// posts to its own views.
const QString qz_shouldUpdateView = QStringLiteral("qz_shouldUpdateView");
const QString qz_shouldUpdateTree = QStringLiteral("qz_shouldUpdateTree");
const QString qz_shouldUpdateBadge = QStringLiteral("qz_shouldUpdateBadge");
} // namespace

TEST(NotificationCenter, MainQueueObserversRunOnMainWhateverThreadPosts)
{
    QzNotificationCenter center;
    std::atomic<int> onMain{0}, onPoster{0};
    QVariant object;
    QVariantMap info;
    auto mainToken = center.addObserver("n", QzNotificationQueue::main, [&](const QzNotification &n) {
        // Counts only on the right thread, so a delivery on the wrong one shows up as a missing
        // count.
        if (qzIsMainThread())
            ++onMain;
        object = n.object;
        info = n.userInfo;
    });
    auto postingToken = center.addObserver("n", QzNotificationQueue::posting, [&](const QzNotification &) {
        if (!qzIsMainThread())
            ++onPoster;
    });
    center.addObserver("other", QzNotificationQueue::main, [&](const QzNotification &) { ADD_FAILURE(); });
    std::thread poster([&] { center.post("n", QStringLiteral("uid1"), {{"max", 3}, {"value", 1}}); });
    poster.join();
    // Already counted without the loop turning, as this observer ran inside post on the poster's
    // thread; the main-queue one needs the loop, hence the wait that follows.
    EXPECT_EQ(onPoster, 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return onMain == 1; }));
    EXPECT_EQ(object.toString(), "uid1");
    EXPECT_EQ(info.value("max").toInt(), 3);
    // Posted on the main thread, a main-queue observer runs before post returns.
    center.post("n");
    // Goes from 1 to 2 with no turn of the loop in between.
    EXPECT_EQ(onMain, 2);
    center.removeObserver(mainToken);
    center.removeObserver(postingToken);
    EXPECT_EQ(center.observerCount("n"), 0u);
}

TEST(NotificationCenter, RemovedObserverGetsNoNotificationAlreadyOnItsWay)
{
    QzNotificationCenter center;
    int calls = 0;
    auto token = center.addObserver("n", QzNotificationQueue::main, [&](const QzNotification &) { ++calls; });
    std::thread poster([&] { center.post("n"); });
    poster.join(); // the delivery is queued to the main loop now
    // Removed between queuing and delivery: the loop then handles a delivery whose observer is
    // gone and must not call it.
    center.removeObserver(token);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, SelectionInfoTravelsAsTheObject)
{
    QzNotificationCenter center;
    qz_didUpdateDocumentsSelectionInfo got;
    auto token = center.addObserver(qz_didUpdateDocumentsSelection, QzNotificationQueue::main,
                                    [&](const QzNotification &n) { got = n.object.value<qz_didUpdateDocumentsSelectionInfo>(); });
    const qz_didUpdateDocumentsSelectionInfo sent{true, {"a", "b"}};
    center.post(qz_didUpdateDocumentsSelection, QVariant::fromValue(sent));
    // A failed conversion would leave a default-constructed value, which lacks the two uids.
    EXPECT_EQ(got, sent);
    center.removeObserver(token);
}

TEST(NotificationObserver, NamesAreNumberedAndRegistrationsAreLoggedAndCounted)
{
    LogCapture capture;
    // Held by pointer so that it can be destroyed in mid-test, while the capture still records
    // what its end logs.
    auto first = std::make_unique<QzNotificationObserver>("list");
    QzNotificationObserver second("list");
    // Two observers with the same label get different names, which lets their log lines be told
    // apart.
    EXPECT_NE(first->name(), second.name());
    const QString name = first->name();
    int calls = 0;
    for (const QString &n : {qz_shouldUpdateView, qz_shouldUpdateTree, qz_shouldUpdateBadge})
        first->addObserver(n, QzNotificationQueue::main, [&](const QzNotification &) { ++calls; });
    QzNotificationCenter::defaultCenter().post(qz_shouldUpdateTree);
    EXPECT_EQ(calls, 1);
    first.reset();
    QzNotificationCenter::defaultCenter().post(qz_shouldUpdateTree);
    // Still 1: destroying the observer has ended its registrations, with no explicit removal.
    EXPECT_EQ(calls, 1);

    QStringList mine;
    for (const QString &m : capture.messages())
        if (m.startsWith("#obs " + name + " "))
            mine << m;
    // Numbers start at 1 for each observer object, and removal goes backwards from the last
    // registration.
    const QStringList expected = {
        "#obs " + name + " - init",
        "#obs " + name + " - adding observer 1 to qz_shouldUpdateView",
        "#obs " + name + " - adding observer 2 to qz_shouldUpdateTree",
        "#obs " + name + " - adding observer 3 to qz_shouldUpdateBadge",
        "#obs " + name + " - deinit, removing 3 observers",
        "#obs " + name + " - removing observer 3",
        "#obs " + name + " - removing observer 2",
        "#obs " + name + " - removing observer 1",
    };
    EXPECT_EQ(mine, expected);
}

TEST(NotificationObserver, RemoveObserversLeavesItUsableAndCountingFromOne)
{
    LogCapture capture;
    QzNotificationObserver obs("window");
    obs.removeObservers(); // empty: nothing logged
    int calls = 0;
    obs.addObserver(qz_shouldUpdateView, QzNotificationQueue::main, [&](const QzNotification &) { ++calls; });
    obs.removeObservers();
    // Adds 10 where the first one added 1, so the total tells who ran: 10 means only the new
    // observer, 11 would mean both.
    obs.addObserver(qz_shouldUpdateView, QzNotificationQueue::main, [&](const QzNotification &) { calls += 10; });
    QzNotificationCenter::defaultCenter().post(qz_shouldUpdateView);
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(obs.observerCount(), 1);
    // Number 1 is given twice, so the count starts over after a removal.
    EXPECT_EQ(capture.messages().filter("adding observer 1 to").size(), 2);
    // Only the one real removal: the call on the empty observer logged nothing, and the present
    // registration is still in place.
    EXPECT_EQ(capture.messages().filter("removing observer").size(), 1);
}

TEST(StringMapper, LaterPairsWinInEachDirectionAndUnknownNamesPassThrough)
{
    // Each direction keeps its own last entry. x is written for a and then for b, so it maps back
    // to b, while a still maps to x: going there and back turns a into b. c ends at z, but y still
    // leads back to c.
    const QZStringMapper m({{"a", "x"}, {"b", "x"}, {"c", "y"}, {"c", "z"}});
    EXPECT_EQ(m.toExternal("a"), "x");
    EXPECT_EQ(m.toExternal("b"), "x");
    EXPECT_EQ(m.toInternal("x"), "b");
    EXPECT_EQ(m.toExternal("c"), "z");
    EXPECT_EQ(m.toInternal("y"), "c"); // the earlier external name still maps back
    // A name without a pair comes back unchanged, so a caller can't tell from the result whether
    // it was known.
    EXPECT_EQ(m.toExternal("unknown"), "unknown");
    EXPECT_EQ(m.toInternal("unknown"), "unknown");
}
