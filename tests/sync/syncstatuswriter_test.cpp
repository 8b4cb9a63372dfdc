/*
 * Checks when a client may write its status file: not from the moment a file is queued until the
 * store holds the stamps of what was stored. The parameterized test replays a list of steps on a
 * new SyncStatusWriter and then compares its two answers, mayWrite and fileInFlight. Where writing
 * is allowed it also writes and looks for the file. The death test covers a write at the wrong
 * moment and is built only where Qt's debug checks are on.
 */
#include "sync/syncstatuswriter.h"

#include "sync/syncstatus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace tavrel::sync;

namespace {

// What happens to a file of this client on its way to the disk.
enum class Step { queued, stored, persisted };

// Both flags describe the writer after the last step. They are not opposites: a file that is
// stored but not yet stamped is no longer in flight, yet still holds the status back.
struct RuleCase
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and each name once.
    const char *name;
    std::vector<Step> steps;
    bool mayWrite;
    bool fileInFlight;
};

class StatusWriteRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(StatusWriteRule, StatusWaitsForTheStampsOfEveryStoredFile)
{
    QTemporaryDir dir;
    SyncConfig config;
    config.statusFilePath = dir.filePath(QStringLiteral("status.json"));
    SyncStatusWriter writer(config);
    for (const Step step : GetParam().steps) {
        switch (step) {
        case Step::queued:
            writer.fileQueued();
            break;
        case Step::stored:
            writer.fileStored();
            break;
        case Step::persisted:
            writer.stampsPersisted();
            break;
        }
    }
    EXPECT_EQ(writer.mayWrite(), GetParam().mayWrite);
    EXPECT_EQ(writer.fileInFlight(), GetParam().fileInFlight);
    if (writer.mayWrite()) {
        EXPECT_TRUE(writer.write(SyncStatus::makeNew(QUrl::fromLocalFile(dir.path()), 5)));
        EXPECT_TRUE(QFile::exists(config.statusFilePath));
    }
}

// The cases with two files show that files are counted: two queued and one stored still leaves one
// in flight. One persisted step then covers both stored files.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusWriteRule,
    ::testing::Values(RuleCase{"nothingQueued", {}, true, false},
                      RuleCase{"fileQueued", {Step::queued}, false, true},
                      // Stored, but the store does not hold its stamps yet:
                      // a status naming it would run ahead of the store.
                      RuleCase{"fileStored", {Step::queued, Step::stored}, false, false},
                      RuleCase{"stampsPersisted", {Step::queued, Step::stored, Step::persisted}, true, false},
                      RuleCase{"nextFileQueued", {Step::queued, Step::stored, Step::persisted, Step::queued}, false,
                               true},
                      RuleCase{"twoFilesOneStored", {Step::queued, Step::queued, Step::stored}, false, true},
                      RuleCase{"twoFilesPersistedTogether",
                               {Step::queued, Step::queued, Step::stored, Step::stored, Step::persisted}, true,
                               false}),
    [](const auto &info) { return std::string(info.param.name); });

#ifndef QT_NO_DEBUG
TEST(StatusWriteRuleDeathTest, WritingAheadOfTheStoreStopsADebugBuild)
{
    // This style starts the test program anew for the child process instead of only forking it,
    // which holds up when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    SyncConfig config;
    config.statusFilePath = dir.filePath(QStringLiteral("status.json"));
    SyncStatusWriter writer(config);
    writer.fileQueued();
    writer.fileStored();
    // The write runs in the child process, which must die with "mayWrite" in its error output;
    // this process goes on.
    EXPECT_DEATH(writer.write(SyncStatus::makeNew(QUrl::fromLocalFile(dir.path()), 5)), "mayWrite");
    EXPECT_FALSE(QFile::exists(config.statusFilePath));
}
#endif

} // namespace
