// A hook nobody installed says so the first time it is needed, instead of
// the quiet default answer alone.
#include "foundation/qzbundle.h"
#include "foundation/qzhooks.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

using namespace tavrel::foundation;

TEST(Hooks, AMissingHookWarnsOnceNamingIt)
{
    testsupport::LogCapture log;
    qzSetURLOpener({});
    EXPECT_FALSE(qzIsHookInstalled(QStringLiteral("urlOpener")));
    EXPECT_FALSE(qzOpenURLString(QStringLiteral("https://example.org/")));
    EXPECT_FALSE(qzOpenURLString(QStringLiteral("https://example.org/again")));
    EXPECT_EQ(log.messages().filter(QStringLiteral("hook urlOpener is not installed")).size(), 1);

    qzSetURLOpener([](const QUrl &) { return true; });
    EXPECT_TRUE(qzIsHookInstalled(QStringLiteral("urlOpener")));
    EXPECT_TRUE(qzOpenURLString(QStringLiteral("https://example.org/")));
    qzSetURLOpener({});
}
