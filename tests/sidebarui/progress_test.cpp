// The import progress below the sidebar, fed by the library's real import
// queue.
#include "sidebarui_support.h"

#include "sidebar/ui/importprogresscontrols.h"

#include "common/testsupport.h"
#include "import/queue/kvimport.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

using namespace sidebaruitest;
using namespace tavrel::sidebar::ui;

namespace {

// One report to the controls and what they must show afterwards. The name also ends the test's
// name, where gtest takes only letters, digits and underscores and no duplicates.
struct ProgressRow
{
    const char *name;
    bool stoppedBefore;
    // Stands before value here, while handleProgress takes the value first.
    double max;
    double value;
    bool indicatorShown;
    bool indeterminate;
    bool stopShown;
    bool archivedShown;
    const char *words; // shown with the bar; none while it is hidden
};
// Lets gtest print the row's name in a failure message instead of its raw bytes.
std::ostream &operator<<(std::ostream &os, const ProgressRow &row) { return os << row.name; }

// SidebarLibraryTest already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class ImportProgress : public SidebarLibraryTest, public ::testing::WithParamInterface<ProgressRow>
{
};

} // namespace

TEST_P(ImportProgress, ShowsTheBacklog)
{
    const ProgressRow &row = GetParam();
    KVImportProgressControls controls;
    controls.follow(&installation->importer());
    // isVisible() needs the parent to be shown as well, so without this the visibility checks
    // below would read false.
    controls.show();
    if (row.stoppedBefore) {
        controls.handleProgress(0, 5);
        // Held imports would keep the stop from finishing; the queue is
        // empty here, so the stop ends at once and is then followed.
        controls.doStopImport();
        // The test runs no event loop between the stop and the next report, so that report has to
        // meet a stop still under way.
        EXPECT_TRUE(controls.cancelled());
    }
    controls.handleProgress(row.value, row.max);
    EXPECT_EQ(controls.progressIndicator()->isVisible(), row.indicatorShown);
    // A Qt progress bar whose minimum and maximum are both 0 draws as busy, so the maximum tells
    // the indeterminate state.
    EXPECT_EQ(controls.progressIndicator()->maximum() == 0, row.indeterminate);
    EXPECT_EQ(controls.progressStop()->isVisible(), row.stopShown);
    EXPECT_EQ(controls.archivedButton()->isVisible(), row.archivedShown);
    EXPECT_EQ(controls.progressText()->isVisible(), row.words != nullptr);
    if (row.words) {
        EXPECT_EQ(controls.progressText()->text().toStdString(), row.words);
    }
    // A busy bar holds maximum 0 whatever was reported: single_import reports 0 of 1. A measured
    // bar keeps its numbers even when hidden, as with 5 of 5 in batch_done.
    if (!row.indeterminate) {
        EXPECT_EQ(controls.progressIndicator()->value(), int(row.value));
        EXPECT_EQ(controls.progressIndicator()->maximum(), int(row.max));
    }
}

// In a batch of five, 0 done gives a busy bar, 2 a measured one with a count, and 5 hides the bar
// and brings the archived button back. Once stopped, even 3 of 5 is busy again.
INSTANTIATE_TEST_SUITE_P(Rows, ImportProgress,
                         ::testing::Values(ProgressRow{"idle", false, 0, 0, false, true, false, true, nullptr},
                                           ProgressRow{"single_import", false, 1, 0, true, true, true, false, "Importing…"},
                                           ProgressRow{"batch_started", false, 5, 0, true, true, true, false, "Importing…"},
                                           ProgressRow{"batch_two_of_five", false, 5, 2, true, false, true, false,
                                                       "2 of 5 imported"},
                                           ProgressRow{"batch_done", false, 5, 5, false, false, false, true, nullptr},
                                           ProgressRow{"stopped_batch", true, 5, 3, true, true, false, false, "Stopping…"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SidebarLibraryTest, StoppingAnEmptyQueueComesBackIdle)
{
    KVImportProgressControls controls;
    controls.follow(&installation->importer());
    controls.show();
    controls.handleProgress(1, 4);
    controls.doStopImport();
    EXPECT_FALSE(controls.progressStop()->isVisible());
    // The test sends no further report, so the controls must leave "1 of 4" by themselves when the
    // stop ends.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controls.cancelled(); }, 10000));
    EXPECT_FALSE(controls.progressIndicator()->isVisible());
    EXPECT_TRUE(controls.archivedButton()->isVisible());
}

// The bar is dimmed while a stop is under way and only then: before any
// stop it was drawn at Qt's default of 0.7.
struct FadeRow
{
    const char *name;
    bool stop;
    // Waits for the stop to end and then reports 1 of 4, as a new batch would.
    bool waitForStop;
    double opacity;
};
std::ostream &operator<<(std::ostream &os, const FadeRow &row) { return os << row.name; }

class ImportProgressFade : public SidebarLibraryTest, public ::testing::WithParamInterface<FadeRow>
{
};

TEST_P(ImportProgressFade, DimsTheBarOnlyWhileStopping)
{
    const FadeRow &row = GetParam();
    KVImportProgressControls controls;
    controls.follow(&installation->importer());
    controls.show();
    controls.handleProgress(2, 5);
    // Clicking the button, unlike calling doStopImport, also covers its connection to the stop.
    if (row.stop)
        QTest::mouseClick(controls.progressStop(), Qt::LeftButton);
    if (row.waitForStop) {
        ASSERT_TRUE(testsupport::spinUntil([&] { return !controls.cancelled(); }, 10000));
        controls.handleProgress(1, 4);
    }
    const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(controls.progressIndicator()->graphicsEffect());
    // The cast gives null for a missing effect or one of another kind, so the bar must carry an
    // opacity effect even in the undimmed rows.
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->opacity(), row.opacity);
}

INSTANTIATE_TEST_SUITE_P(Rows, ImportProgressFade,
                         ::testing::Values(FadeRow{"running", false, false, 1.0}, FadeRow{"stopping", true, false, 0.5},
                                           FadeRow{"running_again_after_a_stop", true, true, 1.0}),
                         [](const auto &info) { return std::string(info.param.name); });
