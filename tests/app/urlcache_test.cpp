/*
 * Runs two update checks in a row against a test HTTPS feed and counts the requests that reach it,
 * showing when the second is answered without the network. The parameterised test covers a cache
 * folder, no cache, and a folder deleted between the checks. Each row works in a folder of its own
 * and swaps the process-wide TLS configuration while it runs. A separate test pins the cache
 * limits and folder name.
 */
#include "app/updatecheck.h"
#include "app/urlcache.h"

#include "foundation/userdefaults.h"

#include "common/testsupport.h"
#include "support/reportinbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QSslConfiguration>

using namespace tavrel::app;

namespace {

// The process's TLS trust for the length of a test: the update checker uses
// the default configuration, as the product does.
class TrustedFor
{
public:
    // The old configuration is copied before the body replaces it, so the destructor can restore
    // it even when a failed ASSERT leaves the test early.
    explicit TrustedFor(const QSslConfiguration &configuration) : m_before(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~TrustedFor() { QSslConfiguration::setDefaultConfiguration(m_before); }

private:
    QSslConfiguration m_before;
};

struct CacheRow
{
    const char *name;
    bool cached;
    int requestsForTwoChecks;
    // The cache folder is cleaned away between the checks: the reply is
    // still known in memory.
    bool diskLostBetween = false;
};

class UpdateFeedCache : public ::testing::TestWithParam<CacheRow> {};

TEST_P(UpdateFeedCache, ASecondCheckWithinTheFeedsFreshnessIsAnsweredFromTheCache)
{
    const CacheRow &row = GetParam();
    const QString dir = testsupport::freshDir(QStringLiteral("urlcache-") + QString::fromLatin1(row.name));
    ReportInbox feed(true);
    const TrustedFor trusted(feed.trusting());
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    defaults.setValue(QStringLiteral("SUFeedURL"), feed.address("https"));
    UpdateChecker checker(defaults);
    if (row.cached)
        checker.setURLCacheFolder(dir + QStringLiteral("/urls"));
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    QSignalSpy newer(&checker, &UpdateChecker::newerVersionAvailable);
    for (int check = 1; check <= 2; ++check) {
        checker.checkNow();
        // The signal may already be recorded when checkNow returns; wait would then need a further
        // one, so the count is looked at first.
        ASSERT_TRUE(finished.size() >= check || finished.wait(10000));
        EXPECT_TRUE(finished.last().first().toBool());
        if (check == 1 && row.diskLostBetween) {
            ASSERT_TRUE(QDir(dir + QStringLiteral("/urls")).removeRecursively());
        }
    }
    EXPECT_EQ(newer.size(), 2) << "the cached feed reads as the fetched one";
    EXPECT_EQ(feed.getCount(), row.requestsForTwoChecks);
    if (row.cached && !row.diskLostBetween) {
        EXPECT_FALSE(QDir(dir + QStringLiteral("/urls")).isEmpty());
    }
}

// The name ends up in both the test name and the folder, so keep it unique, with only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, UpdateFeedCache,
                         ::testing::Values(CacheRow{"with_the_cache", true, 1}, CacheRow{"without_a_cache", false, 2},
                                           CacheRow{"from_memory_once_the_disk_lost_it", true, 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(URLCache, KeepsTwentyMebibytesInTheCacheLocationAndFourInMemory)
{
    // 20 * 1024 * 1024 = 20971520, and 4 * 1024 * 1024 = 4194304.
    EXPECT_EQ(kURLCacheDiskBytes, 20971520);
    EXPECT_EQ(kURLCacheMemoryBytes, 4194304);
    EXPECT_TRUE(urlCacheFolder().endsWith(QLatin1String("/urls")));
}

} // namespace
