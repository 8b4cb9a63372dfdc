// A hook nobody installed says so the first time it is needed, instead of
// the quiet default answer alone.
#include "foundation/qzhooks.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

using namespace tavrel::foundation;

TEST(Hooks, AMissingHookWarnsOnceNamingIt)
{
    testsupport::LogCapture log;
    qzWarnHookMissing("hooksTestOnly");
    qzWarnHookMissing("hooksTestOnly");
    EXPECT_EQ(log.messages().filter(QStringLiteral("hook hooksTestOnly is not installed")).size(), 1);
    qzNoteHookInstalled("hooksTestInstalled", true);
    qzWarnHookMissing("hooksTestInstalled");
    EXPECT_TRUE(log.messages().filter(QStringLiteral("hooksTestInstalled")).isEmpty());
}
