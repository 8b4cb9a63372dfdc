// The dashboard's commands without its web view: the net/gross choice of
// this device and saving the dashboard's PDF where the user says.
#include "support/libraryfixture.h"
#include "support/webdoubles.h"

#include "foundation/qzalert.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/localschema.h"
#include "web/dashboardactions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Drives the dashboard's commands against a freshly opened library, with scripted alerts and file
// panels in place of real ones. The fixture holds the alerts, the panels and a temporary folder,
// and actions() wires the first two to the library. One test flips the net/gross setting and reads
// it back from the local settings record. The SavePdf rows script the panel's answer, save, and
// then check the callback, the proposed name, the alert count and the disk.
class DashboardActionsTest : public librarytest::FreshLibraryTest
{
protected:
    tavrel::web::DashboardActions actions()
    {
        // A new object per call: what a test inspects afterwards, such as recorded alerts, lives
        // in the fixture's shared doubles.
        return tavrel::web::DashboardActions({opened.library, alerts, panels});
    }
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    std::shared_ptr<ScriptedFilePanels> panels = std::make_shared<ScriptedFilePanels>();
    QTemporaryDir dir;
};

TEST_F(DashboardActionsTest, NetOrGrossIsStoredForThisDevice)
{
    auto dashboard = actions();
    EXPECT_FALSE(dashboard.dashboardAmountsNet());
    dashboard.setDashboardAmountsNet(true);
    EXPECT_TRUE(dashboard.dashboardAmountsNet());
    EXPECT_TRUE(library().settingsLocal()->lDashboardAmountsNet());
    dashboard.setDashboardAmountsNet(false);
    EXPECT_FALSE(library().settingsLocal()->lDashboardAmountsNet());
}

struct SaveRow
{
    const char *name;
    const char *path; // relative to the test folder; null: cancelled
    bool written;
    std::size_t alerts;
};

class SavePdf : public DashboardActionsTest, public ::testing::WithParamInterface<SaveRow>
{
};

TEST_P(SavePdf, WrittenOrTold)
{
    const SaveRow row = GetParam();
    // Leaving savePath unset is how the scripted panel plays a cancel.
    if (row.path)
        panels->savePath = dir.filePath(QString::fromLatin1(row.path));
    // Empty until the callback runs, so a missing answer differs from an answer of false. It is
    // checked right after savePDF, which must therefore call back before it returns.
    std::optional<bool> written;
    actions().savePDF(QByteArray("%PDF-1.7 dashboard"), [&written](bool ok, const QString &) { written = ok; });
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, row.written);
    EXPECT_EQ(panels->proposedNames, QStringList{QStringLiteral("Dashboard.pdf")});
    EXPECT_EQ(alerts->records().size(), row.alerts);
    if (row.written) {
        QFile file(*panels->savePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.7 dashboard"));
    } else {
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, SavePdf,
                         ::testing::Values(SaveRow{"chosenPlace", "Dashboard.pdf", true, 0},
                                           SaveRow{"cancelled", nullptr, false, 0},
                                           SaveRow{"unwritablePlaceAlerts", "missing/Dashboard.pdf", false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
