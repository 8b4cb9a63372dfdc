/*
 * Checks that a list state announces its search text after a pause, once for a burst of changes,
 * and that the announcement identifies its sender. A small recorder subscribes to the default
 * notification center for the length of a test; the tests change the text, run the event loop
 * until something is heard, and then inspect the record.
 */
#include "documents/documentliststate.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "common/testsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

using tavrel::documents::DocumentListState;

namespace {

// What one announcement of the search text carried.
struct Heard
{
    QString text;
    // Compared by address only, to tell which state sent the text.
    const DocumentListState *from = nullptr;
};

// Subscribes for its own lifetime. The callback captures this, so the destructor has to unregister
// it, and heard is declared before the token so that it exists before the first delivery.
class Announcements
{
public:
    Announcements()
        : m_token(center().addObserver(tavrel::foundation::qz_didChangeSearchString,
                                       tavrel::foundation::QzNotificationQueue::posting,
                                       [this](const tavrel::foundation::QzNotification &n) {
                                           heard.push_back({n.object.toString(), DocumentListState::senderOf(n.userInfo)});
                                       }))
    {
    }
    ~Announcements() { center().removeObserver(m_token); }
    std::vector<Heard> heard;

private:
    static tavrel::foundation::QzNotificationCenter &center() { return tavrel::foundation::QzNotificationCenter::defaultCenter(); }
    tavrel::foundation::QzNotificationCenter::Token m_token;
};

} // namespace

TEST(DocumentListState, SearchTextIsDebouncedAndTermsAreAdded)
{
    Announcements announcements;
    DocumentListState state;
    // No event loop runs between these calls, so the three changes and the repeated "abc" fall
    // into one pause.
    for (const char *text : {"a", "ab", "abc"})
        state.setSearchString(QString::fromLatin1(text));
    state.setSearchString(QStringLiteral("abc"));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !announcements.heard.empty(); }));
    // One more round gives a surplus announcement the chance to show up before the count is
    // checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(announcements.heard.size(), 1u);
    EXPECT_EQ(announcements.heard.front().text, QStringLiteral("abc"));
    EXPECT_EQ(announcements.heard.front().from, &state);
    state.doAddSearchTerm(QStringLiteral("tag:x"));
    EXPECT_EQ(state.searchString(), QStringLiteral("abc tag:x"));
    // With empty text the added term stands alone, without a leading space.
    state.setSearchString(QString());
    state.doAddSearchTerm(QStringLiteral("y"));
    EXPECT_EQ(state.searchString(), QStringLiteral("y"));
}

// Two windows search apart: each announcement names the state it came from,
// and a state gone before its pause ended announces nothing.
TEST(DocumentListState, EachWindowsSearchIsItsOwn)
{
    Announcements announcements;
    DocumentListState first;
    auto second = std::make_unique<DocumentListState>();
    first.setSearchString(QStringLiteral("rent"));
    second->setSearchString(QStringLiteral("gone"));
    // Destroyed before the event loop runs, while its announcement is still pending; only "rent"
    // may be heard.
    second.reset();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !announcements.heard.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(announcements.heard.size(), 1u);
    EXPECT_EQ(announcements.heard.front().text, QStringLiteral("rent"));
    EXPECT_EQ(announcements.heard.front().from, &first);
    EXPECT_EQ(first.searchString(), QStringLiteral("rent"));
}
