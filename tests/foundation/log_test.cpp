/*
 * Checks that a log hub hands each line to its handlers in registration order, also while handlers
 * come and go, and that the assertion and dump macros reach the shared hub at their levels. The
 * hub tests use a hub of their own with TagHandlers that write into one Journal, so the order
 * across handlers can be compared. The macro tests add a LevelCapture to the shared hub and must
 * take it off again.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace tavrel::foundation;

namespace {

// Records which handler saw which line, in arrival order.
struct Journal
{
    // Guards only the adding, which several threads do at once; the tests read seen without it,
    // after the threads are joined.
    std::mutex lock;
    std::vector<std::pair<QString, QString>> seen; // handler tag, message
    void add(const QString &tag, const QString &msg)
    {
        std::lock_guard g(lock);
        seen.emplace_back(tag, msg);
    }
};

class TagHandler : public QzLogHandler
{
public:
    // The journal is held by reference, so it has to outlive the last line sent to this handler.
    TagHandler(QString tag, Journal &journal) : m_tag(std::move(tag)), m_journal(journal) {}
    void log(std::uint8_t, const char *, const char *, int, const std::optional<QString> &,
             const QString &message, const QVariant &) override
    {
        m_journal.add(m_tag, message);
        // Called after the entry is made and the journal's lock released. A line sent from onLine
        // comes back to the same journal on the same thread, and with the lock still held it would
        // block for ever; the order also puts a nested line behind its cause.
        if (onLine)
            onLine(message);
    }
    void flush() override { ++flushes; }
    std::function<void(const QString &)> onLine;
    int flushes = 0;

private:
    QString m_tag;
    Journal &m_journal;
};

// Keeps the level and text of the lines of the shared hub whose text starts with `prefix`.
struct LevelCapture : QzLogHandler
{
    explicit LevelCapture(QString p) : prefix(std::move(p)) {}
    // The shared hub may carry lines from elsewhere; the prefix keeps them out of the counts.
    QString prefix;
    std::vector<std::pair<std::uint8_t, QString>> lines;
    void log(std::uint8_t level, const char *, const char *, int, const std::optional<QString> &,
             const QString &m, const QVariant &) override
    {
        if (m.startsWith(prefix))
            lines.emplace_back(level, m);
    }
    void flush() override {}
};

void send(QzLogHub &hub, const QString &msg)
{
    // One fixed level will do, since TagHandler doesn't record it.
    hub.log(0x03, __FILE__, __func__, __LINE__, std::nullopt, msg, QVariant());
}

} // namespace

TEST(LogHub, DeliversOnceToEachDistinctHandlerInRegistrationOrder)
{
    QzLogHub hub;
    Journal j;
    auto a = std::make_shared<TagHandler>("a", j);
    auto b = std::make_shared<TagHandler>("b", j);
    hub.addHandler(a);
    hub.addHandler(b);
    hub.addHandler(a); // same object again: still one registration
    send(hub, "one");
    hub.flush();
    ASSERT_EQ(j.seen.size(), 2u);
    EXPECT_EQ(j.seen[0].first, "a");
    EXPECT_EQ(j.seen[1].first, "b");
    EXPECT_EQ(a->flushes, 1);
    EXPECT_EQ(b->flushes, 1);
}

TEST(LogHub, RemovalIsByIdentityAndUnknownHandlersAreIgnored)
{
    QzLogHub hub;
    Journal j;
    auto a = std::make_shared<TagHandler>("a", j);
    auto b = std::make_shared<TagHandler>("b", j);
    auto stranger = std::make_shared<TagHandler>("x", j);
    hub.addHandler(a);
    hub.addHandler(b);
    hub.removeHandler(stranger.get());
    // The unknown handler must not take a registered one with it.
    EXPECT_EQ(hub.handlerCount(), 2u);
    hub.removeHandler(a.get());
    send(hub, "after");
    ASSERT_EQ(j.seen.size(), 1u);
    EXPECT_EQ(j.seen[0].first, "b");
    hub.removeHandler(b.get());
    send(hub, "nobody listens"); // must not fail
    EXPECT_EQ(j.seen.size(), 1u);
}

TEST(LogHub, HandlerMayRegisterAndLogWhileHandlingWithoutDeadlock)
{
    QzLogHub hub;
    Journal j;
    auto first = std::make_shared<TagHandler>("first", j);
    auto late = std::make_shared<TagHandler>("late", j);
    first->onLine = [&](const QString &msg) {
        // Without this test the nested line would send another one in turn, and the recursion
        // would not end.
        if (msg == "trigger") {
            hub.addHandler(late);
            send(hub, "nested"); // re-entrant log from inside a handler
        }
    };
    hub.addHandler(first);
    send(hub, "trigger");
    send(hub, "next");
    // The handler added during delivery sees the nested line and later ones,
    // but not the line being delivered when it was added.
    std::vector<std::pair<QString, QString>> expected = {
        {"first", "trigger"}, {"first", "nested"}, {"late", "nested"}, {"first", "next"}, {"late", "next"}};
    EXPECT_EQ(j.seen, expected);
}

TEST(LogHub, ConcurrentLoggingAndRegistrationKeepEveryLine)
{
    QzLogHub hub;
    Journal j;
    auto keeper = std::make_shared<TagHandler>("k", j);
    // Registered before the threads start and never removed, so this handler must see each of the
    // 4 x 200 lines.
    hub.addHandler(keeper);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // A new handler in each round makes the list of handlers change while other
                // threads are sending.
                auto extra = std::make_shared<TagHandler>("e", j);
                hub.addHandler(extra);
                send(hub, "x");
                hub.removeHandler(extra.get());
            }
        });
    for (auto &t : threads)
        t.join();
    int kept = 0;
    // Only the keeper's entries have a fixed number: a line may also reach the short-lived
    // handlers of other threads, so the "e" entries vary from run to run.
    for (const auto &[tag, msg] : j.seen)
        kept += tag == "k";
    EXPECT_EQ(kept, 800);
}

TEST(LogHub, SoftAssertionLogsAnErrorOnlyWhenFalse)
{
    auto cap = std::make_shared<LevelCapture>("#softassert");
    QzLogHub::shared().addHandler(cap);
    QZ_ASSERT_SOFT(1 + 1 == 2, QStringLiteral("#softassert holds"));
    QZ_ASSERT_SOFT(1 + 1 == 3, QStringLiteral("#softassert broken"));
    // Removed before the checks, because a failing ASSERT leaves the test at once and the capture
    // would stay in the shared hub.
    QzLogHub::shared().removeHandler(cap.get());
    ASSERT_EQ(cap->lines.size(), 1u);
    EXPECT_EQ(cap->lines[0].first, 0x01);
    EXPECT_EQ(cap->lines[0].second, "#softassert broken");
}

TEST(LogHub, ValueDumpLogsThePrintedFormAtDebugLevel)
{
    // The dumped list is printed as a variant, so its line begins with this text.
    auto cap = std::make_shared<LevelCapture>("QVariant(");
    QzLogHub::shared().addHandler(cap);
    QZ_LOG_DUMP(QStringList({"a", "b"}));
    QzLogHub::shared().removeHandler(cap.get());
    ASSERT_EQ(cap->lines.size(), 1u);
    EXPECT_EQ(cap->lines[0].first, 0x7F);
    EXPECT_TRUE(cap->lines[0].second.contains("a")) << cap->lines[0].second.toStdString();
    EXPECT_TRUE(cap->lines[0].second.contains("b"));
}
