/*
 * Drives the kit's split views through real, shown widgets and compares pane widths with worked
 * numbers. A small helper puts two labels into a splitter; the tests then size it, wait until it
 * is visible, set pane sizes as a drag would and read them back. They cover limits, resizing with
 * one fixed pane, a layout saved under a name and read by a second view, and collapsing with a
 * linked button and label.
 */
#include "kittestsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "uikit/splitview.h"

using namespace tavrel::uikit;

namespace {

struct Drag
{
    int to;        // proposed first pane width
    int expected;  // first pane width after the drag
};

void PrintTo(const Drag &r, std::ostream *os)
{
    *os << "to " << r.to;
}

class SplitLimits : public kittest::KitTest, public ::testing::WithParamInterface<Drag>
{
};

template <class Split>
void fill(Split &split)
{
    // addWidget() makes the splitter the label's parent, so the labels are deleted with it.
    split.addWidget(new QLabel(QStringLiteral("left")));
    split.addWidget(new QLabel(QStringLiteral("right")));
}

} // namespace

// 1000 wide with "minleft" 200 and "minright" 300: the divider moves only
// between 200 and 699 (1 point of divider), and both panes fill the width.
TEST_P(SplitLimits, DividerStaysBetweenTheLimits)
{
    KVSplitView split;
    fill(split);
    split.setProperty("minleft", 200);
    split.setProperty("minright", 300);
    split.resize(1000, 400);
    split.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return split.isVisible(); }));
    // The 1 is the divider, so the proposed widths fill the 1000. A drag to 900 proposes 99 for
    // the second pane, below its 300, and ends at 1000 - 1 - 300 = 699.
    split.setSizes({GetParam().to, 1000 - 1 - GetParam().to});
    const QList<int> sizes = split.sizes();
    EXPECT_EQ(sizes.value(0), GetParam().expected);
    EXPECT_EQ(sizes.value(0) + sizes.value(1) + split.handleWidth(), 1000);
    EXPECT_DOUBLE_EQ(split.minLeft(), 200);
    // The largest first pane is 1000 - 300 = 700 by this getter, which leaves the divider out of
    // the sum; the drag itself stops one point earlier.
    EXPECT_DOUBLE_EQ(split.maxLeft(), 700);
    EXPECT_DOUBLE_EQ(split.maxRight(), 800);
}

INSTANTIATE_TEST_SUITE_P(Drags, SplitLimits,
                         ::testing::Values(Drag{100, 200}, Drag{200, 200}, Drag{450, 450}, Drag{699, 699},
                                           Drag{900, 699}));

TEST_F(KitTest, ResizingKeepsTheFixedPaneAndUnsetLimitsFollowTheOtherPane)
{
    for (bool fixRight : {false, true}) {
        KVSplitView split;
        fill(split);
        split.setProperty("fixRight", fixRight);
        split.resize(1000, 300);
        split.show();
        ASSERT_TRUE(testsupport::spinUntil([&] { return split.isVisible(); }));
        split.setSizes({400, 599});
        // The extra 200 must go to the pane that is not fixed: 400 and 799 by default, 600 and 599
        // with "fixRight".
        split.resize(1200, 300);
        ASSERT_TRUE(testsupport::spinUntil([&] { return split.width() == 1200; }));
        const QList<int> sizes = split.sizes();
        if (fixRight) {
            EXPECT_EQ(sizes.value(1), 599) << "the second pane keeps its width";
        } else {
            EXPECT_EQ(sizes.value(0), 400) << "the first pane keeps its width";
        }
        EXPECT_DOUBLE_EQ(split.maxLeft(), 1200) << "unset limits equal the whole length";
    }
}

TEST_F(KitTest, SplitViewRestoresItsSavedLayoutInTheNextRun)
{
    {
        KVSplitView split;
        fill(split);
        split.setMinLeft(150);
        split.setAutosaveName(QStringLiteral("restore"));
        split.resize(800, 300);
        split.show();
        ASSERT_TRUE(testsupport::spinUntil([&] { return split.isVisible(); }));
        split.setSizes({333, 466});
        // setSizes() is a programmatic change, so the layout is stored by hand here, before the
        // block ends and the view is destroyed.
        split.saveLayout();  // what a drag of the divider does
    }
    KVSplitView again;  // a new window of a later run
    fill(again);
    again.setMinLeft(150);
    again.setAutosaveName(QStringLiteral("restore"));
    again.resize(800, 300);
    again.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return again.isVisible(); }));
    EXPECT_EQ(again.sizes().value(0), 333);
}

TEST_F(KitTest, CollapsibleSplitViewCollapsesAndExpandsToTheLastPosition)
{
    KVSplitViewCollapsable split;
    fill(split);
    split.setMinRight(200);
    QPushButton toggle;
    QLabel group(QStringLiteral("collapsed"));
    split.setToggleButton(&toggle);
    split.setToggleGroupView(&group);
    split.resize(1000, 300);
    split.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return split.isVisible(); }));
    split.setSizes({350, 649});
    // Created after setSizes(), so that it counts the two toggles alone.
    QSignalSpy changed(&split, &KVSplitViewCollapsable::collapsedChanged);

    split.toggleCollapse();
    EXPECT_TRUE(split.isCollapsed());
    // The position is remembered from before the collapse. The second pane goes to 0 although its
    // minimum is 200, so collapsing overrides the limit.
    EXPECT_DOUBLE_EQ(split.lastDividerPosition(), 350);
    EXPECT_EQ(split.sizes().value(1), 0);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_FALSE(group.isHidden());
    EXPECT_EQ(changed.count(), 1);

    split.toggleCollapse();
    EXPECT_FALSE(split.isCollapsed());
    EXPECT_EQ(split.sizes().value(0), 350);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(group.isHidden());
    EXPECT_EQ(changed.count(), 2);
}
