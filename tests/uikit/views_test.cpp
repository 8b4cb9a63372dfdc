/*
 * Exercises the kit's screens, container views, windows, message boxes and text view as a user or
 * a host program would. Screens count their hook calls in a record outside themselves, so the
 * balance can still be read after they are deleted. Message boxes block their caller in a nested
 * event loop, so the answer is queued with a timer before the question is asked and runs inside
 * that loop. Deferred deletions are carried out on the spot by sending the posted events, which
 * lets a test see when a container gives up a screen.
 */
#include "kittestsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "foundation/qzalert.h"
#include "support/recordingurlopener.h"
#include "uikit/alertpresenter.h"
#include "uikit/viewcontroller.h"
#include "uikit/views.h"

using namespace tavrel::uikit;

namespace {

// Counts what a screen's hooks were called for. Screens keep a reference to it, so it has to
// outlive them.
struct Hooks
{
    int setupController = 0;
    int setupVisible = 0;
    int cleanupVisible = 0;
    QStringList observers;
};

class Screen : public QzViewController
{
public:
    explicit Screen(Hooks &hooks, const KitServices &services = {}) : QzViewController(services), m_hooks(hooks) {}

protected:
    void setupViewController() override { ++m_hooks.setupController; }
    void setupViewVisible() override { ++m_hooks.setupVisible; }
    void cleanupViewVisible() override { ++m_hooks.cleanupVisible; }
    // Records the object as the hook sees it: the new one when observers are added, and still the
    // old one when they are removed.
    void addRepresentedObjectObservers() override { m_hooks.observers << QStringLiteral("add ") + representedObject().toString(); }
    void removeRepresentedObjectObservers() override
    {
        m_hooks.observers << QStringLiteral("remove ") + representedObject().toString();
    }

private:
    Hooks &m_hooks;
};

// Stands for a controller that knows a library. It does not own the library it points to.
struct Library : QObject, LibraryAware
{
    QObject *library() const override { return lib; }
    QObject *lib = nullptr;
};

} // namespace

TEST_F(KitTest, VisibilityHooksStayBalancedUpToTheScreensEnd)
{
    Hooks hooks;
    // QPointer turns null when the screen is deleted, which is how the end of the screen is
    // noticed below.
    QPointer<Screen> screen = new Screen(hooks);
    screen->viewWillDisappear();  // never shown: no clean-up
    EXPECT_EQ(hooks.cleanupVisible, 0);
    screen->show();
    screen->hide();
    screen->show();
    screen->viewDidAppear();  // an unpaired second appearance
    EXPECT_EQ(hooks.setupController, 1);
    // Two calls of show() and the extra viewDidAppear() make three set-ups, against one clean-up
    // from hide().
    EXPECT_EQ(hooks.setupVisible, 3);
    EXPECT_EQ(hooks.cleanupVisible, 1);
    screen->setRepresentedObject(QStringLiteral("A"));
    screen->deleteLater();
    // Runs the pending deletion now, without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(screen.isNull());
    // Two set-ups were still open when the screen was deleted, so its end adds two clean-ups to
    // the one before. The hooks are virtual, so they must run before the derived part of the
    // screen is gone.
    EXPECT_EQ(hooks.cleanupVisible, 3);
    EXPECT_EQ(hooks.observers, (QStringList{QStringLiteral("add A"), QStringLiteral("remove A")}));
}

TEST_F(KitTest, RepresentedObjectHooksRunOnlyForAnotherObject)
{
    Hooks hooks;
    Screen screen(hooks);
    // Nothing was set before, so this adds observers without removing any. The second "A" runs no
    // hook, and the null value at the end removes B's observers without adding new ones.
    screen.setRepresentedObject(QStringLiteral("A"));
    screen.setRepresentedObject(QStringLiteral("A"));
    screen.setRepresentedObject(QStringLiteral("B"));
    screen.setRepresentedObject(QVariant());
    EXPECT_EQ(hooks.observers, (QStringList{QStringLiteral("add A"), QStringLiteral("remove A"),
                                            QStringLiteral("add B"), QStringLiteral("remove B")}));
}

TEST_F(KitTest, ScreensFindTheirLibraryInOrderAndAreNamedOnce)
{
    QObject current;
    // The last of three sources: a screen asks its own library first, then its reference
    // controller, then this function.
    kit.currentLibrary = [&] { return &current; };
    Hooks hooks;
    Screen screen(hooks, kit);
    EXPECT_EQ(screen.library(), &current);
    Library reference;
    QObject referenced;
    reference.lib = &referenced;
    screen.setReferenceController(&reference, &reference);
    EXPECT_EQ(screen.library(), &referenced);
    {
        // Destroyed at the end of the block while it is still set on the screen. The screen has to
        // notice that, or the next call would return a dangling pointer.
        QObject own;
        screen.setLibrary(&own);
        EXPECT_EQ(screen.library(), &own);
    }
    EXPECT_EQ(screen.library(), &referenced) << "a released library falls back to the reference";
    // Screen declares no Q_OBJECT, so its meta object carries a base class's name; the log name
    // must find the real class another way.
    EXPECT_TRUE(screen.logName().startsWith(QStringLiteral("Screen."))) << screen.logName().toStdString();
    const QString first = screen.logName();
    screen.show();
    EXPECT_NE(screen.logName(), first) << "the first appearance gives a new, higher number";

    KVViewController older(nullptr);
    older.setReferenceController(&reference, &reference);
    EXPECT_EQ(older.library(), &referenced);
    older.setLibrary(&current);
    // The earlier setLibrary() had no effect: this kind of screen keeps answering with its
    // reference's library.
    EXPECT_EQ(older.library(), &referenced) << "the library of an older screen is read-only";
}

namespace {

struct HexColor
{
    QString text;
    std::optional<QColor> expected;
};

void PrintTo(const HexColor &r, std::ostream *os)
{
    *os << "\"" << r.text.toStdString() << "\"";
}

class HexColors : public kittest::KitTest, public ::testing::WithParamInterface<HexColor>
{
};

} // namespace

TEST_P(HexColors, AreReadOrRefused)
{
    const std::optional<QColor> c = colorFromHexString(GetParam().text);
    ASSERT_EQ(c.has_value(), GetParam().expected.has_value());
    if (c) {
        // The check above made sure that both sides hold a colour or neither does. rgb() leaves
        // transparency out of the comparison.
        EXPECT_EQ(c->rgb(), GetParam().expected->rgb());
    }
}

// The sign in front, the case of the letters and surrounding white space do not matter. Three
// digits are doubled, so FFF is FFFFFF, and 0A 0B 0C gives 10, 11, 12. Four digits or a letter
// beyond F give no colour, not black.
INSTANTIATE_TEST_SUITE_P(Texts, HexColors,
                         ::testing::Values(HexColor{QStringLiteral("#FFF"), QColor(255, 255, 255)},
                                           HexColor{QStringLiteral("fff"), QColor(255, 255, 255)},
                                           HexColor{QStringLiteral("  ffffff\t"), QColor(255, 255, 255)},
                                           HexColor{QStringLiteral("0A0B0C"), QColor(10, 11, 12)},
                                           HexColor{QStringLiteral("#ffff"), std::nullopt},
                                           HexColor{QStringLiteral("12345g"), std::nullopt}));

TEST_F(KitTest, ContainerViewTakesStylingKeysAndEmbedsOneScreen)
{
    KVView view;
    view.setProperty("BackgroundColor", QStringLiteral("#336699"));
    ASSERT_TRUE(view.backgroundColor().has_value());
    EXPECT_EQ(view.backgroundColor()->rgb(), QColor(0x33, 0x66, 0x99).rgb());
    // "bg" and "BackgroundColor" set the same value. Text that is no colour clears it instead of
    // keeping the earlier one.
    view.setProperty("bg", QStringLiteral("no colour"));
    EXPECT_FALSE(view.backgroundColor().has_value());
    // The sides are separated by commas; blanks, case and empty entries are ignored, and a side
    // that is not named stays off.
    view.setProperty("border", QStringLiteral(" Top, bottom,,LEFT "));
    EXPECT_TRUE(view.borderTop());
    EXPECT_TRUE(view.borderBottom());
    EXPECT_TRUE(view.borderLeft());
    EXPECT_FALSE(view.borderRight());
    view.setProperty("cornerRadius", 6.0);
    EXPECT_DOUBLE_EQ(view.cornerRadius(), 6.0);

    view.resize(300, 200);
    view.show();
    Hooks hooks;
    QPointer<Screen> first = new Screen(hooks);
    view.setViewController(first);
    view.setViewController(first);  // the same one again changes nothing
    EXPECT_EQ(first->parentWidget(), &view);
    EXPECT_EQ(first->geometry(), view.rect());
    // The embedded screen must follow later size changes too, not just take the size at the time
    // it was put in.
    view.resize(400, 250);
    EXPECT_EQ(first->size(), QSize(400, 250));
    QPointer<Screen> second = new Screen(hooks);
    view.setViewController(second);
    // The replaced screen leaves the container at once but is deleted later through the event
    // queue, so the parent changes before the pointer turns null.
    EXPECT_NE(first->parentWidget(), &view);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // Taking the last screen out deletes it as well. Both must be gone before the test ends,
    // because the hooks they refer to are destroyed before the container.
    view.setViewController(nullptr);
    EXPECT_EQ(view.viewController(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST_F(KitTest, WindowAnswersTheCurrentLibrary)
{
    QObject current;
    kit.currentLibrary = [&] { return &current; };
    KVWindow window(kit);
    EXPECT_EQ(window.library(), &current);
    KVWindowController controller(&window);
    QObject other;
    controller.setLibrary(&other);
    // A library set on the controller does not reach its window, which keeps answering with the
    // kit's current one.
    EXPECT_EQ(window.library(), &current);
}

namespace {

// Answers the next message box that opens with the given button.
void answerNextMessageBox(QMessageBox::StandardButton button, QString *seenText)
{
    // Must be called before the question is asked: the timer fires in the box's own event loop,
    // while the caller is blocked there. The texts are joined with a bar, so an empty second text
    // leaves the bar at the end.
    QTimer::singleShot(0, [button, seenText] {
        testsupport::spinUntil([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); });
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *seenText = box->text() + u'|' + box->informativeText();
            // Clicked after the texts are copied, because the click closes the box.
            box->button(button)->click();
        }
    });
}

// Hands the next message box to look once it is shown, from within its own
// event loop.
void whenMessageBoxShows(std::function<void(QMessageBox *)> look)
{
    // The function is moved into the timer, as this call returns before the box exists. It runs
    // before the presenter's blocking call returns, so it may refer to the caller's local
    // variables.
    QTimer::singleShot(0, [look = std::move(look)] {
        testsupport::spinUntil([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); });
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            look(box);
    });
}

} // namespace

TEST_F(KitTest, MessageBoxPresenterAsksAndAnswers)
{
    QzMessageBoxAlertPresenter presenter;
    QString seen;
    answerNextMessageBox(QMessageBox::Ok, &seen);
    EXPECT_TRUE(presenter.confirm(QStringLiteral("Delete?"), QStringLiteral("Three documents")));
    EXPECT_EQ(seen, QStringLiteral("Delete?|Three documents"));
    answerNextMessageBox(QMessageBox::Cancel, &seen);
    EXPECT_FALSE(presenter.confirm(QStringLiteral("Empty the trash?"), std::nullopt));
    answerNextMessageBox(QMessageBox::Ok, &seen);
    // Without a title the description becomes the main text and the second text stays empty.
    presenter.presentError(tavrel::foundation::QzUserError{QStringLiteral("Disk full")});
    EXPECT_EQ(seen, QStringLiteral("Disk full|"));
    EXPECT_FALSE(makeMessageBoxAlertPresenter()) << "headless runs get no message boxes";
}

namespace {

enum class ActionAnswer { returnKey, clickAction, clickCancel, escapeKey };

struct ActionRow
{
    const char *name;
    ActionAnswer answer;
    bool confirmed;
};

class ActionQuestion : public KitTest, public ::testing::WithParamInterface<ActionRow> {};

} // namespace

// A destructive question is a warning whose first button says what it does,
// beside Cancel; Return takes that button, Escape and Cancel refuse.
TEST_P(ActionQuestion, NamesItsActionAndAnswersAsTheUserChose)
{
    const ActionRow &row = GetParam();
    QzMessageBoxAlertPresenter presenter;
    QStringList buttons;
    QString text;
    bool warned = false;
    bool actionIsDefault = false;
    // Collects what the box shows and then answers it, all during confirmAction() below. The
    // results are therefore complete when the checks after that call run.
    whenMessageBoxShows([&](QMessageBox *box) {
        text = box->text();
        warned = box->icon() == QMessageBox::Warning;
        QAbstractButton *action = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // Drops the ampersand that marks a button's shortcut letter; a theme or translation
            // may add one.
            buttons << button->text().remove(u'&');
            if (button->text() == QStringLiteral("Delete"))
                action = button;
        }
        // False as well when no button has the expected text, so a missing button does not pass as
        // the default.
        actionIsDefault = action && box->defaultButton() == action;
        // Taken before the answer, which closes the box. The row's name goes into the file name,
        // so rows need different names.
        box->grab().save(QStringLiteral(TAVREL_GRAB_DIR "/uikit-action-question-%1.png").arg(QString::fromLatin1(row.name)));
        switch (row.answer) {
        case ActionAnswer::returnKey:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case ActionAnswer::escapeKey:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case ActionAnswer::clickAction:
            // Without such a button nothing is clicked, and the fallback below ends the box.
            if (action)
                QTest::mouseClick(action, Qt::LeftButton);
            break;
        case ActionAnswer::clickCancel:
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
            break;
        }
        // An answer that did not close the box would leave confirmAction() waiting for good;
        // rejecting it lets the test go on to its checks.
        if (box->isVisible())
            box->reject();
    });
    EXPECT_EQ(presenter.confirmAction(QStringLiteral("Do you want to delete \u201CEnergy\u201D?"), QStringLiteral("Delete")), row.confirmed);
    EXPECT_EQ(text, QStringLiteral("Do you want to delete \u201CEnergy\u201D?"));
    EXPECT_TRUE(warned);
    EXPECT_TRUE(buttons.contains(QStringLiteral("Delete")) && buttons.contains(QStringLiteral("Cancel")) && buttons.size() == 2)
        << buttons.join(u',').toStdString();
    EXPECT_TRUE(actionIsDefault);
}

// The last argument names the cases after their rows. GoogleTest accepts letters and digits here
// and wants each name once.
INSTANTIATE_TEST_SUITE_P(Answers, ActionQuestion,
                         ::testing::Values(ActionRow{"Return", ActionAnswer::returnKey, true},
                                           ActionRow{"ClickDelete", ActionAnswer::clickAction, true},
                                           ActionRow{"ClickCancel", ActionAnswer::clickCancel, false},
                                           ActionRow{"Escape", ActionAnswer::escapeKey, false}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct ChoiceRow
{
    const char *name;
    const char *pressed; // a button's text clicked, or a key: "Return", "Escape"
    bool accepted;
};

class ChoiceQuestion : public KitTest, public ::testing::WithParamInterface<ChoiceRow> {};

} // namespace

// A question whose two buttons both name the answer: the first accepts and
// is the default, the second and Escape decline.
TEST_P(ChoiceQuestion, NamesBothAnswersAndAnswersAsTheUserChose)
{
    const ChoiceRow &row = GetParam();
    QzMessageBoxAlertPresenter presenter;
    QStringList buttons;
    QString texts;
    bool acceptIsDefault = false;
    whenMessageBoxShows([&](QMessageBox *box) {
        texts = box->text() + u'|' + box->informativeText();
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            buttons << button->text().remove(u'&');
            // "Return" and "Escape" match no button's text, so for these rows the pointer stays
            // null and a key is pressed instead.
            if (button->text() == QString::fromUtf8(row.pressed))
                chosen = button;
            if (button->text() == QStringLiteral("Accept"))
                acceptIsDefault = box->defaultButton() == button;
        }
        box->grab().save(QStringLiteral(TAVREL_GRAB_DIR "/uikit-choice-question-%1.png").arg(QString::fromLatin1(row.name)));
        // A found button is clicked, otherwise the key is sent to the box. The text is compared as
        // a std::string, since comparing two char pointers would compare addresses.
        if (chosen)
            QTest::mouseClick(chosen, Qt::LeftButton);
        else
            QTest::keyClick(box, row.pressed == std::string("Return") ? Qt::Key_Return : Qt::Key_Escape);
        if (box->isVisible())
            box->reject();
    });
    // The texts of both buttons come from the caller, so the box has no standard Cancel button;
    // Escape must still count as the second answer.
    EXPECT_EQ(presenter.confirmChoice(QStringLiteral("Disclaimer of Liability"), QStringLiteral("Check the figures yourself."),
                                      QStringLiteral("Accept"), QStringLiteral("Decline")),
              row.accepted);
    EXPECT_EQ(texts, QStringLiteral("Disclaimer of Liability|Check the figures yourself."));
    EXPECT_EQ(buttons.size(), 2) << buttons.join(u',').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Accept")) && buttons.contains(QStringLiteral("Decline")))
        << buttons.join(u',').toStdString();
    EXPECT_TRUE(acceptIsDefault);
}

INSTANTIATE_TEST_SUITE_P(Answers, ChoiceQuestion,
                         ::testing::Values(ChoiceRow{"Return", "Return", true}, ChoiceRow{"ClickAccept", "Accept", true},
                                           ChoiceRow{"ClickDecline", "Decline", false}, ChoiceRow{"Escape", "Escape", false}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// One button of the error's alert and the address a click on it should open.
struct ErrorButton
{
    const char *name;
    const char *pressed; // the button's text, clicked as the user clicks it
    const char *opened;  // what it opens; empty: nothing
};

class ErrorAlertButtons : public KitTest, public ::testing::WithParamInterface<ErrorButton> {};

} // namespace

// An error's alert: its title above the description, OK first and the
// buttons beside it; each opens its own address, OK none.
TEST_P(ErrorAlertButtons, OpenTheirAddressOnAClick)
{
    const ErrorButton &row = GetParam();
    // Shared by the presenter and the test, so the addresses handed over can be read after the
    // alert has closed.
    const auto links = std::make_shared<RecordingURLOpener>();
    QzMessageBoxAlertPresenter presenter(nullptr, links);
    tavrel::foundation::QzUserError error(QStringLiteral("The disk is full."));
    error.title = QStringLiteral("An error occurred");
    // The second address holds an escaped colon and space, which have to reach the opener still
    // escaped.
    error.links = {{QStringLiteral("Help"), QUrl(QStringLiteral("https://site.example/help"))},
                   {QStringLiteral("Contact Support"), QUrl(QStringLiteral("https://site.example/support?error=Domain%3A%20x"))}};
    QStringList buttons;
    QString texts;
    whenMessageBoxShows([&](QMessageBox *box) {
        texts = box->text() + u'|' + box->informativeText();
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            buttons << button->text();
            if (button->text() == QString::fromUtf8(row.pressed))
                chosen = button;
        }
        // OK is fetched by its standard role, so its row does not depend on how the button's text
        // is written.
        if (row.name == std::string("ok"))
            chosen = box->button(QMessageBox::Ok);
        // If the button is missing, the box is closed without an answer, so that presentError()
        // returns and the checks can fail.
        if (chosen)
            QTest::mouseClick(chosen, Qt::LeftButton);
        else
            box->reject();
    });
    presenter.presentError(error);
    EXPECT_EQ(texts, QStringLiteral("An error occurred|The disk is full."));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Help")) && buttons.contains(QStringLiteral("Contact Support")))
        << buttons.join(u',').toStdString();
    // An empty string starts with its terminating zero, so this is false for rows that open
    // nothing.
    if (*row.opened) {
        ASSERT_EQ(links->opened().size(), 1);
        // Compared fully encoded, because Qt's default form would turn %20 into a space.
        EXPECT_EQ(links->opened().first().toString(QUrl::FullyEncoded), QString::fromUtf8(row.opened));
    } else {
        EXPECT_TRUE(links->opened().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, ErrorAlertButtons,
                         ::testing::Values(ErrorButton{"ok", "OK", ""},
                                           ErrorButton{"help", "Help", "https://site.example/help"},
                                           ErrorButton{"support", "Contact Support", "https://site.example/support?error=Domain%3A%20x"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// Answers with a fresh menu, with none, or not at all.
struct Delegate : MenuDelegate
{
    // Two of the answers look alike but differ in type: "none" is an answer that holds a null
    // menu, while "silent" is no answer at all and gives an empty optional.
    enum class Answer { menu, none, silent } answer = Answer::menu;
    int asked = 0;
    QMenu menu;
    std::optional<QMenu *> menuForView(QWidget *, QContextMenuEvent *) override
    {
        ++asked;
        if (answer == Answer::silent)
            return std::nullopt;
        return answer == Answer::menu ? &menu : nullptr;
    }
};

} // namespace

TEST_F(KitTest, ContainerViewAsksItsMenuDelegateAndANilAnswerRemovesTheMenu)
{
    KVView view;
    QMenu own;
    view.setContextMenu(&own);
    Delegate delegate;
    view.setMenuDelegate(&delegate);
    auto ask = [&] {
        // An opened menu may hold the call until it closes, so the timer that closes it is queued
        // before the event is sent. When no menu opens, it finds no popup and does nothing.
        QTimer::singleShot(0, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
        QApplication::sendEvent(&view, &event);
    };
    delegate.answer = Delegate::Answer::none;
    ask();
    // The menu set at the start is gone: a null answer replaces it and does not fall back to it.
    EXPECT_EQ(view.contextMenu(), nullptr);
    delegate.answer = Delegate::Answer::menu;
    ask();
    EXPECT_EQ(view.contextMenu(), &delegate.menu);
    delegate.answer = Delegate::Answer::silent;
    ask();
    EXPECT_EQ(view.contextMenu(), nullptr) << "a delegate that does not answer leaves no menu";
    // One question for one event: the delegate is asked again for each context menu, and its
    // earlier answer is not reused.
    EXPECT_EQ(delegate.asked, 3);
}

TEST_F(KitTest, TextViewMovesTheFocusWithTabAndCarriesATag)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Tab follows the order in which the children are created, not their place in the layout, so
    // the three widgets are made in the order in which the focus should travel.
    auto *before = new QLineEdit(&window);
    auto *text = new KVTextView(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(text);
    layout->addWidget(after);
    text->setTag(12);
    EXPECT_EQ(text->tag(), 12);
    ASSERT_TRUE(kittest::showActive(window));
    text->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return text->hasFocus(); }));
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(testsupport::spinUntil([&] { return after->hasFocus(); }));
    // A plain Qt text editor would insert the tab character; here the key may do nothing but move
    // the focus.
    EXPECT_FALSE(text->toPlainText().contains(u'\t'));
    text->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return text->hasFocus(); }));
    // Shift and Tab arrive in Qt as the separate key Backtab with the Shift modifier.
    QTest::keyClick(text, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(testsupport::spinUntil([&] { return before->hasFocus(); }));
}
