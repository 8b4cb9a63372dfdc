#include "copyfixture.h"

#include "create/librarycopy.h"
#include "create/newlibrary.h"
#include "create/statecreate.h"

#include "foundation/qzalert.h"
#include "storage/libraryverification.h"
#include "storage/qzstoragesystem.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

using namespace copytest;
using tavrel::create::CopyRequest;
using tavrel::foundation::QzScriptedAlertPresenter;

namespace {

// The libraries the shell was asked to open through the opener it hands over.
struct OpenerScope
{
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
    tavrel::create::QzLibraryOpener open = [urls = opened](const QUrl &url) { urls->append(url); };
};

size_t countOf(const QzScriptedAlertPresenter &alerts, QzScriptedAlertPresenter::Kind kind)
{
    size_t n = 0;
    for (const auto &record : alerts.records())
        n += record.kind == kind ? 1 : 0;
    return n;
}

void removeTransaction(const SourceLibrary &source, qint64 index)
{
    tavrel::storage::QzStorageSystem files(source.root);
    files.setFileExtension(QStringLiteral(".dat"));
    const QString client = files.qzStorageClientIdList().first();
    ASSERT_TRUE(QFile::remove(files.fileUrl(files.numberedPath(QStringLiteral("transactions"), client, index))));
}

} // namespace

// The full copy of a library with a missing transaction file fails; the
// user agrees to the repair, which clears the failed run's files, steps over
// the gap, says so and opens the copy.
TEST(SaveCopy, FailedFullCopyIsRepeatedInRepairModeWhenTheUserAgrees)
{
    OpenerScope opener;
    SourceLibrary source(QStringLiteral("save-repair"), false, true);
    const auto alerts = source.device.scriptedAlerts;
    alerts->queueAnswer(true);
    removeTransaction(source, 1);
    CopyRequest request;
    request.open = opener.open;
    request.target = newPlace(QStringLiteral("save-repair-copy"));
    request.openAfter = true;

    ASSERT_TRUE(tavrel::create::saveCopy(source.opened.library, request));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opener.opened->isEmpty(); }, 60000));
    EXPECT_EQ(*opener.opened, QList<QUrl>{QUrl::fromLocalFile(request.target)});
    EXPECT_EQ(countOf(*alerts, QzScriptedAlertPresenter::Kind::confirm), 1u);
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return countOf(*alerts, QzScriptedAlertPresenter::Kind::alert) == 1; }, 10000));
    auto copy = std::make_shared<tavrel::storage::QzStorageSystem>(request.target);
    copy->setFileExtension(QStringLiteral(".dat"));
    EXPECT_TRUE(tavrel::storage::verifyLibraryIntegrity(copy).passed());
}

// Declining the repair leaves the failed copy as it is and opens nothing.
TEST(SaveCopy, DeclinedRepairOpensNothing)
{
    OpenerScope opener;
    SourceLibrary source(QStringLiteral("save-decline"), false, true);
    const auto alerts = source.device.scriptedAlerts;
    alerts->queueAnswer(false);
    removeTransaction(source, 1);
    CopyRequest request;
    request.open = opener.open;
    request.target = newPlace(QStringLiteral("save-decline-copy"));
    request.openAfter = true;

    ASSERT_TRUE(tavrel::create::saveCopy(source.opened.library, request));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return countOf(*alerts, QzScriptedAlertPresenter::Kind::confirm) == 1; }, 60000));
    auto *modules = tavrel::import::ImportModules::of(*source.opened.library);
    ASSERT_TRUE(modules->waitForImports(std::chrono::seconds(20)));
    EXPECT_TRUE(opener.opened->isEmpty());
}

// A place that is the library is refused before the panel would clear it,
// with the reason shown, and nothing is queued.
TEST(SaveCopy, PlaceOfTheLibraryIsRefusedBeforeAnythingRuns)
{
    OpenerScope opener;
    SourceLibrary source(QStringLiteral("save-refused"), false, true);
    const auto alerts = source.device.scriptedAlerts;
    const QStringList before = filesBelow(source.root);
    CopyRequest request;
    request.open = opener.open;
    request.target = source.root;
    request.openAfter = true;

    EXPECT_FALSE(tavrel::create::saveCopy(source.opened.library, request));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return countOf(*alerts, QzScriptedAlertPresenter::Kind::error) == 1; }, 10000));
    EXPECT_EQ(filesBelow(source.root).join(QLatin1Char(' ')), before.join(QLatin1Char(' ')));
    EXPECT_TRUE(opener.opened->isEmpty());
}

// A stripped copy that fails is shown as failed and not opened.
TEST(SaveCopy, FailedStrippedCopyIsShownAndNotOpened)
{
    OpenerScope opener;
    SourceLibrary source(QStringLiteral("save-stripped-fails"), false, true);
    const auto alerts = source.device.scriptedAlerts;
    CopyRequest request;
    request.open = opener.open;
    // A file where the copy's folder would go: the place cannot be made.
    const QString blocked = testsupport::freshDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    request.target = blocked + QStringLiteral("/Copy.tavrelhub");
    request.stripHistory = true;
    request.openAfter = true;

    ASSERT_TRUE(tavrel::create::saveCopy(source.opened.library, request));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return countOf(*alerts, QzScriptedAlertPresenter::Kind::error) == 1; }, 60000));
    EXPECT_TRUE(opener.opened->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(request.target));
}

struct RequestCase
{
    const char *name;
    bool useEncryption;
    bool stripHistory;
    std::optional<QString> password;
    friend void PrintTo(const RequestCase &c, std::ostream *os) { *os << c.name; }
};

class CopyRequestFromPanel : public ::testing::TestWithParam<RequestCase>
{
};

// The library's password never carries over by itself: a copy is sealed
// only with what the user typed while encryption was on.
TEST_P(CopyRequestFromPanel, TakesThePasswordOnlyWithEncryptionOn)
{
    tavrel::create::StateCreate state;
    state.setMode(tavrel::create::StateCreateMode::duplicate);
    state.setPassword(QStringLiteral("typed password 123"));
    state.setPasswordConfirm(QStringLiteral("typed password 123"));
    state.setUseEncryption(GetParam().useEncryption);
    state.setStripHistory(GetParam().stripHistory);
    state.setRepairMode(true);
    const CopyRequest request = tavrel::create::copyRequestFrom(QStringLiteral("/tmp/x"), state);
    EXPECT_EQ(request.password, GetParam().password);
    EXPECT_EQ(request.stripHistory, GetParam().stripHistory);
}

INSTANTIATE_TEST_SUITE_P(
    SaveCopy, CopyRequestFromPanel,
    ::testing::Values(RequestCase{"EncryptionOff", false, false, std::nullopt},
                      RequestCase{"EncryptionOn", true, false, QStringLiteral("typed password 123")},
                      RequestCase{"StrippedEncryptionOn", true, true, QStringLiteral("typed password 123")}),
    [](const auto &info) { return std::string(info.param.name); });
