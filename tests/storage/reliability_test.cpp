#include "storage/libraryverification.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"

#include "common/testsupport.h"
#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

#include <random>

using testsupport::LogCapture;

using namespace tavrel::storage;

// A writer killed at random moments leaves only whole files: the chain
// verifies, every stored file opens and checks out, and a restarted writer
// continues from where the killed one stopped.
TEST(Reliability, WriterKilledAtRandomMomentsLeavesNoHalfWrittenFile)
{
    const QString root = testsupport::freshDir("killed");
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> pause(30, 350);
    int killed = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(TAVREL_KILLWRITER), {root});
        ASSERT_TRUE(writer.waitForStarted());
        if (writer.waitForFinished(pause(random))) {
            FAIL() << "writer ended by itself: " << writer.readAllStandardError().toStdString();
        }
        writer.kill(); // SIGKILL: no cleanup of any kind runs
        writer.waitForFinished();
        ++killed;
    }
    QProcess finisher;
    finisher.start(QStringLiteral(TAVREL_KILLWRITER), {root, QStringLiteral("3")});
    ASSERT_TRUE(finisher.waitForFinished(30000));
    ASSERT_EQ(finisher.exitCode(), 0) << finisher.readAllStandardError().toStdString();

    auto storage = std::make_shared<QzStorageSystem>(root);
    const SyncInfoFile info = readInfoFile(*storage);
    ASSERT_TRUE(info.encryption);
    ASSERT_TRUE(storage->tryUnlock(QStringLiteral("kill test"), *info.encryption));
    LogCapture log;
    const LibraryVerificationResult result = verifyLibraryIntegrity(storage);
    EXPECT_TRUE(result.passed()) << log.messages().join('\n').toStdString();
    EXPECT_GE(result.transactionsChecked, 3);
    EXPECT_EQ(result.assetsFound.size(), result.assetsReferenced.size());
    EXPECT_EQ(killed, 8);

    // Every file under a stored name is whole: it opens under the key.
    int stored = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QRegularExpression numbered(QStringLiteral("^\\d+\\.dat$"));
    while (it.hasNext()) {
        it.next();
        if (!numbered.match(it.fileName()).hasMatch())
            continue;
        QFile f(it.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_NO_THROW(storage->openStored(f.readAll())) << it.filePath().toStdString();
        ++stored;
    }
    EXPECT_EQ(stored, result.transactionsChecked + result.assetsFound.size());
}
