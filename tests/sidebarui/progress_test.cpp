// The import progress below the sidebar, fed by the library's real import
// queue.
#include "sidebarui_support.h"

#include "sidebar/ui/importprogresscontrols.h"

#include "common/testsupport.h"
#include "import/queue/kvimport.h"

using namespace sidebaruitest;
using namespace tavrel::sidebar::ui;

namespace {

struct ProgressRow
{
    const char *name;
    bool stoppedBefore;
    double max;
    double value;
    bool indicatorShown;
    bool indeterminate;
    bool stopShown;
    bool archivedShown;
    const char *words; // shown with the bar; none while it is hidden
};
std::ostream &operator<<(std::ostream &os, const ProgressRow &row) { return os << row.name; }

class ImportProgress : public SidebarLibraryTest, public ::testing::WithParamInterface<ProgressRow>
{
};

} // namespace

TEST_P(ImportProgress, ShowsTheBacklog)
{
    const ProgressRow &row = GetParam();
    KVImportProgressControls controls;
    controls.follow(&installation->importer());
    controls.show();
    if (row.stoppedBefore) {
        controls.handleProgress(0, 5);
        // Held imports would keep the stop from finishing; the queue is
        // empty here, so the stop ends at once and is then followed.
        controls.doStopImport();
        EXPECT_TRUE(controls.cancelled());
    }
    controls.handleProgress(row.value, row.max);
    EXPECT_EQ(controls.progressIndicator()->isVisible(), row.indicatorShown);
    EXPECT_EQ(controls.progressIndicator()->maximum() == 0, row.indeterminate);
    EXPECT_EQ(controls.progressStop()->isVisible(), row.stopShown);
    EXPECT_EQ(controls.archivedButton()->isVisible(), row.archivedShown);
    EXPECT_EQ(controls.progressText()->isVisible(), row.words != nullptr);
    if (row.words) {
        EXPECT_EQ(controls.progressText()->text().toStdString(), row.words);
    }
    if (!row.indeterminate) {
        EXPECT_EQ(controls.progressIndicator()->value(), int(row.value));
        EXPECT_EQ(controls.progressIndicator()->maximum(), int(row.max));
    }
}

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
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controls.cancelled(); }, 10000));
    EXPECT_FALSE(controls.progressIndicator()->isVisible());
    EXPECT_TRUE(controls.archivedButton()->isVisible());
}
