/*
 * Drives the kit's controls with synthetic mouse, keyboard and focus events and checks what they
 * report and how they look. The lazy text field is tested by a table of edits, the other controls
 * and the drawing and geometry helpers by one test each. Tests that depend on keyboard focus or on
 * a shown window first bring that window up and then spin the event loop until the expected state
 * arrives, since focus and layout changes may come later than the call that asks for them.
 * Callbacks and signal spies count the actions, so a missing report and a doubled one both fail.
 */
#include "kittestsupport.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "uikit/drawing.h"
#include "uikit/flatbutton.h"
#include "uikit/formcontrols.h"
#include "uikit/menubuttons.h"

using namespace tavrel::uikit;

namespace {

// One edit of the field: the text it starts with, what is typed after it, whether the start text
// is put back, and the commits expected once the focus has left.
struct LazyEdit
{
    QString start;
    QString typed;  // empty: nothing typed
    bool backToStart;
    QStringList commits;
};

void PrintTo(const LazyEdit &r, std::ostream *os)
{
    *os << "\"" << r.start.toStdString() << "\" + \"" << r.typed.toStdString() << "\"" << (r.backToStart ? " undone" : "");
}

class LazyField : public kittest::KitTest, public ::testing::WithParamInterface<LazyEdit>
{
};

} // namespace

TEST_P(LazyField, CommitsOnceWhenTheTextChangedOverTheEdit)
{
    const LazyEdit &row = GetParam();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QStringList commits;
    auto *field = new QzLazyTextField(QStringLiteral("Comment"), [&](const QString &t) { commits << t; }, &window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    // Set before the field gets the focus, so this is the text the edit is compared with at its
    // end. With "Rent" here and " May" typed, the single commit is "Rent May".
    field->setText(row.start);
    ASSERT_TRUE(kittest::showActive(window));
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, row.typed);
    if (row.backToStart)
        field->setText(row.start);
    EXPECT_TRUE(commits.isEmpty()) << "nothing while typing";
    // Moving the focus to the second field is what ends the edit; without another widget to take
    // it there would be no commit to observe.
    other->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return other->hasFocus(); }));
    EXPECT_EQ(commits, row.commits);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LazyField,
    ::testing::Values(LazyEdit{QStringLiteral("Rent"), QStringLiteral(" May"), false, {QStringLiteral("Rent May")}},
                      LazyEdit{QStringLiteral("Rent"), QStringLiteral("x"), true, {}},
                      LazyEdit{QStringLiteral("Rent"), QString(), false, {}},
                      // the same text in another Unicode form is no change
                      LazyEdit{QStringLiteral("Caf\u00e9"), QString(), false, {}}));

TEST_F(KitTest, FlatButtonMomentaryShowsOnWhileHeldAndActsOnceOnRelease)
{
    FlatButton button(QStringLiteral("Import"));
    button.resize(100, 30);
    button.setButtonColor(Qt::white);
    button.setActiveButtonColor(Qt::blue);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Press and release are sent separately so the state in between can be read: the button is on
    // while held, and the click is counted only after the release.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button.isOn());
    EXPECT_EQ(button.shownButtonColor(), QColor(Qt::blue)) << "no animation towards on by default";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(button.isOn());
    EXPECT_EQ(clicked.count(), 1);

    // pressed, dragged out, released outside: back to off, no action
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&button, QPoint(200, 10));
    // The hand-made move carries the left button in its held buttons, which marks it as a drag.
    // Its position, x = 200, lies outside the button's width of 100.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 10), QPointF(200, 10), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&button, &move);
    EXPECT_FALSE(button.isOn());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(clicked.count(), 1);

    // Without momentary behaviour each full click flips the state and counts as an action, so the
    // two clicks here take the count from 1 to 3.
    button.setMomentary(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button.isOn());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(button.isOn());
    EXPECT_EQ(clicked.count(), 3);

    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 3);
    // A disabled button passes mouse events on to whatever lies beneath it instead of swallowing
    // them.
    EXPECT_TRUE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(KitTest, MenuButtonOpensItsMenuInsteadOfActing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new KVMenuContinuityButton(QStringLiteral("Add"), &window);
    layout->addWidget(button);
    QMenu menu;
    menu.addAction(QStringLiteral("Scan"));
    button->setButtonMenu(&menu);
    QSignalSpy clicked(button, &QPushButton::clicked);
    ASSERT_TRUE(kittest::showActive(window));
    bool allowedWhileOpen = false;
    QPoint opened;
    // Queued before the click because the click doesn't return until the menu has closed. The
    // callback runs inside the menu's own event loop, waits until the menu is visible, takes its
    // readings and closes it; without the close the test would hang.
    QTimer::singleShot(0, [&] {
        testsupport::spinUntil([&] { return menu.isVisible(); });
        // The window carries this property only for as long as the menu is open, so it is read
        // here and again after the click.
        allowedWhileOpen = window.property("allowContinuity").toBool();
        opened = menu.pos();
        menu.close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(allowedWhileOpen);
    EXPECT_FALSE(window.property("allowContinuity").toBool());
    // The menu opens 6 pixels below the button's lower edge. Only the vertical position is
    // compared.
    EXPECT_EQ(opened.y(), button->mapToGlobal(QPoint(0, button->height() + 6)).y());
    EXPECT_EQ(clicked.count(), 0);

    button->setEnabled(true);
    button->setButtonMenu(nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1) << "without a menu it is a plain button";
}

TEST_F(KitTest, PopUpButtonShowsSeparatorsForDashItemsOnly)
{
    KVPopUpButton popup;
    popup.addItems({QStringLiteral("One"), QStringLiteral("---"), QStringLiteral("--"), QStringLiteral("---x")});
    // Just the item that is exactly three dashes becomes a separator. It is converted in place, so
    // the count stays 4 and the indices of the later items still hold.
    popup.updateSeparators();
    EXPECT_EQ(popup.count(), 4);
    // QComboBox marks its separators with this text in the accessible description role, so the
    // item is recognised the same way the combo box's delegate does it.
    EXPECT_EQ(popup.itemData(1, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("separator"));
    EXPECT_EQ(popup.itemText(2), QStringLiteral("--"));
    EXPECT_EQ(popup.itemText(3), QStringLiteral("---x"));
    EXPECT_EQ(popup.focusPolicy(), Qt::StrongFocus);
}

TEST_F(KitTest, SegmentedControlReportsThePressedSegmentAndDrawsTheGivenSelection)
{
    AppDocTypeSegmentedControl control;
    control.setSegments(allDoctypeSegments());
    control.setSelectedSegment(DoctypeSegment::debit);
    control.resize(300, 28);
    QSignalSpy chosen(&control, &AppDocTypeSegmentedControl::onSelect);
    const QPoint credit = control.segmentRect(1).center();
    QTest::mousePress(&control, Qt::LeftButton, {}, credit);
    // While held, the pressed segment is tinted at about 0.35 alpha although the selection hasn't
    // moved.
    EXPECT_NEAR(control.segmentBackground(1).alphaF(), 0.35, 0.01);
    // The choice belongs to the segment where the press began; the release at x = 290 doesn't
    // change it.
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(290, 20));  // released elsewhere
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<DoctypeSegment>(), DoctypeSegment::credit);
    EXPECT_EQ(control.selectedSegment(), DoctypeSegment::debit) << "the caller decides";
    EXPECT_EQ(control.segmentBackground(0), segmentColor(DoctypeSegment::debit));
    EXPECT_EQ(control.segmentBackground(2).alpha(), 0);
    // The selection is still debit, so one step to the right reaches credit, and Space reports it
    // just as a click would.
    control.setFocus();
    QTest::keyClick(&control, Qt::Key_Right);
    QTest::keyClick(&control, Qt::Key_Space);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(1).at(0).value<DoctypeSegment>(), DoctypeSegment::credit);
    EXPECT_FALSE(doctypeSegmentFromRaw(3).has_value());
    EXPECT_EQ(segmentTitle(DoctypeSegment::credit), QStringLiteral("Credit"));
}

TEST_F(KitTest, ViewGeometryPacksAndRoundsAsTheFormsExpect)
{
    QWidget host;
    host.resize(200, 10);
    // The children stand after the host, so they are destroyed first and have left it by the time
    // it would delete its remaining children.
    QWidget a(&host), b(&host), hidden(&host), c(&host);
    a.resize(50, 20);
    b.resize(50, 30);
    hidden.resize(50, 99);
    hidden.hide();
    c.resize(50, 40);
    // The visible heights give 20 + 30 + 40 = 90, the two gaps of 10 make 110 and the margins of 5
    // at each end make 120. The tops follow as 5, then 5 + 20 + 10 = 35, then 35 + 30 + 10 = 75.
    // The hidden widget takes neither height nor gap.
    EXPECT_DOUBLE_EQ(packVertically(&host, 10, 5, 5), 120);
    EXPECT_EQ(a.y(), 5);
    EXPECT_EQ(b.y(), 35);
    EXPECT_EQ(c.y(), 75);
    QWidget v;
    // Heights are rounded up, 10.2 to 11, so that content isn't cut off.
    setHeight(&v, 10.2);
    EXPECT_EQ(v.height(), 11);
    // Positions round to the nearest pixel with halves away from zero, so 10.5 and -10.5 land
    // symmetrically on 11 and -11.
    setX(&v, 10.5);
    EXPECT_EQ(v.x(), 11);
    setX(&v, -10.5);
    EXPECT_EQ(v.x(), -11);
    EXPECT_EQ(colorKey(Qt::white), QStringLiteral("#ffffffff"));
    // The key is red, green, blue and then alpha. Half alpha is 127.5 and is cut to 127, hence 7f
    // and not 80.
    EXPECT_EQ(colorKey(QColor::fromRgbF(1, 0, 0, 0.5f)), QStringLiteral("#ff00007f"));
    EXPECT_EQ(descendantOrSelf<QWidget>(&host), &host);
    EXPECT_EQ(findSubViewByClassName(&host, QStringLiteral("QWidget")), &host);
}

TEST_F(KitTest, TintedCopiesOfNamedImagesAreCachedAndImagesAreNeverEnlarged)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage first = imageWithColor(image, Qt::red, QStringLiteral("dot"));
    // Equal cache keys mean that both images share the same data, so the second call got the
    // cached copy. Without a name there is nothing to cache under, and each call makes a new
    // image.
    EXPECT_EQ(first.cacheKey(), imageWithColor(image, Qt::red, QStringLiteral("dot")).cacheKey());
    EXPECT_NE(imageWithColor(image, Qt::red).cacheKey(), imageWithColor(image, Qt::red).cacheKey());
    EXPECT_EQ(first.pixelColor(8, 8), QColor(Qt::red));

    QImage canvas(100, 50, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter p(&canvas);
        drawProportional(p, image, QRectF(0, 0, 100, 50), false);
    }
    // A 16 × 16 image centred in 100 × 50 starts at x = (100 - 16) / 2 = 42 and y = (50 - 16) / 2
    // = 17. That corner pixel is painted and its diagonal neighbour outside is not.
    EXPECT_EQ(canvas.pixelColor(42, 17).alpha(), 255);
    EXPECT_EQ(canvas.pixelColor(41, 16).alpha(), 0) << "16 × 16 centred, not enlarged";
    for (const char *symbol : {"document.fill", "paperclip", "star.fill", "arrowtriangle.up.fill", "sidebar.right"}) {
        const QImage icon = kitIcon(QString::fromLatin1(symbol)).pixmap(16, 16).toImage();
        int opaque = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                opaque += icon.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        EXPECT_GT(opaque, 10) << symbol << ": the bundled stand-in for the symbol draws";
    }
}

TEST_F(KitTest, ExtensionViewSwapsItsContentAndFitsItsWindowKeepingTheTop)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Without margins the view fills the window, so the window can take on the content's size
    // exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *host = new ExtensionView(&window);
    layout->addWidget(host);
    window.resize(300, 200);
    ASSERT_TRUE(kittest::showActive(window));
    const int top = window.geometry().top();
    QWidget *content = new QWidget;
    content->resize(400, 300);
    host->setContainerView(content);
    // The window is resized through the event loop, so the size is awaited rather than read at
    // once.
    ASSERT_TRUE(testsupport::spinUntil([&] { return host->size() == QSize(400, 300); }));
    EXPECT_EQ(window.geometry().top(), top);
    EXPECT_EQ(content->parentWidget(), host);
    EXPECT_EQ(content->geometry(), host->rect());
    host->setContainerView(nullptr);
    EXPECT_EQ(content->parentWidget(), host) << "setting none keeps what is shown";
    QWidget *next = new QWidget;
    next->resize(200, 100);
    host->setContainerViewController(next);
    // Replaced content is handed back without a parent. The test therefore deletes it itself,
    // while the new content goes down with its host.
    EXPECT_EQ(content->parentWidget(), nullptr);
    EXPECT_EQ(next->parentWidget(), host);
    delete content;
}
