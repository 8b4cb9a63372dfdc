// The popover of a sidebar row and the contact's default document kind in
// it, over the record store of a real library: what the user types or
// chooses must be in the store when the popover is gone, however it closed.
#include "sidebarui_support.h"

#include "sidebar/ui/commentfield.h"
#include "sidebar/ui/infoinoutcontactview.h"
#include "sidebar/ui/settingspopoverview.h"
#include "sidebar/ui/treeitempopover.h"

#include "common/testsupport.h"
#include "model/records/contactschema.h"
#include "model/records/documentkind.h"
#include "model/records/tagschema.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTest>

using namespace sidebaruitest;
using namespace tavrel::sidebar::ui;
using tavrel::uikit::DoctypeSegment;

namespace {

// The text of a one-line field or of the comment.
QString textOf(QWidget *field)
{
    // The comment field is a class of its own and not a QLineEdit, so it is tried first. What is
    // left must be a QLineEdit, because the second cast is used without a check.
    if (auto *comment = qobject_cast<KVCommentField *>(field))
        return comment->text();
    return qobject_cast<QLineEdit *>(field)->text();
}

// The field as the user leaves it: focus in, the text typed, focus out.
void typeInto(QWidget *field, const QString &text)
{
    // The focus events are sent straight to the widget, so this works in a view that was not shown
    // or activated. sendEvent returns only after the widget has handled the event, so callers can
    // look at the store right away.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(field, &in);
    if (auto *comment = qobject_cast<KVCommentField *>(field))
        comment->setText(text);
    else
        qobject_cast<QLineEdit *>(field)->setText(text);
    // This must come after the text is set, since setting text in code is not an edit that
    // QLineEdit reports as finished. The mouse reason matters too: QLineEdit does not count focus
    // lost to another window or a popup as the end of editing.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(field, &out);
}

// checkOn and checkOff name the state wanted, not a click; the choose steps are clicks on one
// segment.
enum class Step { checkOn, checkOff, chooseDebit, chooseCredit, chooseDocument };

// One contact and what is done to it: the kind it starts with, the steps on the view, then what
// the widgets and the store must show.
struct DefaultKindRow
{
    const char *name;
    // nullopt means the kind is not set on the record at all, which differs from an empty text.
    std::optional<QString> stored; // before
    std::vector<Step> steps;
    // nullopt here means that no value may be left in the store.
    std::optional<QString> expected; // in the store afterwards
    bool checked;
    // This is checked for rows that end switched off as well: the disabled control must then stand
    // on debit.
    DoctypeSegment segment;
};

// GoogleTest finds this operator through the row's namespace and prints the row by its name when a
// test fails, instead of dumping its bytes.
std::ostream &operator<<(std::ostream &os, const DefaultKindRow &row) { return os << row.name; }

// A stored text that is none of the known kinds. It is shown as credit, but must stay as it is
// until the user chooses something.
const QString kOther = QStringLiteral("something-else");

class ContactDefaultKind : public SidebarLibraryTest, public ::testing::WithParamInterface<DefaultKindRow>
{
};

} // namespace

// The widgets are checked while the view lives and the store only after it is destroyed, so the
// result must not depend on a later save from elsewhere.
TEST_P(ContactDefaultKind, IsShownAndStoredAtOnce)
{
    const DefaultKindRow &row = GetParam();
    const QString uid = addRecord<tavrel::model::ContactSchema>(library(), QStringLiteral("Stadtwerke"),
                                                                [&](tavrel::model::ContactSchema &c) {
                                                                    // Without a stored kind the setter is not called at
                                                                    // all, so the record starts with no value.
                                                                    if (row.stored)
                                                                        c.setDoctype(*row.stored);
                                                                });
    {
        // The view lives only in this block; its destructor has run by the time the store is read
        // below.
        KVInfoInOutContactView view(library().moc(), uid);
        for (Step step : row.steps) {
            switch (step) {
            case Step::checkOn:
            case Step::checkOff:
                // A click toggles the box, so it is made only when the state differs. For checkOff
                // on a contact stored as credit, the box is checked, true differs from false, and
                // one click switches it off.
                if (view.checkbox()->isChecked() != (step == Step::checkOn))
                    view.checkbox()->click();
                break;
            case Step::chooseDebit:
                // The index is the position in the control: 0 is debit, 1 credit and 2 document.
                clickSegment(*view.segmentedControl(), 0);
                break;
            case Step::chooseCredit:
                clickSegment(*view.segmentedControl(), 1);
                break;
            case Step::chooseDocument:
                clickSegment(*view.segmentedControl(), 2);
                break;
            }
        }
        EXPECT_EQ(view.checkbox()->isChecked(), row.checked);
        EXPECT_EQ(view.segmentedControl()->selectedSegment(), row.segment);
        // The segments can be used only while the box is checked.
        EXPECT_EQ(view.segmentedControl()->isEnabled(), row.checked);
    }
    // The view is gone without anything else saving the context.
    EXPECT_EQ(storedText(library(), QStringLiteral("ContactSchema"), uid, QStringLiteral("doctype")), row.expected);
}

// In credit_off_and_on_again_is_debit, switching off drops the credit chosen before, so switching
// on again stores debit and does not bring credit back. The function at the end makes the test
// names, so row names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContactDefaultKind,
    ::testing::Values(
        DefaultKindRow{"none_shows_off_and_debit", std::nullopt, {}, std::nullopt, false, DoctypeSegment::debit},
        DefaultKindRow{"credit_shows_credit", tavrel::model::qzCreditKindId(), {}, tavrel::model::qzCreditKindId(), true,
                       DoctypeSegment::credit},
        DefaultKindRow{"document_shows_document", tavrel::model::qzDefaultDocumentTypeUid(), {},
                       tavrel::model::qzDefaultDocumentTypeUid(), true, DoctypeSegment::document},
        DefaultKindRow{"unknown_text_shows_credit", kOther, {}, kOther, true, DoctypeSegment::credit},
        DefaultKindRow{"switching_on_stores_debit", std::nullopt, {Step::checkOn}, tavrel::model::qzDebitKindId(), true,
                       DoctypeSegment::debit},
        DefaultKindRow{"credit_off_and_on_again_is_debit", std::nullopt,
                       {Step::checkOn, Step::chooseCredit, Step::checkOff, Step::checkOn}, tavrel::model::qzDebitKindId(),
                       true, DoctypeSegment::debit},
        DefaultKindRow{"choosing_document_is_stored", std::nullopt, {Step::checkOn, Step::chooseDocument},
                       tavrel::model::qzDefaultDocumentTypeUid(), true, DoctypeSegment::document},
        DefaultKindRow{"choosing_replaces_unknown_text", kOther, {Step::chooseDebit}, tavrel::model::qzDebitKindId(), true,
                       DoctypeSegment::debit},
        DefaultKindRow{"switching_off_removes_it", tavrel::model::qzCreditKindId(), {Step::checkOff}, std::nullopt, false,
                       DoctypeSegment::debit},
        DefaultKindRow{"segments_do_nothing_while_off", std::nullopt, {Step::chooseCredit}, std::nullopt, false,
                       DoctypeSegment::debit}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// Used by the rows for editing and by those for the OK key; fieldOf turns a value into the widget.
enum class Field { title, comment, iban, vatId };

// One edit of one field. What is stored and what the field shows afterwards are given apart,
// because the text may be tidied on leaving and both places must then agree.
struct EditRow
{
    const char *name;
    Field field;
    QString typed;
    // The name under which the store keeps the value, which can differ from the field's: the
    // comment is kept as notes.
    QString key;
    QString stored;
    QString shownAfter;
};

std::ostream &operator<<(std::ostream &os, const EditRow &row) { return os << row.name; }

class PopoverEdit : public SidebarLibraryTest, public ::testing::WithParamInterface<std::tuple<EditRow, LibraryKind>>
{
protected:
    // The second half of the parameter picks the library, so every edit row runs against both a
    // plain and a sealed one.
    LibraryKind kind() const override { return std::get<1>(GetParam()); }
};

// Gives null when the view has no such field for its record, as with the IBAN of a tag, so callers
// assert on the result before using it.
QWidget *fieldOf(KVSettingsPopoverView &view, Field field)
{
    switch (field) {
    case Field::title:
        return view.titleField();
    case Field::comment:
        return view.commentField();
    case Field::iban:
        return view.ibanField();
    case Field::vatId:
        return view.vatIdField();
    }
    // Reached only for a value outside the enum, as each case above returns.
    return nullptr;
}

} // namespace

// The store is read while the view still exists, so leaving the field must itself save; a save on
// closing would come too late here.
TEST_P(PopoverEdit, LeavingTheFieldSavesIt)
{
    const EditRow &row = std::get<0>(GetParam());
    const QString uid = addRecord<tavrel::model::ContactSchema>(library(), QStringLiteral("Stadtwerke"),
                                                                [](tavrel::model::ContactSchema &c) {
                                                                    // These starting values differ from what the rows
                                                                    // expect, so an edit that is not saved cannot pass
                                                                    // by chance.
                                                                    c.setIban(QStringLiteral("DE02120300000000202051"));
                                                                    c.setVatId(QStringLiteral("DE123456789"));
                                                                    c.setNotes(QStringLiteral("old note"));
                                                                });
    KVSettingsPopoverView view(library().moc(), uid, library().alerts());
    QWidget *field = fieldOf(view, row.field);
    ASSERT_NE(field, nullptr);
    typeInto(field, row.typed);
    // The expected text is wrapped in an optional, so an emptied field must leave an empty text in
    // the store; a missing value fails.
    EXPECT_EQ(storedText(library(), QStringLiteral("ContactSchema"), uid, row.key), std::optional<QString>(row.stored));
    EXPECT_EQ(textOf(field), row.shownAfter);
}

// Seven edits times two library kinds give fourteen tests. A title keeps its outer spaces, while
// bank fields are tidied: " de89 3704 0044\t0532 0130 00 " loses its spaces and tab and becomes
// DE89370400440532013000.
INSTANTIATE_TEST_SUITE_P(
    Rows, PopoverEdit,
    ::testing::Combine(
        ::testing::Values(
            EditRow{"title_as_typed", Field::title, QStringLiteral("  Stadtwerke Nord "), QStringLiteral("title"),
                    QStringLiteral("  Stadtwerke Nord "), QStringLiteral("  Stadtwerke Nord ")},
            EditRow{"empty_title_is_stored", Field::title, QString(), QStringLiteral("title"), QLatin1String(""),
                    QString()},
            EditRow{"comment", Field::comment, QStringLiteral("pays quarterly"), QStringLiteral("notes"),
                    QStringLiteral("pays quarterly"), QStringLiteral("pays quarterly")},
            EditRow{"comment_keeps_its_lines", Field::comment, QStringLiteral("pays quarterly\nby direct debit\n"),
                    QStringLiteral("notes"), QStringLiteral("pays quarterly\nby direct debit\n"),
                    QStringLiteral("pays quarterly\nby direct debit\n")},
            EditRow{"iban_in_groups_lower_case", Field::iban, QStringLiteral(" de89 3704 0044\t0532 0130 00 "),
                    QStringLiteral("iban"), QStringLiteral("DE89370400440532013000"),
                    QStringLiteral("DE89370400440532013000")},
            EditRow{"emptied_iban_is_empty_text", Field::iban, QString(), QStringLiteral("iban"), QLatin1String(""),
                    QString()},
            EditRow{"vat_id", Field::vatId, QStringLiteral("de 987 654 321"), QStringLiteral("vatId"),
                    QStringLiteral("DE987654321"), QStringLiteral("DE987654321")}),
        ::testing::Values(LibraryKind::plain, LibraryKind::sealed)),
    [](const auto &info) {
        // The suffix keeps the names unique, since each row appears once per library kind.
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) == LibraryKind::sealed ? "_sealed" : "_plain");
    });

// The title would read the same whether or not it was written again, so the test watches the
// record's update date instead.
TEST_F(SidebarLibraryTest, LeavingAnUnchangedFieldWritesNothing)
{
    const QString uid = addRecord<tavrel::model::TagSchema>(library(), QStringLiteral("Travel"));
    KVSettingsPopoverView view(library().moc(), uid, library().alerts());
    EXPECT_EQ(view.ibanField(), nullptr) << "a tag has no bank fields";
    EXPECT_EQ(view.doctypeView(), nullptr);
    // Read after the view is built, so only the focus change and the unchanged text lie between
    // the two readings.
    const auto before = storedText(library(), QStringLiteral("TagSchema"), uid, QStringLiteral("dateUpdated"));
    typeInto(view.titleField(), QStringLiteral("Travel"));
    EXPECT_EQ(storedText(library(), QStringLiteral("TagSchema"), uid, QStringLiteral("dateUpdated")), before);
}

namespace {
struct CommentHeightRow
{
    const char *name;
    std::function<QString()> text;
    // A range and not one number, because the line count of a wrapped text depends on the font and
    // the width. Rows with fixed line breaks give the same number twice.
    int fewestLines;
    int mostLines;
    bool scrolls;
};
std::ostream &operator<<(std::ostream &os, const CommentHeightRow &row) { return os << row.name; }
class CommentHeight : public SidebarLibraryTest, public ::testing::WithParamInterface<CommentHeightRow>
{
};
QString lines(int count)
{
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all << QStringLiteral("line %1").arg(i);
    return all.join(QLatin1Char('\n'));
}
} // namespace

// The comment field is as high as its text, wrapped lines included, up to
// ten lines; a longer comment scrolls inside it.
TEST_P(CommentHeight, GrowsWithItsTextUpToTenLines)
{
    const CommentHeightRow &row = GetParam();
    const QString uid = addRecord<tavrel::model::TagSchema>(library(), QStringLiteral("Travel"));
    KVSettingsPopoverView view(library().moc(), uid, library().alerts());
    // Wrapping depends on the real width of the field, which the layout settles once the view is
    // shown.
    view.show();
    KVCommentField *field = view.commentField();
    ASSERT_NE(field, nullptr);
    // The tag has no comment yet, so this is the height of a single line, the base for the checks
    // below.
    const int oneLine = field->height();
    EXPECT_EQ(field->shownLines(), 1);
    field->setText(row.text());
    // The new height may come only after events have been handled, so the test runs the event loop
    // until the line count is in range or time is up.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return field->shownLines() >= row.fewestLines && field->shownLines() <= row.mostLines; }, 5000))
        << field->shownLines();
    if (row.mostLines > 1) {
        EXPECT_GT(field->height(), oneLine);
    }
    // The first line is already in oneLine, so at most maximumLines - 1 line spacings may be
    // added: with a limit of ten, nine of them, for fourteen lines of text as well.
    EXPECT_LE(field->height(), oneLine + (KVCommentField::maximumLines - 1) * field->fontMetrics().lineSpacing());
    // The scroll bar's maximum is 0 as long as the whole text fits, so a value above 0 means that
    // the comment scrolls.
    EXPECT_EQ(field->verticalScrollBar()->maximum() > 0, row.scrolls);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CommentHeight,
    ::testing::Values(CommentHeightRow{"empty", [] { return QString(); }, 1, 1, false},
                      CommentHeightRow{"one_line", [] { return QStringLiteral("pays quarterly"); }, 1, 1, false},
                      CommentHeightRow{"three_lines", [] { return lines(3); }, 3, 3, false},
                      CommentHeightRow{"ten_lines", [] { return lines(10); }, 10, 10, false},
                      CommentHeightRow{"fourteen_lines_scroll", [] { return lines(14); }, 10, 10, true},
                      CommentHeightRow{"long_line_wraps",
                                       [] { return QStringLiteral("pays quarterly by direct debit ").repeated(6); }, 2,
                                       9, false}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {
struct OkKeyRow
{
    const char *name;
    Field field;
};
std::ostream &operator<<(std::ostream &os, const OkKeyRow &row) { return os << row.name; }
class PopoverOkKey : public SidebarLibraryTest, public ::testing::WithParamInterface<OkKeyRow>
{
};
} // namespace

// Control-Return is OK wherever the cursor is, also in the comment, which
// takes a plain Return as a new line.
TEST_P(PopoverOkKey, ClosesThePopoverFromEveryField)
{
    const QString uid = addRecord<tavrel::model::ContactSchema>(library(), QStringLiteral("Stadtwerke"),
                                                                [](tavrel::model::ContactSchema &c) { c.setNotes(QStringLiteral("note")); });
    KVSettingsPopoverView view(library().moc(), uid, library().alerts());
    // A counter and not a flag, so that a key press handled twice would be noticed.
    int closed = 0;
    // The view stands here without its popover, so this action is the only sign that it asked to
    // be closed.
    view.setCloseAction([&] { ++closed; });
    view.show();
    // A widget gets the keyboard focus only in the active window; without this the wait for
    // hasFocus below could run out.
    view.activateWindow();
    QWidget *field = fieldOf(view, GetParam().field);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }, 5000));
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(closed, 1);
    // Only the comment could take Return as text, so its note must be unchanged after the key.
    if (GetParam().field == Field::comment) {
        EXPECT_EQ(textOf(field), QStringLiteral("note")) << "the key must not add a line";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PopoverOkKey,
                         ::testing::Values(OkKeyRow{"title", Field::title}, OkKeyRow{"comment", Field::comment},
                                           OkKeyRow{"iban", Field::iban}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {
// One click on a button of the popover, with the record's flags before and after and whether the
// popover closes.
struct ButtonRow
{
    const char *name;
    bool archivedBefore;
    // The object name by which the test finds the button, not its label.
    const char *button;
    // The answer to the question the button asks; nullopt for buttons where no answer is prepared.
    std::optional<bool> confirm;
    bool archivedAfter;
    bool deletedAfter;
    bool closed;
};
std::ostream &operator<<(std::ostream &os, const ButtonRow &row) { return os << row.name; }
class PopoverButton : public SidebarLibraryTest, public ::testing::WithParamInterface<ButtonRow>
{
};
} // namespace

// Runs on the whole popover and not just its content, so that closing is seen as the window going
// away.
TEST_P(PopoverButton, ChangesTheRecordAndCloses)
{
    const ButtonRow &row = GetParam();
    const QString uid = addRecord<tavrel::model::TagSchema>(library(), QStringLiteral("Travel"),
                                                            [&](tavrel::model::TagSchema &t) {
                                                                t.setQzIsArchived(row.archivedBefore);
                                                            });
    KVTreeItemPopover popover;
    popover.showFor(library().moc(), uid, library().alerts(), QRect(10, 10, 20, 20));
    ASSERT_TRUE(popover.isVisible());
    ASSERT_NE(popover.content(), nullptr);
    // The label names what a click would do, so it is the opposite of the record's present state.
    EXPECT_EQ(popover.content()->archiveButton()->text(),
              row.archivedBefore ? QStringLiteral("Unarchive") : QStringLiteral("Archive"));
    // The answer must be queued before the click, because click() runs the button's handlers
    // before it returns.
    if (row.confirm)
        alerts->queueAnswer(*row.confirm);
    // The name in the row must match a button in the popover: findChild gives null otherwise, and
    // the result is used at once.
    popover.findChild<QPushButton *>(QString::fromLatin1(row.button))->click();
    EXPECT_EQ(popover.isVisible(), !row.closed);
    // Both flags are read for every button, so a change to the wrong one shows up too.
    EXPECT_EQ(storedFlag(library(), QStringLiteral("TagSchema"), uid, QStringLiteral("archived")), row.archivedAfter);
    EXPECT_EQ(storedFlag(library(), QStringLiteral("TagSchema"), uid, QStringLiteral("deleted_")), row.deletedAfter);
}

// Confirming a deletion sets the archived flag along with the deleted one. Cancelling it leaves
// both unset and is the one case here in which the popover stays open.
INSTANTIATE_TEST_SUITE_P(Rows, PopoverButton,
                         ::testing::Values(ButtonRow{"archive", false, "popoverArchive", std::nullopt, true, false, true},
                                           ButtonRow{"unarchive", true, "popoverArchive", std::nullopt, false, false, true},
                                           ButtonRow{"delete_confirmed", false, "popoverDelete", true, true, true, true},
                                           ButtonRow{"delete_cancelled", false, "popoverDelete", false, false, false, false},
                                           ButtonRow{"ok_only_closes", false, "popoverOK", std::nullopt, false, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });
