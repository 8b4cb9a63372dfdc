/*
 * Covers the log shown to the user: a store that keeps the entries and signals around changes, and
 * a handler that feeds it from the general log. The handler passes on the user levels and errors,
 * and leaves the adding to the event loop of the main thread. That is why the handler tests have
 * to run the loop before they look at the store.
 */
#include "foundation/userlog.h"


#include "common/testsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace tavrel::foundation;

namespace {

// How often the store told its watchers (the sidebar's badge of the log
// among them) that it changed.
struct BadgeCounter
{
    int count = 0;
    explicit BadgeCounter(UserLogStore &store)
    {
        // The lambda holds this counter's address and the connection has no context object, so the
        // counter must not be copied or moved and must outlive the last change the store signals.
        QObject::connect(&store, &UserLogStore::changed, [this] { ++count; });
    }
};

QStringList messages(const std::vector<UserLogEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.message;
    return out;
}

} // namespace

TEST(UserLogStore, SkipsEmptyMessagesAndRepeatsOfTheNewestEntry)
{
    struct Row
    {
        const char *name;
        std::vector<std::pair<UserLogLevel, QString>> adds;
        QStringList kept;
        int badges;
        bool warnings;
    };
    // Just the newest entry is compared, and by text alone: A, B, A stays whole, while A as info
    // and again as error keeps the info entry, so no warning is reported. Skipped messages do not
    // signal a change.
    const std::vector<Row> rows = {
        {"repeat shows once", {{UserLogLevel::warn, "A"}, {UserLogLevel::warn, "A"}}, {"A"}, 1, true},
        {"A B A keeps all", {{UserLogLevel::info, "A"}, {UserLogLevel::info, "B"}, {UserLogLevel::info, "A"}}, {"A", "B", "A"}, 3, false},
        {"same text other level skipped", {{UserLogLevel::info, "A"}, {UserLogLevel::error, "A"}}, {"A"}, 1, false},
        {"empty ignored", {{UserLogLevel::error, ""}, {UserLogLevel::warn, ""}, {UserLogLevel::info, ""}}, {}, 0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A new store per row, since the newest entry of one row would affect the next.
        UserLogStore store;
        BadgeCounter badges(store);
        for (const auto &[level, msg] : r.adds) {
            switch (level) {
            case UserLogLevel::info: store.info(msg); break;
            case UserLogLevel::warn: store.warn(msg); break;
            case UserLogLevel::error: store.error(msg); break;
            }
        }
        EXPECT_EQ(messages(store.entries()), r.kept);
        EXPECT_EQ(badges.count, r.badges);
        EXPECT_EQ(store.hasWarningsOrErrors(), r.warnings);
    }
}

TEST(UserLogStore, FiltersByMinimumLevelAndClearResetsAndAnnounces)
{
    UserLogStore store;
    store.info("i", 5);
    store.warn("w");
    store.error("e");
    EXPECT_EQ(messages(store.entries(std::nullopt)), QStringList({"i", "w", "e"}));
    EXPECT_EQ(messages(store.entries(UserLogLevel::warn)), QStringList({"w", "e"}));
    EXPECT_EQ(messages(store.entries(UserLogLevel::error)), QStringList({"e"}));
    EXPECT_EQ(store.warningAndErrorCount(), 2);
    EXPECT_EQ(store.entries().front().userInfo.toInt(), 5);
    // Entries get their own ids, so views can tell them apart.
    EXPECT_NE(store.entries()[0].id, store.entries()[1].id);

    // Connected after the three adds, so it counts the two clears below and nothing before them.
    BadgeCounter badges(store);
    int willChange = 0;
    const auto watch = QObject::connect(&store, &UserLogStore::willChange, [&] {
        ++willChange;
        EXPECT_EQ(store.entries().size(), 3u); // announced before the change
    });
    store.clear();
    EXPECT_TRUE(store.entries().empty());
    EXPECT_FALSE(store.hasWarningsOrErrors());
    EXPECT_EQ(willChange, 1);
    // The second clear starts from an empty store, where the check for three entries in this
    // lambda would fail.
    QObject::disconnect(watch);
    store.clear(); // already empty: still announces the badge
    EXPECT_EQ(badges.count, 2);
}

TEST(UserLogHandler, KeepsOnlyUserLevelsAndAddsThemOnTheMainThread)
{
    UserLogStore store;
    auto handler = std::make_shared<UserLogHandler>(&store);
    // The hub is shared by the process; the handler is removed below, before the local store goes.
    QzLogHub::shared().addHandler(handler);
    // The plain debug, warning and info lines must not show up for the user; the error must,
    // although it has no user level.
    QZ_LOG_DEBUG(QStringLiteral("debug"));
    QZ_LOG_WARNING(QStringLiteral("plain warning"));
    QZ_LOG_INFO(QStringLiteral("plain info"));
    QZ_LOG_ERROR(QStringLiteral("broken"));
    std::thread worker([] {
        QZ_LOG_INFO_DATA(::tavrel::foundation::QzLogLevel::userWarning, QStringLiteral("#sync see help"),
                         QVariant(QStringLiteral("https://help.example/help#sync")));
        QZ_LOG_USER_INFO(QStringLiteral("imported"));
    });
    worker.join();
    // Joining the worker proves that all lines were logged, yet even the error from this thread is
    // still waiting in the queue.
    EXPECT_TRUE(store.entries().empty()); // nothing is added off the main loop
    ASSERT_TRUE(testsupport::spinUntil([&] { return store.entries().size() == 3; }));
    QzLogHub::shared().removeHandler(handler.get());
    const auto &e = store.entries();
    // The main thread logged its error before the worker started, so the order is fixed.
    EXPECT_EQ(messages(e), QStringList({"broken", "#sync see help", "imported"}));
    EXPECT_EQ(e[0].level, UserLogLevel::error);
    EXPECT_EQ(e[1].level, UserLogLevel::warn);
    EXPECT_EQ(e[1].userInfo.toString(), "https://help.example/help#sync");
    EXPECT_EQ(e[2].level, UserLogLevel::info);
    EXPECT_TRUE(store.hasWarningsOrErrors());
}

TEST(UserLogHandler, LinesAfterTheStoreIsGoneAreDropped)
{
    auto store = std::make_unique<UserLogStore>();
    UserLogHandler handler(store.get());
    handler.log(0x07, "f", "fn", 1, std::nullopt, "late", QVariant());
    // The line above is queued but not yet delivered when the store is destroyed.
    store.reset();
    QCoreApplication::processEvents(); // the queued line finds no store and does nothing
    handler.log(0x01, "f", "fn", 2, std::nullopt, "later", QVariant());
    QCoreApplication::processEvents();
    // There is no value to compare: the test passes by getting here without touching the destroyed
    // store.
    SUCCEED();
}
