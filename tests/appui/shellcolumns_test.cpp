// The column editor of the export sheet, opened from the File menu of a
// library window as the program sets it up: a title cleared in its row and
// rows dragged to a new place reach the device's stored list.
#include "shellinprocess.h"

#include "export/columnconfig.h"
#include "export/kvexport.h"
#include "export/ui/columnsconfigview.h"
#include "export/ui/exportdialog.h"
#include "library/ui/tavrelwindow.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "uikit/localization.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"

#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace shelltest;
using tavrel::exports::ColumnConfig;
using tavrel::exports::ui::ColumnsConfigView;
using tavrel::exports::ui::ExportDialog;

// A library window showing one document, and its export sheet opened from
// the File menu.
struct ExportSheetSession
{
    // A constructor has no result to return, so it leaves at the first step that fails with the
    // reason in failure. The editor is looked up last and stays null until then, so a test that
    // checks the editor has checked the steps before it too.
    explicit ExportSheetSession(const QString &name) : shell(name)
    {
        // The menu entry below is found by its English text, so the English tables are installed
        // before the library window and its menus are built.
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        library = shell.openLibrary(name + QStringLiteral("-lib"));
        if (!library)
            return;
        librarytest::addDocument(*library, QStringLiteral("Fuel"));
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                       QStringLiteral("all"));
        const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
        // One window is asked for exactly: with a second one visible, first() could pick a window
        // that does not show this library.
        if (windows.size() != 1) {
            failure = "no library window";
            return;
        }
        // The File menu opened with its key and Export chosen with its
        // letter, once the list is shown and the menu offers it.
        tavrel::library::ui::KVTavrelWindow *window = windows.first();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) {
            failure = "the library window does not become the active one";
            return;
        }
        // Every turn closes the popup of the turn before and opens the File menu again with Alt+F,
        // so the entry's state is read from a freshly opened menu. The turn that succeeds leaves
        // the menu open, and the E typed below depends on that.
        if (!testsupport::spinUntil([&] {
                if (QWidget *open = QApplication::activePopupWidget())
                    QTest::keyClick(open, Qt::Key_Escape);
                QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return false;
                for (QAction *action : menu->actions())
                    if (action->text() == QStringLiteral("&Export…") && action->isEnabled())
                        return true;
                return false;
            }, 20000)) {
            failure = "the File menu offers no Export";
            return;
        }
        // The E goes to the menu still open from the last turn, where it is the marked letter of
        // "&Export…".
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_E);
        // The result of this wait is not looked at here: on a timeout dialog stays null, then so
        // does editor, and failure gets its last text.
        testsupport::spinUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *shown = qobject_cast<ExportDialog *>(widget); shown && shown->isVisible())
                    dialog = shown;
            return dialog != nullptr;
        }, 20000);
        editor = dialog ? dialog->findChild<ColumnsConfigView *>() : nullptr;
        if (!editor)
            failure = "no export sheet with a column editor";
    }

    // The stored columns are merged with the catalogue's, so this gives a full list even when the
    // device holds none yet. The tests use that to read ids and titles before the first edit.
    QList<ColumnConfig> stored() const
    {
        return tavrel::exports::mergedColumns(tavrel::exports::KVExport(library).catalogueContext(),
                                              tavrel::model::qzExportColumns(*library->settingsLocal()));
    }
    // Tells a list that was stored from one not stored at all, which stored() cannot do because it
    // fills the gaps from the catalogue.
    bool anythingStored() const { return tavrel::model::qzExportColumns(*library->settingsLocal()).has_value(); }
    QStringList shownTitles() const
    {
        QStringList titles;
        for (int row = 0; row < editor->count(); ++row)
            titles << editor->item(row)->text();
        return titles;
    }
    // The fraction chooses the half of the row a drop falls on. In a row 20 pixels high with its
    // top at 60, 0.25 gives y 65 in the upper half and 0.75 gives y 75 in the lower.
    QPoint rowPoint(int row, double fraction) const
    {
        const QRect rect = editor->visualItemRect(editor->item(row));
        return QPoint(rect.center().x(), rect.top() + int(rect.height() * fraction));
    }
    void grab(const QString &name) const
    {
        dialog->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name, "PNG");
    }

    ShellInProcess shell;
    // Declared after the shell and so released before it when the session ends.
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    ExportDialog *dialog = nullptr;
    ColumnsConfigView *editor = nullptr;
    // The starting text covers the first early return, which sets none of its own. It also stands
    // after a success, so it has a meaning only while editor is null.
    const char *failure = "no library";
};

struct TitleRow
{
    const char *name;
    int row;
    const char *typed; // after the old title is cleared
    // GoogleTest prints a failing parameter through this, by its name instead of the bytes of the
    // struct.
    friend void PrintTo(const TitleRow &row, std::ostream *os) { *os << row.name; }
};

class ShellColumnTitles : public ::testing::TestWithParam<TitleRow>
{
};

// The title is edited as a user does: a click on the row, F2, the old text
// selected and deleted, the new one typed and Return.
TEST_P(ShellColumnTitles, ATitleConfirmedWithReturnIsStoredAsTyped)
{
    const TitleRow &row = GetParam();
    ExportSheetSession s(QStringLiteral("shellcolumns-title-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(s.editor) << s.failure;
    // The wait after Return looks for the first stored list. If opening the sheet stored one, that
    // wait would end before the edit had arrived.
    ASSERT_FALSE(s.anythingStored()) << "opening the sheet stores nothing";
    const QString before = s.editor->item(row.row)->text();
    const QString id = s.stored()[row.row].id;
    QTest::mouseClick(s.editor->viewport(), Qt::LeftButton, {}, s.rowPoint(row.row, 0.5));
    // The click has made the row the current one, and F2 sent to the view opens the title field on
    // the current row.
    QTest::keyClick(s.editor, Qt::Key_F2);
    // An item view makes its edit field a child of the viewport, so it is looked for there and not
    // in the view itself.
    auto *field = s.editor->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(field) << "F2 opened no title field";
    EXPECT_EQ(field->text(), before);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    // For an empty text this types nothing, so the cleared rows confirm an empty field with
    // Return.
    QTest::keyClicks(field, QString::fromUtf8(row.typed));
    QTest::keyClick(field, Qt::Key_Return);
    // The field hands its text over once the key press is done with.
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.anythingStored(); }, 10000)) << "the confirmed title was not stored";
    // The field closes in a step of its own after the title is handed over, so its going is waited
    // for separately.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !s.editor->viewport()->findChild<QLineEdit *>(); }, 10000))
        << "the field stays after Return";
    const QList<ColumnConfig> stored = s.stored();
    // The edit must change the title and leave the column's id and place alone.
    EXPECT_EQ(stored[row.row].id, id);
    EXPECT_EQ(stored[row.row].title, QString::fromUtf8(row.typed));
    EXPECT_EQ(s.editor->item(row.row)->text(), QString::fromUtf8(row.typed));
    s.grab(QStringLiteral("shell-columns-title-%1.png").arg(QString::fromLatin1(row.name)));
}

// The two cleared rows expect the empty title itself to be stored and shown, not the column's
// former title put back. They cover a row inside the list and its very first one.
INSTANTIATE_TEST_SUITE_P(Rows, ShellColumnTitles,
                         ::testing::Values(TitleRow{"cleared", 2, ""}, TitleRow{"renamed", 2, "Day"},
                                           TitleRow{"cleared_first", 0, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

struct DragRow
{
    const char *name;
    int from;
    int overRow;     // the row the pointer is over when the button is let go
    double fraction; // how far down that row; -1 below the last row
    // The row's index after the move, counted in the new order, so a downward drag already has the
    // gap it left behind closed.
    int landsAt; // -1 the last row
    friend void PrintTo(const DragRow &row, std::ostream *os) { *os << row.name; }
};

class ShellColumnDrags : public ::testing::TestWithParam<DragRow>
{
};

// A drag as the window receives it: entered, moved over the list, dropped.
// The rows the drag carries are the editor's own, made when the user drags
// them off the list.
TEST_P(ShellColumnDrags, ADroppedRowMovesAndTheOrderIsStored)
{
    const DragRow &row = GetParam();
    ExportSheetSession s(QStringLiteral("shellcolumns-drag-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(s.editor) << s.failure;
    const QList<ColumnConfig> before = s.stored();
    // The rows of the table reach up to index 4, so a shorter list would leave them without a row
    // to drag or to drop on.
    ASSERT_GT(before.size(), 5);
    QTest::mouseClick(s.editor->viewport(), Qt::LeftButton, {}, s.rowPoint(row.from, 0.5));
    // mimeData() hands its object to the caller, and the events below hold a plain pointer to it.
    // The unique_ptr therefore has to outlive all three of them.
    std::unique_ptr<QMimeData> data(s.editor->model()->mimeData({s.editor->model()->index(row.from, 0)}));
    ASSERT_TRUE(data);
    // A negative fraction aims two pixels above the bottom edge of the viewport, in the empty room
    // under the last row, and leaves overRow unused.
    const QPoint at = row.fraction < 0 ? QPoint(s.rowPoint(s.editor->count() - 1, 0.5).x(), s.editor->viewport()->height() - 2)
                                       : s.rowPoint(row.overRow, row.fraction);
    if (row.fraction < 0) {
        // Were the list long enough to fill the viewport, this point would lie on a row and the
        // case would test something else.
        ASSERT_FALSE(s.editor->indexAt(at).isValid()) << "the list reaches its bottom";
    }
    // The three events go in the order a real drag has them, at the same point, and the view has
    // to accept each one before the next is sent.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(s.editor->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(s.editor->viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(s.editor->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    QList<ColumnConfig> expected = before;
    const int landsAt = row.landsAt < 0 ? int(before.size()) - 1 : row.landsAt;
    // The expected order comes from the same move on a copy of the old list. Row 0 dropped on the
    // upper half of row 3 goes in before that row; once row 0 has left its place this is index 2.
    // On the lower half it goes in behind, at index 3.
    expected.move(row.from, landsAt);
    QStringList expectedIds, storedIds, expectedTitles;
    for (const ColumnConfig &column : expected) {
        expectedIds << column.id;
        expectedTitles << column.title;
    }
    for (const ColumnConfig &column : s.stored())
        storedIds << column.id;
    // This also holds for the row dropped onto itself, whose order stays as it was: the drop
    // stores the list all the same.
    ASSERT_TRUE(s.anythingStored()) << "the new order was not stored";
    EXPECT_EQ(storedIds, expectedIds);
    // The order is checked twice, by id in the stored list and by title in the rows on screen, so
    // neither can be left behind by the other.
    EXPECT_EQ(s.shownTitles(), expectedTitles);
    EXPECT_EQ(s.editor->currentRow(), landsAt) << "the moved row stays the chosen one";
    s.grab(QStringLiteral("shell-columns-drag-%1.png").arg(QString::fromLatin1(row.name)));
}

INSTANTIATE_TEST_SUITE_P(Rows, ShellColumnDrags,
                         ::testing::Values(DragRow{"down_onto_upper_half", 0, 3, 0.25, 2},
                                           DragRow{"down_onto_lower_half", 0, 3, 0.75, 3},
                                           DragRow{"up_onto_upper_half", 4, 1, 0.25, 1},
                                           DragRow{"up_onto_lower_half", 4, 1, 0.75, 2},
                                           DragRow{"onto_itself", 2, 2, 0.25, 2},
                                           DragRow{"below_the_last_row", 1, 0, -1, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Rows dragged from another list, or rows of another program's making,
// leave the order alone.
TEST(ShellColumnDrags, RowsFromElsewhereAreRefused)
{
    ExportSheetSession s(QStringLiteral("shellcolumns-foreign"));
    ASSERT_TRUE(s.editor) << s.failure;
    const QStringList before = s.shownTitles();
    QMimeData foreign;
    // This data has the editor's own type and a well-formed list of rows, but names another view.
    // The type alone must not be enough to let it in.
    foreign.setData(ColumnsConfigView::rowsMimeType(),
                    QJsonDocument(QJsonObject{{QStringLiteral("view"), QStringLiteral("1:2")}, {QStringLiteral("rows"), QJsonArray{0}}})
                        .toJson());
    QMimeData text;
    // Plain text stands for a drag without the editor's type at all.
    text.setText(QStringLiteral("ID"));
    for (QMimeData *data : {&foreign, &text}) {
        const QPoint at = s.rowPoint(3, 0.25);
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(s.editor->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        // The drop is sent although the entering was refused, so that the handling of the drop has
        // to refuse by itself too.
        QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(s.editor->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    // Nothing stored and the titles unchanged together show that neither of the two drags had an
    // effect.
    EXPECT_FALSE(s.anythingStored());
    EXPECT_EQ(s.shownTitles(), before);
}

} // namespace
