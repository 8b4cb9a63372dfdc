/*
 * Checks a table view's column layout, its column menu, moving the selection by one row, and icons
 * in the header. The tests share a generated model with five titled columns and read the result
 * from the header, the menu's actions or the selection model. For the restart case one table is
 * destroyed and a second one with the same autosave name must come up with the same order and
 * hidden columns. The selection cases also need an active window, because they follow the keyboard
 * focus from a tagged field to the table and back.
 */
#include "kittestsupport.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

#include "uikit/tableview.h"

using namespace tavrel::uikit;

namespace {

// Fills the cells with "row/column" texts such as "2/3". The caller owns the model and must keep
// it while a table shows it, since setModel() on a Qt view takes no ownership; the model owns its
// items.
std::unique_ptr<QStandardItemModel> documents(int rows = 4)
{
    auto model = std::make_unique<QStandardItemModel>(rows, 5);
    const QStringList titles{QStringLiteral("Title"), QStringLiteral("Date"), QStringLiteral("Amount"),
                             QStringLiteral("Attachment"), QStringLiteral("Notes")};
    model->setHorizontalHeaderLabels(titles);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 5; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("%1/%2").arg(r).arg(c)));
    return model;
}

// Lists the logical column found at each visual position from left to right. Hidden columns are
// included, because count() counts them too.
QList<int> visualOrder(const KVTableView &table)
{
    QList<int> order;
    for (int v = 0; v < table.horizontalHeader()->count(); ++v)
        order.append(table.horizontalHeader()->logicalIndex(v));
    return order;
}

// Finds a column's action by its shown text and gives nullptr when there is none, so callers
// assert before they use it.
QAction *menuItem(KVTableView &table, const QString &text)
{
    for (QAction *a : table.columnsMenu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST_F(KitTest, ColumnsMoveAndHideAndKeepThatAcrossARestart)
{
    auto model = documents();
    {
        KVTableView table;
        table.setModel(model.get());
        table.setAutosaveName(QStringLiteral("documents"));
        table.setColumn(3, KVTableColumn{QStringLiteral("Attachment"), QStringLiteral("paperclip")});
        // Takes the column at position 0 to position 3: 0 1 2 3 4 becomes 1 2 3 0 4.
        table.horizontalHeader()->moveSection(0, 3);
        QAction *notes = menuItem(table, QStringLiteral("Notes"));
        ASSERT_NE(notes, nullptr);
        // Brings the check marks in line with the header; it runs before both looks at the mark in
        // this block.
        table.updateColumnsMenu();
        EXPECT_TRUE(notes->isChecked());
        notes->trigger();
        EXPECT_TRUE(table.horizontalHeader()->isSectionHidden(4));
        table.updateColumnsMenu();
        EXPECT_FALSE(notes->isChecked());
        EXPECT_EQ(visualOrder(table), (QList<int>{1, 2, 3, 0, 4}));
    }
    KVTableView restarted;
    // Here the name is set while the table has no columns yet, the reverse of the order above. The
    // saved layout must still be applied once the model arrives.
    restarted.setAutosaveName(QStringLiteral("documents"));
    auto model2 = documents();
    restarted.setModel(model2.get());
    EXPECT_EQ(visualOrder(restarted), (QList<int>{1, 2, 3, 0, 4}));
    EXPECT_TRUE(restarted.horizontalHeader()->isSectionHidden(4));
    EXPECT_FALSE(restarted.horizontalHeader()->isSectionHidden(0));
    QAction *notes = menuItem(restarted, QStringLiteral("Notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->isChecked());
}

TEST_F(KitTest, ColumnMenuListsEveryColumnUnderItsAlternativeTitleAndCanHideThemAll)
{
    auto model = documents();
    KVTableView table;
    table.setModel(model.get());
    table.setColumn(3, KVTableColumn{QStringLiteral("Has attachment"), QStringLiteral("paperclip")});
    ASSERT_EQ(table.columnsMenu()->actions().size(), 5);
    EXPECT_NE(menuItem(table, QStringLiteral("Has attachment")), nullptr);
    // All five columns start out visible, so one trigger hides each of them, the last visible one
    // included.
    for (QAction *a : table.columnsMenu()->actions())
        a->trigger();
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(table.horizontalHeader()->isSectionHidden(c));
}

namespace {

struct Move
{
    int rows;
    int selected;  // -1: none
    bool down;
    int expected;  // -1: none
};

void PrintTo(const Move &r, std::ostream *os)
{
    *os << r.rows << " rows, row " << r.selected << (r.down ? " down" : " up");
}

class SelectionMove : public kittest::KitTest, public ::testing::WithParamInterface<Move>
{
};

} // namespace

TEST_P(SelectionMove, MovesOneRowAndGivesTheFocusBack)
{
    const Move &row = GetParam();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *table = new KVTableView(&window);
    auto *field = new QLineEdit(&window);
    // The tag is how the table recognises the field: focusedViewTag() must answer 7 while the
    // field has the focus, and the move must give the focus back to it.
    field->setProperty("tag", 7);
    layout->addWidget(table);
    layout->addWidget(field);
    auto model = documents(row.rows);
    table->setModel(model.get());
    if (row.selected >= 0)
        table->selectRow(row.selected);
    // A widget gets the keyboard focus only in an active window, so this has to come before
    // setFocus().
    ASSERT_TRUE(kittest::showActive(window));
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(table->focusedViewTag(), 7);
    row.down ? table->doMoveDown() : table->doMoveUp();
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (row.expected < 0) {
        EXPECT_TRUE(selected.isEmpty());
    } else {
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().row(), row.expected);
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); })) << "the focus goes back to tag 7";
}

// The ends hold: up from row 0 stays at 0 and down from row 3 stays at 3. With nothing selected
// both directions pick row 0, and an empty model leaves the selection empty.
INSTANTIATE_TEST_SUITE_P(Rows, SelectionMove,
                         ::testing::Values(Move{4, 1, true, 2}, Move{4, 1, false, 0}, Move{4, 0, false, 0},
                                           Move{4, 3, true, 3}, Move{4, -1, true, 0}, Move{4, -1, false, 0},
                                           Move{0, -1, true, -1}, Move{0, -1, false, -1}));

TEST_F(KitTest, HeaderShowsTheColumnsIconInPlaceOfItsTitle)
{
    auto model = documents();
    KVTableView table;
    table.setModel(model.get());
    table.setColumn(3, KVTableColumn{QStringLiteral("Attachment"), QStringLiteral("paperclip")});
    table.resize(600, 200);
    ASSERT_TRUE(kittest::showActive(table));
    const QImage header = table.horizontalHeader()->grab().toImage();
    // The section's left edge in the header's own coordinates, which match the grabbed picture.
    // The loop leaves out 2 pixels on both sides to keep the section's border lines out of the
    // count.
    const int x0 = table.horizontalHeader()->sectionViewportPosition(3);
    const int w = table.horizontalHeader()->sectionSize(3);
    int dark = 0;
    for (int y = 0; y < header.height(); ++y)
        for (int x = x0 + 2; x < x0 + w - 2; ++x)
            dark += header.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    EXPECT_GT(dark, 5);
}
