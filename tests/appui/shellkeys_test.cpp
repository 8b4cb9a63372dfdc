// The library window as its user works it with the keyboard and the mouse:
// the keys of its commands, the menus, undo and the windows those open.
#include "importpanelrow.h"
#include "shellinprocess.h"

#include "app/librarycontroller.h"
#include "app/ui/shellwindows.h"
#include "create/newlibrary.h"
#include "create/statecreate.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "documents/kvdocumentarraycontroller.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "foundation/decimal.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/pasteboardtypes.h"
#include "import/paste/pasteboardhelper.h"
#include "import/ui/importpanel.h"
#include "import/ui/observedfolderspane.h"
#include "inspector/ui/completingcombobox.h"
#include "inspector/ui/datefield.h"
#include "inspector/ui/infofooter.h"
#include "inspector/ui/kvinfotagstokenfield.h"
#include "inspector/ui/kvinspectorviewcontroller.h"
#include "library/ui/tavrelwindow.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/settingsschema.h"
#include "settings/defaulttemplates.h"
#include "settings/ui/appsettingswindow.h"
#include "settings/ui/librarysettingsview.h"
#include "sidebar/sidebartreemodel.h"
#include "sidebar/treehost.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecontroller.h"
#include "sync/qzsyncmanager.h"
#include "support/libraryfixture.h"
#include "uikit/localization.h"

#include "support/recordingurlopener.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QTimeZone>
#include <QToolButton>

namespace {

using shelltest::ShellInProcess;
using shelltest::visibleWindows;

// The folder comes from the build as a macro, and the name has to bring its own ".png", from which
// the picture's format is taken on saving.
QString grabPath(const QString &name)
{
    return QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name;
}

// A new library written as the create panel writes it, with the panel's
// defaults; its root, or nothing when it could not be made.
QString libraryOfTheCreatePanel(const QString &name)
{
    // The library's root is a folder inside the fresh one, so the root itself does not exist until
    // createNewLibrary makes it.
    const QString root = testsupport::freshDir(name + QStringLiteral("-new")) + QStringLiteral("/Books.tavrelhub");
    // A presenter of its own takes the alerts of the creation, so they do not mix with the records
    // of the shell that a test counts later.
    tavrel::foundation::QzScriptedAlertPresenter alerts;
    // The call gives something that counts as true when the library could not be made, hence the
    // empty string on that side. Callers check the root with isEmpty().
    return tavrel::create::createNewLibrary(root, tavrel::create::StateCreate(), {}, alerts) ? QString() : root;
}

// The shell in this process over a library with the documents named, its
// window active and its list showing every document.
struct LibraryAtHand
{
    // Without root, over a library folder of the test support; with it, the
    // library there.
    LibraryAtHand(const QString &name, const QStringList &titles, const QString &root = QString()) : shell(name)
    {
        // With a root given the name still names the shell's home, but no test library folder is
        // made for it.
        library = root.isEmpty() ? shell.openLibrary(name + QStringLiteral("-lib")) : shell.openLibraryAt(root);
        if (!library)
            return;
        // The uids are kept in the order of the titles, so document(0) is the first title named by
        // the test however the list sorts its rows.
        for (const QString &title : titles)
            uids << librarytest::addDocument(*library, title);
        // A visible window is not enough, as its content can come later. The wait ends once the
        // main view is inside it.
        testsupport::spinUntil([&] {
            const auto windows = visibleWindows<tavrel::library::ui::KVTavrelWindow>();
            window = windows.isEmpty() ? nullptr : windows.first();
            return window && window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
        }, 20000);
        if (!window)
            return;
        // A session without titles ends here with list still null, so ready() is false for it.
        // Tests that start with an empty library check library and window instead.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window) || titles.isEmpty())
            return;
        // The selection is posted again in every turn, so one that came before the tree could take
        // it is made up for. The list counts as found once it shows as many rows as there are
        // titles.
        testsupport::spinUntil([&] {
            tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                           QStringLiteral("all"));
            // Cleared in every turn, so that a list view that has since been hidden or replaced is
            // not kept from an earlier one.
            list = nullptr;
            for (auto *shown : window->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
                if (shown->isVisibleTo(window))
                    list = shown;
            return list && list->arrayController()->arrangedObjects().size() == titles.size();
        }, 20000);
    }
    // Checks again what the constructor waited for, since its waits can run out without telling
    // anyone. A false here means that some step of the setup was not reached.
    bool ready() const
    {
        return library && window && list && list->arrayController()->arrangedObjects().size() == uids.size();
    }

    // The record is fetched by its uid at each call and not kept, so a test reads the document as
    // it is now. An index past the end gives an empty uid to look for.
    tavrel::model::DocumentSchema *document(int index) const
    {
        return tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), uids.value(index));
    }
    // A click on the document's row, as the user picks it.
    bool clickRow(const QString &title)
    {
        // The row is found by title because the list has an order of its own. With two rows of one
        // title the upper one is clicked.
        const auto &docs = list->arrayController()->arrangedObjects();
        for (int row = 0; row < docs.size(); ++row) {
            if (docs[row]->title() != title)
                continue;
            QAbstractItemView *view = list->itemView();
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
            QCoreApplication::processEvents();
            // Both the focus and the selection are waited for: press() sends its keys to the
            // focused widget, and the commands act on the selected row.
            return testsupport::spinUntil([&] { return view->hasFocus() && view->selectionModel()->isRowSelected(row, {}); }, 5000);
        }
        // Reached when no row has the title. Callers assert on the result, so a wrong title ends
        // the test here and not at some later key.
        return false;
    }
    // Keys as typed, to the widget that has the focus.
    static void press(const QKeySequence &keys)
    {
        // The active window stands in when no widget has the focus, as in a small window without a
        // field. One of the two has to exist, so windows are made active before keys are sent.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keySequence(target, keys);
        // A user's next key comes in a later turn of the event loop.
        QCoreApplication::processEvents();
    }
    // Opens a menu of the menu bar with a click; the menu once it shows.
    QMenu *openMenu(const QString &menuTitle)
    {
        // Returns null both when the bar has no such menu and when the menu does not show within
        // five seconds. The title is compared as written, with its "&".
        QMenuBar *bar = window->menuBar();
        for (QAction *top : bar->actions()) {
            if (top->text() != menuTitle || !top->menu())
                continue;
            // The click goes to the bar at the place of the entry, because an entry of a menu bar
            // is an action drawn by the bar and no widget of its own.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
            QMenu *menu = top->menu();
            return testsupport::spinUntil([&] { return menu->isVisible(); }, 5000) ? menu : nullptr;
        }
        return nullptr;
    }
    // Opens a menu of the menu bar with a click and clicks its entry.
    bool clickMenu(const QString &menuTitle, const QString &entry)
    {
        // True means the entry was found and clicked, and the library window is active again if it
        // had to be brought back. What the command does is left to the caller to wait for.
        if (QMenu *menu = openMenu(menuTitle)) {
            for (QAction *action : menu->actions()) {
                if (action->text() != entry)
                    continue;
                // The entry is clicked without a look at whether it is enabled. A click on a
                // disabled one does nothing, and the test notices by the missing effect.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                QCoreApplication::processEvents();
                // The window is the active one again once its menu has
                // closed, unless the command showed another.
                QWidget *active = QApplication::activeWindow();
                // The window is called back only when nothing visible is active, or a menu still
                // is. A window the command opened keeps its place in front. The null check matters
                // because the command may have closed the library and its window with it.
                if (window && window->isVisible() && (!active || !active->isVisible() || qobject_cast<QMenu *>(active))) {
                    window->activateWindow();
                    return QTest::qWaitForWindowActive(window);
                }
                return true;
            }
            // The entry was not in the menu. An open popup would take the keys and clicks that
            // follow, so it is closed before the failure is reported.
            menu->close();
        }
        return false;
    }

    // The inspector beside the list once it shows the document of this title.
    tavrel::inspector::ui::KVInspectorViewController *inspectorShowing(const QString &title) const
    {
        // The inspector is recognised by the text of its title field, so documents of the same
        // title cannot be told apart. Null after twenty seconds without a match.
        tavrel::inspector::ui::KVInspectorViewController *inspector = nullptr;
        testsupport::spinUntil([&] {
            // Cleared in each turn so that the result is an inspector visible now, and not one
            // that matched before.
            inspector = nullptr;
            for (auto *shown : window->findChildren<tavrel::inspector::ui::KVInspectorViewController *>())
                if (shown->isVisibleTo(window) && shown->titleField()->text() == title)
                    inspector = shown;
            return inspector != nullptr;
        }, 20000);
        return inspector;
    }

    // A click into the field and its text typed over, as the user does.
    bool typeOver(QLineEdit *field, const QString &text)
    {
        // Types without confirming: no Return is pressed and the focus stays in the field. The
        // tests differ in how the text gets from there into the document, so that step is theirs.
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        if (!testsupport::spinUntil([&] { return field->hasFocus(); }, 5000))
            return false;
        // press() sends to the focused widget, which the wait above has made sure is the field.
        // Without the selection the new text would be added to the old.
        press(QKeySequence::SelectAll);
        QTest::keyClicks(field, text);
        QCoreApplication::processEvents();
        return true;
    }

    bool grab(const QString &name) const { return window->grab().save(grabPath(name)); }

    // First of the members, so it is built before the others and destroyed after them: the library
    // pointer is let go while the shell still stands.
    ShellInProcess shell;
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    QStringList uids;
    // Gone once a command closed the library.
    QPointer<QMainWindow> window;
    // A plain pointer to a view owned by the window. A test that moves to another screen and back
    // has to look the list up again before clickRow is used.
    tavrel::documents::ui::KVDocumentListViewController *list = nullptr;
};

enum class Start { list, searchField };
// The first two are checked by trashedOrCopied. fieldKeptKey means that the key edited the text of
// the search field and did nothing to the document.
enum class Effect { trashed, copied, searchFocused, settingsShown, fieldKeptKey };

// After the keys, with the first of two documents chosen: it alone went to
// the Trash, or the documents themselves (as the menu's Copy puts them, not
// the text of the row) are on the clipboard.
::testing::AssertionResult trashedOrCopied(LibraryAtHand &at, Effect effect)
{
    if (effect == Effect::trashed) {
        // The move to the Trash may come in a later turn of the event loop, so it is waited for.
        // The other document is then looked at once, after the command has had its effect.
        if (!testsupport::spinUntil([&] { return at.document(0)->qzIsArchived(); }, 5000))
            return ::testing::AssertionFailure() << "the chosen document is not in the Trash";
        if (at.document(1)->qzIsArchived())
            return ::testing::AssertionFailure() << "the other document went to the Trash too";
        return ::testing::AssertionSuccess();
    }
    // Any effect other than trashed is handled as copied from here on, so the function must be
    // given one of these two.
    const bool copied = testsupport::spinUntil([] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data && data->hasFormat(tavrel::import::PasteboardHelper::mimeTypeFor(tavrel::foundation::documentPasteboardType));
    }, 5000);
    // The formats that are on the clipboard go into the message. A lone text format there would
    // show that the row's text was copied in place of the document.
    if (!copied)
        return ::testing::AssertionFailure() << QApplication::clipboard()->mimeData()->formats().join(u' ').toStdString();
    return ::testing::AssertionSuccess();
}

struct KeyRow
{
    // The name is also the test's name in GoogleTest and part of the folder names. It must be
    // unique in its table and made of letters, digits and underscores.
    const char *name;
    Start start;
    QKeySequence keys;
    Effect effect;
};

class ShellKeys : public ::testing::TestWithParam<KeyRow>
{
};

} // namespace

// The usual keys of the library window do what their menu entries do, and
// a text field keeps the keys it edits with.
TEST_P(ShellKeys, DoWhatTheirMenuEntryDoes)
{
    const KeyRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellkeys-") + QString::fromLatin1(row.name),
                     {QStringLiteral("Office chairs"), QStringLiteral("Train tickets")});
    ASSERT_TRUE(at.ready());
    // The clipboard is shared by the tests of the process. Without this, a document copied by an
    // earlier one could satisfy the check for copied.
    QApplication::clipboard()->clear();
    // The document is chosen even for the row that types into the search. A Backspace that got
    // past the field would then find something to put into the Trash.
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    auto *search = qobject_cast<tavrel::library::ui::KVTavrelWindow *>(at.window.data())->searchField();
    ASSERT_TRUE(search);
    // The text typed here gives Backspace something to remove, which is how the field shows that
    // it kept the key.
    if (row.start == Start::searchField) {
        QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
        ASSERT_TRUE(testsupport::spinUntil([&] { return search->hasFocus(); }, 5000));
        QTest::keyClicks(search, QStringLiteral("chair"));
    }
    at.press(row.keys);
    switch (row.effect) {
    case Effect::trashed:
    case Effect::copied:
        EXPECT_TRUE(trashedOrCopied(at, row.effect));
        break;
    case Effect::searchFocused:
        EXPECT_TRUE(testsupport::spinUntil([&] { return search->hasFocus(); }, 5000));
        break;
    case Effect::settingsShown:
        // The window is asked for in every turn, as it may not exist until the command has made
        // it.
        EXPECT_TRUE(testsupport::spinUntil([&] { return at.shell.shell.settingsWindow() && at.shell.shell.settingsWindow()->isVisible(); }, 5000));
        break;
    case Effect::fieldKeptKey:
        // "chair" was typed, so one Backspace taken by the field leaves "chai". The document still
        // being out of the Trash shows that the key was not used twice.
        EXPECT_EQ(search->text(), QStringLiteral("chai"));
        EXPECT_FALSE(at.document(0)->qzIsArchived());
        break;
    }
}

// Backspace stands in the table twice with different starts: from the list it trashes the
// document, from the search field it removes a letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShellKeys,
    ::testing::Values(KeyRow{"Delete", Start::list, QKeySequence(Qt::Key_Delete), Effect::trashed},
                      KeyRow{"Backspace", Start::list, QKeySequence(Qt::Key_Backspace), Effect::trashed},
                      KeyRow{"BackspaceInTheSearch", Start::searchField, QKeySequence(Qt::Key_Backspace), Effect::fieldKeptKey},
                      KeyRow{"Copy", Start::list, QKeySequence(Qt::CTRL | Qt::Key_C), Effect::copied},
                      KeyRow{"Find", Start::list, QKeySequence(Qt::CTRL | Qt::Key_F), Effect::searchFocused},
                      KeyRow{"Settings", Start::list, QKeySequence(Qt::CTRL | Qt::Key_Comma), Effect::settingsShown}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct OffEntryRow
{
    const char *name;
    const char *menu;
    // The menu and entry texts are compared with the actions' full texts, so the "&" must stand
    // here just where the program has it.
    const char *entry;
    QKeySequence keys;
    // The check is trashedOrCopied, so a row here can expect trashed or copied and nothing else.
    Effect effect;
};

class ShellKeysAfterMenu : public ::testing::TestWithParam<OffEntryRow>
{
};

} // namespace

// A menu looked into while its entry had nothing to act on (no document
// chosen yet) leaves the entry's keys working once there is one.
TEST_P(ShellKeysAfterMenu, StillWorkOnceTheEntryHasSomethingToDo)
{
    const OffEntryRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellkeysaftermenu-") + QString::fromLatin1(row.name),
                     {QStringLiteral("Office chairs"), QStringLiteral("Train tickets")});
    ASSERT_TRUE(at.ready());
    QApplication::clipboard()->clear();
    // The whole case rests on nothing being chosen when the menu opens, so a row selected by
    // itself at the start is a failed precondition.
    ASSERT_TRUE(at.list->itemView()->selectionModel()->selectedRows().isEmpty());

    // Opening the menu is the step under test. Qt does not run the shortcut of a disabled action,
    // so an entry switched off for this look and not on again would leave its keys dead.
    QMenu *menu = at.openMenu(QString::fromUtf8(row.menu));
    ASSERT_TRUE(menu);
    QAction *entry = shelltest::menuCommand(*at.window, QString::fromUtf8(row.menu), QString::fromUtf8(row.entry));
    ASSERT_TRUE(entry);
    // The entry may be disabled or hidden; either counts as off.
    EXPECT_FALSE(entry->isEnabled() && entry->isVisible()) << "the entry is off while nothing is chosen";
    EXPECT_TRUE(menu->grab().save(grabPath(QStringLiteral("app-menu-off-%1.png").arg(QString::fromLatin1(row.name)))));
    // Escape closes the menu without running an entry. The wait behind it matters because an open
    // menu would catch the click into the list.
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !menu->isVisible(); }, 5000));
    // The click into the list below brings the window back to the front, as
    // the window manager does.
    at.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(at.window));

    // Now the entry has a document to act on. The menu is not opened again before the keys, so
    // they have to work without another look into it.
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    at.press(row.keys);
    EXPECT_TRUE(trashedOrCopied(at, row.effect));
    EXPECT_TRUE(at.grab(QStringLiteral("app-keys-after-menu-%1.png").arg(QString::fromLatin1(row.name))));
}

// The trashing appears with both of its keys, since a menu entry switched off takes each of its
// shortcuts with it.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShellKeysAfterMenu,
    ::testing::Values(OffEntryRow{"Delete", "&Document", "Move to Trash", QKeySequence(Qt::Key_Delete), Effect::trashed},
                      OffEntryRow{"Backspace", "&Document", "Move to Trash", QKeySequence(Qt::Key_Backspace), Effect::trashed},
                      OffEntryRow{"Copy", "&Edit", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), Effect::copied}),
    [](const auto &info) { return std::string(info.param.name); });

// The menus name the keys of their entries.
TEST(ShellKeyNames, TheMenusShowTheKeysOfTheirEntries)
{
    LibraryAtHand at(QStringLiteral("shellkeynames"), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    const struct
    {
        const char *menu;
        const char *entry;
        QKeySequence keys;
    } rows[] = {
        {"&Edit", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"&Edit", "&Find", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"&File", "&Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"&File", "&Import…", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"&File", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"&Document", "Move to Trash", QKeySequence(Qt::Key_Delete)},
    };
    for (const auto &row : rows) {
        // A missing entry ends the test with its text, before the action is used.
        QAction *action = shelltest::menuCommand(*at.window, QString::fromUtf8(row.menu), QString::fromUtf8(row.entry));
        ASSERT_TRUE(action) << row.entry;
        // shortcut() gives the first key of an action that has several. Move to Trash also answers
        // to Backspace, but Delete is the one its entry must show.
        EXPECT_EQ(action->shortcut(), row.keys) << row.entry;
    }
    for (const char *title : {"&File", "&Edit", "&Document"}) {
        for (QAction *top : at.window->menuBar()->actions()) {
            if (top->text() != QString::fromUtf8(title))
                continue;
            QMenu *menu = top->menu();
            // The signal is sent by hand so that whatever prepares the menu before it shows runs
            // here too, without a popup on the screen that would have to be closed again.
            emit menu->aboutToShow();
            // A menu that was not shown has not been given its size yet, and the picture would be
            // cut to whatever size it has.
            menu->adjustSize();
            // The "&" is taken out of the title for the file name, so "&File" is saved under
            // "File".
            EXPECT_TRUE(menu->grab().save(grabPath(QStringLiteral("app-menu-keys-%1.png").arg(QString::fromUtf8(title).remove(u'&')))));
        }
    }
}

namespace {

enum class SmallWindow { settings, about };

struct CloseRow
{
    const char *name;
    SmallWindow window;
    QKeySequence keys;
};

class ShellCloseKeys : public ::testing::TestWithParam<CloseRow>
{
};

} // namespace

// Escape and Ctrl+W close the settings and the About window.
TEST_P(ShellCloseKeys, CloseTheWindow)
{
    const CloseRow &row = GetParam();
    // No titles are given, so no document is chosen and ready() cannot be used. Library and window
    // are what this test needs.
    LibraryAtHand at(QStringLiteral("shellclosekeys-") + QString::fromLatin1(row.name), {});
    ASSERT_TRUE(at.library && at.window);
    QWidget *shown = nullptr;
    if (row.window == SmallWindow::settings) {
        // press() turns the event loop once after the keys, and the settings window is read
        // directly after that.
        at.press(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        shown = at.shell.shell.settingsWindow();
    } else {
        ASSERT_TRUE(at.clickMenu(QStringLiteral("&Help"), QStringLiteral("&About Tavrel")));
        // shared() is null until the About window has been made. The result of the wait is not
        // used, as the check for null below covers it.
        testsupport::spinUntil([] { return tavrel::app::ui::AboutWindow::shared() != nullptr; }, 5000);
        shown = tavrel::app::ui::AboutWindow::shared();
    }
    ASSERT_TRUE(shown);
    ASSERT_TRUE(testsupport::spinUntil([&] { return shown->isVisible(); }, 5000));
    // The keys go to the focused widget or else to the active window. Without this step Ctrl+W
    // could land in the library window behind.
    shown->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    at.press(row.keys);
    // Closed is taken as no longer visible, which holds whether or not the window object is kept
    // for the next time.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !shown->isVisible(); }, 5000));
}

// Both windows are tried with both keys, as each of them could lack one of the two.
INSTANTIATE_TEST_SUITE_P(Windows, ShellCloseKeys,
                         ::testing::Values(CloseRow{"SettingsEscape", SmallWindow::settings, QKeySequence(Qt::Key_Escape)},
                                           CloseRow{"SettingsCtrlW", SmallWindow::settings, QKeySequence(Qt::CTRL | Qt::Key_W)},
                                           CloseRow{"AboutEscape", SmallWindow::about, QKeySequence(Qt::Key_Escape)},
                                           CloseRow{"AboutCtrlW", SmallWindow::about, QKeySequence(Qt::CTRL | Qt::Key_W)}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// The ways differ in where the typed title is when Undo comes: still unconfirmed in the field,
// confirmed with Return, or confirmed by leaving the field.
enum class TakeBack { menuStraightFromTheField, keysAfterReturn, menuAfterLeavingTheField };

struct UndoRow
{
    const char *name;
    // With this set the undo history holds an older change, on the other document, which a wrong
    // Undo would take back instead of the title.
    bool trashedBefore;
    TakeBack way;
};

class ShellUndo : public ::testing::TestWithParam<UndoRow>
{
};

} // namespace

// A title typed into the inspector is what Undo takes back first, from
// the menu or with Ctrl+Z, not a change made before it; Redo brings it again.
TEST_P(ShellUndo, TakesBackTheTitleTypedInTheInspector)
{
    const UndoRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellundo-") + QString::fromLatin1(row.name),
                     {QStringLiteral("Office chairs"), QStringLiteral("Train tickets")});
    ASSERT_TRUE(at.ready());
    if (row.trashedBefore) {
        ASSERT_TRUE(at.clickRow(QStringLiteral("Train tickets")));
        ASSERT_TRUE(at.clickMenu(QStringLiteral("&Document"), QStringLiteral("Move to Trash")));
        // The trashing has to be done before the title is typed, or the order of the two changes
        // in the history would not be certain.
        ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(1)->qzIsArchived(); }, 5000));
    }
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    // The inspector is waited for by title, so the typing below goes into this document and not
    // into one shown before.
    tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Office chairs"));
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(at.typeOver(inspector->titleField(), QStringLiteral("Desk lamp")));
    EXPECT_TRUE(at.grab(QStringLiteral("app-undo-%1.png").arg(QString::fromLatin1(row.name))));

    switch (row.way) {
    // The typed title has not reached the document when the menu is opened. Undo has to count it
    // as the newest change all the same, or it would go back to the trashing.
    case TakeBack::menuStraightFromTheField:
        ASSERT_TRUE(at.clickMenu(QStringLiteral("&Edit"), QStringLiteral("&Undo")));
        break;
    case TakeBack::keysAfterReturn:
        at.press(QKeySequence(Qt::Key_Return));
        // Waiting for the new title proves the change was made before it is undone. The check
        // after the switch would otherwise pass on a title that had not changed yet.
        ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(0)->title() == QStringLiteral("Desk lamp"); }, 5000));
        at.press(QKeySequence::Undo);
        break;
    case TakeBack::menuAfterLeavingTheField:
        // The click on the row takes the focus out of the field, and that hands over the text
        // without a Return.
        ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
        ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(0)->title() == QStringLiteral("Desk lamp"); }, 5000));
        ASSERT_TRUE(at.clickMenu(QStringLiteral("&Edit"), QStringLiteral("&Undo")));
        break;
    }
    // The old title back in the document is the sign that Undo met the title. The message shows
    // what the document holds instead.
    EXPECT_TRUE(testsupport::spinUntil([&] { return at.document(0)->title() == QStringLiteral("Office chairs"); }, 5000))
        << at.document(0)->title().toStdString();
    if (row.trashedBefore) {
        // One Undo takes back one change, so the other document has to stay in the Trash.
        EXPECT_TRUE(at.document(1)->qzIsArchived()) << "the trashing stays until it is undone in turn";
    }
    // Redo goes the way Undo went, with the keys for the row that used keys and through the menu
    // for the others.
    if (row.way == TakeBack::keysAfterReturn)
        at.press(QKeySequence::Redo);
    else
        ASSERT_TRUE(at.clickMenu(QStringLiteral("&Edit"), QStringLiteral("&Redo")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return at.document(0)->title() == QStringLiteral("Desk lamp"); }, 5000))
        << at.document(0)->title().toStdString();
}

// The first row has no earlier change and the second adds one to the same way, so a failure of the
// second alone points at the order of the history.
INSTANTIATE_TEST_SUITE_P(
    Ways, ShellUndo,
    ::testing::Values(UndoRow{"MenuStraightFromTheField", false, TakeBack::menuStraightFromTheField},
                      UndoRow{"MenuStraightFromTheFieldAfterATrashing", true, TakeBack::menuStraightFromTheField},
                      UndoRow{"KeysAfterReturn", true, TakeBack::keysAfterReturn},
                      UndoRow{"MenuAfterLeavingTheField", true, TakeBack::menuAfterLeavingTheField}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class SaveWay { keysInTheField, menuAfterLeavingTheField };

struct SaveRow
{
    const char *name;
    SaveWay way;
};

class ShellSave : public ::testing::TestWithParam<SaveRow>
{
};

// The files of the library's shared folder that carry its changes to the
// other installations.
int transactionFiles(const tavrel::library::KVTavrelLibrary &library)
{
    // Counts by the folder on disk and not by anything held in memory, so a file counts once it
    // has been written.
    return librarytest::transactionFileCount(library.fileUrl()->toLocalFile());
}

} // namespace

// Save, with its keys or from the File menu, makes a title typed into the
// inspector lasting and hands it to the other installations at once, also
// while the field still holds the focus.
TEST_P(ShellSave, StoresTheEditAndWritesItForTheOtherInstallations)
{
    const SaveRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellsave-") + QString::fromLatin1(row.name), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    // The new document is itself a change to be sent. It is saved and its files are written out
    // before the count, so that the files found later belong to the title alone.
    at.library->saveDocument();
    at.library->sync()->waitForWrites();
    const int filesBefore = transactionFiles(*at.library);
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Office chairs"));
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(at.typeOver(inspector->titleField(), QStringLiteral("Desk lamp")));

    switch (row.way) {
    case SaveWay::keysInTheField:
        // Ctrl+S comes while the text is still unconfirmed in the field. The save has to take it
        // over first, which the title check after the switch shows.
        at.press(QKeySequence(Qt::CTRL | Qt::Key_S));
        break;
    case SaveWay::menuAfterLeavingTheField:
        ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
        ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(0)->title() == QStringLiteral("Desk lamp"); }, 5000));
        // Without a pending change here, the wait for no changes below would be over before Save
        // had done anything.
        ASSERT_TRUE(at.library->moc()->hasChanges());
        ASSERT_TRUE(at.clickMenu(QStringLiteral("&File"), QStringLiteral("&Save")));
        break;
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return !at.library->moc()->hasChanges(); }, 10000));
    // Guards against the other way to have no changes left, which is that the typed title was
    // dropped.
    EXPECT_EQ(at.document(0)->title(), QStringLiteral("Desk lamp"));
    // The files are written apart from the save, so the count waits until the writing is through.
    at.library->sync()->waitForWrites();
    EXPECT_GT(transactionFiles(*at.library), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellSave,
                         ::testing::Values(SaveRow{"KeysInTheField", SaveWay::keysInTheField},
                                           SaveRow{"MenuAfterLeavingTheField", SaveWay::menuAfterLeavingTheField}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// What the user does in the inspector between two saves. The IBAN typed
// first, where a row asks for it, is the one change meant to last.
enum class Edit { undone, typedBack, ibanKeptThenUndone };
// The title is plain text, while a gross is read from what is typed and shown again in its own
// form. Taking back is tried with both.
enum class Field { title, gross };

struct UndoneSaveRow
{
    const char *name;
    Field field;
    // Typed and saved before, as the stored value; empty: the document's own.
    const char *stored;
    // undone goes back with Ctrl+Z and typedBack by typing the old text, which is a new change
    // with the old value. The third keeps one change and undoes the one after it.
    Edit edit;
    // The keys of the document's line that the save writes; empty: no line.
    QStringList written;
};

class ShellSaveAfterUndo : public ::testing::TestWithParam<UndoneSaveRow>
{
};

// The changed keys of every line for the document, in the transaction
// files of every installation.
std::vector<QStringList> linesFor(tavrel::library::KVTavrelLibrary &library, const QString &uid)
{
    // The result has one list of keys for each line about this document, in the order the lines
    // are read. Lines about other records are left out.
    std::vector<QStringList> out;
    for (const QJsonObject &line : librarytest::transactionLines(library)) {
        if (line.value(QStringLiteral("_id")).toString() != uid)
            continue;
        QStringList keys;
        // Keys that begin with an underscore, such as "_id", belong to the line and not to the
        // document's values. A line with "_id" and "iban" becomes the list "iban".
        for (auto it = line.begin(); it != line.end(); ++it)
            if (!it.key().startsWith(QLatin1Char('_')))
                keys << it.key();
        // A line is added even when no key is left in it, so a line without any changed value
        // still counts as one written.
        out.push_back(keys);
    }
    return out;
}

} // namespace

// A change taken back before the save is no change: the save hands the other
// installations (and the document's history) only what still differs from
// the stored document, and nothing at all when nothing does.
TEST_P(ShellSaveAfterUndo, WritesOnlyWhatStillDiffersFromTheStoredDocument)
{
    const UndoneSaveRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellsaveundo-") + QString::fromLatin1(row.name), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Office chairs"));
    ASSERT_TRUE(inspector);
    QLineEdit *field = row.field == Field::gross ? inspector->grossField() : inspector->titleField();
    // Reads the document anew at each call and turns either field into a string, so that the steps
    // below are the same for both. A document without a gross gives an empty string.
    const auto value = [&] {
        const tavrel::model::DocumentSchema &doc = *at.document(0);
        return row.field == Field::title ? doc.title() : doc.gross() ? doc.gross()->toString() : QString();
    };
    // Tests the first character, so an empty text skips the step and the document keeps the value
    // it came with.
    if (*row.stored) {
        ASSERT_TRUE(at.typeOver(field, QString::fromLatin1(row.stored)));
        at.press(QKeySequence(Qt::Key_Return));
        ASSERT_TRUE(testsupport::spinUntil([&] { return !value().isEmpty(); }, 5000));
    }
    // From here the stored document is the baseline. The save takes in the new document and, in
    // the gross rows, the amount typed first.
    at.press(QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !at.library->moc()->hasChanges(); }, 10000));
    at.library->sync()->waitForWrites();
    // The lines already written for this document are counted, so that those of the second save
    // can be told apart.
    const size_t linesBefore = linesFor(*at.library, at.uids.value(0)).size();
    ASSERT_GT(linesBefore, 0u) << "the new document travelled";
    const QString storedValue = value();
    // The text of the field is kept beside the document's value because the two may be written
    // differently. Typing back uses the text the user sees, which must then be read as the same
    // value.
    const QString storedText = field->text();

    const QString iban = QStringLiteral("DE89370400440532013000");
    // The IBAN is confirmed with a Return of its own and so is a change of its own. The one Ctrl+Z
    // further down must take back the title and leave the IBAN.
    if (row.edit == Edit::ibanKeptThenUndone) {
        ASSERT_TRUE(at.typeOver(inspector->ibanField(), iban));
        at.press(QKeySequence(Qt::Key_Return));
        ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(0)->iban() == iban; }, 5000));
    }
    // The value differs from what the rows store, 12.50 and 1,234.50, so the change is a real one
    // before it is taken back.
    ASSERT_TRUE(at.typeOver(field, row.field == Field::gross ? QStringLiteral("99.00") : QStringLiteral("Desk lamp")));
    at.press(QKeySequence(Qt::Key_Return));
    // The change has to reach the document first. Without this wait the check for the stored value
    // would pass on a document that had not been touched.
    ASSERT_TRUE(testsupport::spinUntil([&] { return value() != storedValue; }, 5000));
    if (row.edit == Edit::typedBack) {
        // To the document this is a second edit and no undo. What counts for the save is that the
        // value is again the stored one.
        ASSERT_TRUE(at.typeOver(field, storedText));
        at.press(QKeySequence(Qt::Key_Return));
    } else {
        at.press(QKeySequence::Undo);
    }
    ASSERT_TRUE(testsupport::spinUntil([&] { return value() == storedValue; }, 5000)) << value().toStdString();
    // The inspector shows what the document holds again, not what was taken
    // back.
    EXPECT_TRUE(testsupport::spinUntil([&] { return field->text() == storedText; }, 5000)) << field->text().toStdString();
    EXPECT_TRUE(at.grab(QStringLiteral("app-saveundo-%1.png").arg(QString::fromLatin1(row.name))));

    // The second save may find nothing to do. The wait is for no changes being left, which is
    // right in both cases.
    at.press(QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !at.library->moc()->hasChanges(); }, 10000));
    at.library->sync()->waitForWrites();

    const std::vector<QStringList> lines = linesFor(*at.library, at.uids.value(0));
    // Makes sure that the iterator below does not start past the end.
    ASSERT_GE(lines.size(), linesBefore);
    // The lines after the first linesBefore are taken as those of the second save. This rests on
    // transactionLines giving the older lines first.
    std::vector<QStringList> added(lines.begin() + qsizetype(linesBefore), lines.end());
    if (row.written.isEmpty()) {
        // The text behind the check is put together only when it fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(added.empty()) << added.front().join(QLatin1Char(' ')).toStdString();
    } else {
        // The IBAN has to come in a single line. A second line would mean that the title and its
        // return were sent along.
        ASSERT_EQ(added.size(), 1u);
        QStringList keys = added.front();
        // The keys are sorted before they are compared, so a row that expects several has to name
        // them in that order.
        keys.sort();
        EXPECT_EQ(keys.join(QLatin1Char(' ')).toStdString(), row.written.join(QLatin1Char(' ')).toStdString());
    }
}

// Four rows expect no line at all, because the value is the stored one again. IbanKeptTitleUndone
// expects one line with "iban" and no key of the title in it.
INSTANTIATE_TEST_SUITE_P(
    Ways, ShellSaveAfterUndo,
    ::testing::Values(UndoneSaveRow{"TitleUndone", Field::title, "", Edit::undone, {}},
                      UndoneSaveRow{"TitleTypedBack", Field::title, "", Edit::typedBack, {}},
                      UndoneSaveRow{"IbanKeptTitleUndone", Field::title, "", Edit::ibanKeptThenUndone, {QStringLiteral("iban")}},
                      UndoneSaveRow{"StoredGrossUndone", Field::gross, "12.50", Edit::undone, {}},
                      UndoneSaveRow{"StoredGrossTypedBack", Field::gross, "1,234.50", Edit::typedBack, {}}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// Where the change is typed, and what holds the focus when Ctrl+Z comes:
// the box itself, the currency box beside the gross field that Tab leads
// to, or the tags field's input, emptied as its text became a tag.
enum class BoxField { grossThenCurrency, contact, category, tag };

struct BoxUndoRow
{
    const char *name;
    BoxField field;
    const char *typed;
    // In the form boxValue gives, not as typed: the gross "1,234.56" is held as "1234.56", and for
    // the tag it is the number of tags, "1".
    const char *stored;
};

class ShellBoxUndo : public ::testing::TestWithParam<BoxUndoRow>
{
};

// Gives each of the four fields as a string, so one comparison serves for before, after, undone
// and redone. A value that is not set gives an empty string.
QString boxValue(const tavrel::model::DocumentSchema &doc, BoxField field)
{
    switch (field) {
    case BoxField::grossThenCurrency:
        return doc.gross() ? doc.gross()->toString() : QString();
    case BoxField::contact:
        return tavrel::model::qzContactTitle(doc).value_or(QString());
    case BoxField::category:
        return tavrel::model::qzCategoryTitle(doc).value_or(QString());
    case BoxField::tag:
        // A tag is checked by count and not by name: "0" turns into "1" when the typed text
        // becomes a tag, and Undo has to bring back "0".
        return QString::number(tavrel::model::qzTagsUIDList(doc).size());
    }
    // Not reached by the four values of the enum; it gives the function a result on every path.
    return {};
}

} // namespace

// A change typed in the inspector, with the focus then in one of its boxes,
// is what Ctrl+Z takes back; Ctrl+Shift+Z brings it again.
TEST_P(ShellBoxUndo, TakesBackTheChangeWithTheFocusInABox)
{
    const BoxUndoRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellboxundo-") + QString::fromLatin1(row.name), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Office chairs"));
    ASSERT_TRUE(inspector);
    // The widget that must hold the focus when Ctrl+Z comes. For the gross that is the currency
    // box beside it, for the tag the line inside the tags field.
    QWidget *box = row.field == BoxField::grossThenCurrency ? static_cast<QWidget *>(inspector->currencyField())
                   : row.field == BoxField::contact         ? static_cast<QWidget *>(inspector->contactField())
                   : row.field == BoxField::category        ? static_cast<QWidget *>(inspector->categoryField())
                                                            : static_cast<QWidget *>(inspector->tagsField()->lineEdit());
    // Where the text goes in. The cast to a combo box is made for the contact and the category
    // alone; the tag types into the box itself and the gross into its own field.
    QWidget *typedInto = row.field == BoxField::grossThenCurrency ? static_cast<QWidget *>(inspector->grossField())
                         : row.field == BoxField::tag             ? box
                                                                  : static_cast<QWidget *>(static_cast<QComboBox *>(box)->lineEdit());
    const QString before = boxValue(*at.document(0), row.field);
    const QString stored = QString::fromLatin1(row.stored);
    // If the document already held the expected value, the wait after the typing would pass
    // without any change.
    ASSERT_NE(before, stored);
    QTest::mouseClick(typedInto, Qt::LeftButton, {}, typedInto->rect().center());
    // A combo box and the line inside it can each be the one reported as focused, so either is
    // accepted.
    ASSERT_TRUE(testsupport::spinUntil([&] { return typedInto->hasFocus() || box->hasFocus(); }, 5000));
    at.press(QKeySequence::SelectAll);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(row.typed));
    // Tab confirms the gross and moves on to the currency box. Return confirms the others and
    // leaves the focus where it is.
    at.press(QKeySequence(row.field == BoxField::grossThenCurrency ? Qt::Key_Tab : Qt::Key_Return));
    ASSERT_TRUE(testsupport::spinUntil([&] { return boxValue(*at.document(0), row.field) == stored; }, 5000))
        << boxValue(*at.document(0), row.field).toStdString();
    // The case is about the focus being in the box, so it is checked before the undo keys. The
    // message names the class of the widget that has it instead.
    ASSERT_TRUE(box->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_TRUE(at.grab(QStringLiteral("app-boxundo-%1.png").arg(QString::fromLatin1(row.name))));

    // The box gets the keys first and could use them for its own text. The check that follows
    // looks at the document and not at the text of the box.
    at.press(QKeySequence::Undo);
    EXPECT_TRUE(testsupport::spinUntil([&] { return boxValue(*at.document(0), row.field) == before; }, 5000))
        << boxValue(*at.document(0), row.field).toStdString();
    // The focus is left alone between the two keys, so Redo has to find its way from the same box.
    at.press(QKeySequence::Redo);
    EXPECT_TRUE(testsupport::spinUntil([&] { return boxValue(*at.document(0), row.field) == stored; }, 5000))
        << boxValue(*at.document(0), row.field).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Boxes, ShellBoxUndo,
                         ::testing::Values(BoxUndoRow{"GrossThenCurrency", BoxField::grossThenCurrency, "1,234.56", "1234.56"},
                                           BoxUndoRow{"NewContact", BoxField::contact, "Harbor Office Supply", "Harbor Office Supply"},
                                           BoxUndoRow{"NewCategory", BoxField::category, "Travel", "Travel"},
                                           BoxUndoRow{"NewTag", BoxField::tag, "Travel", "1"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class Afterwards { mendedInTheField, anotherDocumentShown };

struct RefusedRow
{
    const char *name;
    Afterwards then;
};

class ShellRefusedGross : public ::testing::TestWithParam<RefusedRow>
{
};

// Whether the field's frame is drawn in the red of a refused text, as the
// eye finds it down the middle of its left edge.
bool framedRed(QWidget *field)
{
    // The field is judged by its picture, so the test does not depend on how the frame is made.
    const QImage image = field->grab().toImage();
    // Looks at no more than the first four pixels from the left at half height, fewer in a
    // narrower picture. Text that starts further in is not taken for the frame.
    for (int x = 0; x < std::min(4, image.width()); ++x) {
        const QColor seen = image.pixelColor(x, image.height() / 2);
        // Red has to be strong and the other two weak: 200, 40, 40 passes, while a grey of 180,
        // 180, 180 fails on green and blue. White and black fail as well.
        if (seen.red() > 170 && seen.green() < 90 && seen.blue() < 90)
            return true;
    }
    return false;
}

} // namespace

// A gross the inspector could not read is framed red; the frame goes once
// a readable gross is typed there, or when another document is shown.
TEST_P(ShellRefusedGross, LosesItsRedFrameOnceNothingIsRefused)
{
    const RefusedRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellrefused-") + QString::fromLatin1(row.name),
                     {QStringLiteral("Office chairs"), QStringLiteral("Train tickets")});
    ASSERT_TRUE(at.ready());
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Office chairs"));
    ASSERT_TRUE(inspector);
    QLineEdit *gross = inspector->grossField();
    // Checked before anything is typed, so that a red found later comes from the refused text and
    // not from the look of the field or its focus.
    ASSERT_FALSE(framedRed(gross));
    QTest::mouseClick(gross, Qt::LeftButton, {}, gross->rect().center());
    ASSERT_TRUE(testsupport::spinUntil([&] { return gross->hasFocus(); }, 5000));
    // The field of a new document is empty, so nothing has to be selected first.
    QTest::keyClicks(gross, QStringLiteral("abc"));
    at.press(QKeySequence(Qt::Key_Return));
    // No wait here: the frame has to be red in the turn that handled Return.
    EXPECT_TRUE(framedRed(gross)) << "an unreadable gross is shown as refused";
    // The refused text must not leave any gross in the document, not even a zero.
    EXPECT_FALSE(at.document(0)->gross().has_value());

    switch (row.then) {
    case Afterwards::mendedInTheField:
        // The refused text is still in the field. Typing without the selection would give
        // "abc12.25", which is refused again.
        at.press(QKeySequence::SelectAll);
        QTest::keyClicks(gross, QStringLiteral("12.25"));
        at.press(QKeySequence(Qt::Key_Return));
        ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(0)->gross().has_value(); }, 5000));
        EXPECT_EQ(at.document(0)->gross()->toString(), QStringLiteral("12.25"));
        break;
    case Afterwards::anotherDocumentShown:
        ASSERT_TRUE(at.clickRow(QStringLiteral("Train tickets")));
        // The title field tells when the inspector has gone over to the other document. The gross
        // field is read after that.
        ASSERT_TRUE(testsupport::spinUntil([&] { return inspector->titleField()->text() == QStringLiteral("Train tickets"); }, 5000));
        // The refused text has to go with the frame. The second document has no gross, so its
        // field is empty.
        EXPECT_EQ(gross->text(), QString());
        break;
    }
    EXPECT_TRUE(at.grab(QStringLiteral("app-refused-gross-%1.png").arg(QString::fromLatin1(row.name))));
    // Checked last for both ways, after the new gross was taken or the other document was shown.
    EXPECT_FALSE(framedRed(gross)) << gross->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellRefusedGross,
                         ::testing::Values(RefusedRow{"MendedInTheField", Afterwards::mendedInTheField},
                                           RefusedRow{"AnotherDocumentShown", Afterwards::anotherDocumentShown}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct ConfirmReferenceRow
{
    const char *name;
    const char *typed; // into the reference field first; null for none
    // Decides which reference is expected: true for the library's next number, false for the text
    // typed before.
    bool numbered;     // the confirm gives the next number
};

class ShellConfirmReference : public ::testing::TestWithParam<ConfirmReferenceRow>
{
};

} // namespace

// The inspector's reference field is the reference the confirm button fills:
// after the click it shows the number the document got, and a reference the
// user typed there first is the one kept.
TEST_P(ShellConfirmReference, TheFieldShowsTheReferenceTheConfirmKeeps)
{
    const ConfirmReferenceRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellreference-") + QString::fromLatin1(row.name), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    tavrel::model::SettingsSchema *settings = at.library->settingsShare();
    ASSERT_TRUE(settings);
    // The settings are prepared before the document is chosen: the reference row is switched on,
    // the number comes from the default template, and the counter stands at 100.
    settings->setSShowReference(true);
    settings->setSTemplateReference(tavrel::settings::qzDefaultTemplateReference());
    settings->setSReferenceCounter(100);
    // Saved so that the inspector and the confirm find these settings in place and not as a change
    // still pending.
    ASSERT_TRUE(at.library->moc()->qzSaveAndHandleError());
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Office chairs"));
    ASSERT_TRUE(inspector);
    QLineEdit *reference = inspector->referenceField();
    // The row is there because of the switch set above, so its visibility shows that the inspector
    // has taken the setting over.
    ASSERT_TRUE(testsupport::spinUntil([&] { return reference->isVisible(); }, 5000));
    const QString next = at.library->nextReferenceNumber();
    // Pins the number the confirm should give: with the counter at 100 the default template yields
    // "100". Asking for it here must not use it up, as the same number is expected after the
    // click.
    ASSERT_EQ(next, QStringLiteral("100"));
    // Null means that nothing is typed, so the test for the pointer comes before any use of it.
    if (row.typed) {
        QTest::mouseClick(reference, Qt::LeftButton, {}, reference->rect().center());
        ASSERT_TRUE(testsupport::spinUntil([&] { return reference->hasFocus(); }, 5000));
        QTest::keyClicks(reference, QString::fromLatin1(row.typed));
        // Return hands the reference to the document before the confirm, which then must not put a
        // number over it.
        at.press(QKeySequence(Qt::Key_Return));
    }
    QPushButton *confirm = inspector->footer()->actionButton();
    ASSERT_TRUE(testsupport::spinUntil([&] { return confirm->isVisible(); }, 5000));
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    // The confirm may take several turns of the event loop, so the document's own flag is waited
    // for before its reference is read.
    ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(0)->confirmed(); }, 10000));
    const QString kept = row.numbered ? next : QString::fromLatin1(row.typed);
    // The reference is held in the document's name, so the kept text is looked for there first and
    // in the field afterwards.
    EXPECT_EQ(at.document(0)->name(), kept);
    EXPECT_TRUE(testsupport::spinUntil([&] { return reference->text() == kept; }, 10000)) << reference->text().toStdString();
    EXPECT_TRUE(at.grab(QStringLiteral("app-confirm-reference-%1.png").arg(QString::fromLatin1(row.name))));
}

// Numbered leaves the field empty and expects "100"; Typed expects "INV-77" although a number was
// there to be given.
INSTANTIATE_TEST_SUITE_P(Rows, ShellConfirmReference,
                         ::testing::Values(ConfirmReferenceRow{"Numbered", nullptr, true},
                                           ConfirmReferenceRow{"Typed", "INV-77", false}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct PaidBadgeRow
{
    const char *name;
    // Also decides the direction of the edit: a bill that was paid loses its date, one that was
    // not gets one.
    bool paidBefore; // the bill carries a payment date to start with
    const char *typed; // into the inspector's payment field; empty clears it
    // The number as the sidebar writes it, so it is compared as text.
    const char *badge; // the Not Paid node's count afterwards
};

class ShellPaidBadge : public ::testing::TestWithParam<PaidBadgeRow>
{
};

} // namespace

// A payment date typed into the inspector (or taken out) moves the bill out
// of (or into) Not Paid at once: the sidebar's count does not wait for the
// library's next save.
TEST_P(ShellPaidBadge, TheNotPaidCountFollowsTheEditBeforeASave)
{
    const PaidBadgeRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellpaidbadge-") + QString::fromLatin1(row.name),
                     {QStringLiteral("Hosting bill"), QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    tavrel::model::SettingsSchema *settings = at.library->settingsShare();
    ASSERT_TRUE(settings);
    // The Not Paid node and the payment field of the inspector both depend on this switch.
    settings->setSShowPayment(true);
    // The two bills get 120 and 121 as their gross. Without a payment date both of them are
    // counted as not paid.
    for (int i = 0; i < 2; ++i)
        at.document(i)->setGross(tavrel::foundation::Decimal(120 + i));
    if (row.paidBefore)
        at.document(0)->setPaymentDate(QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc()));
    // Everything up to here is saved, so any change pending at the end of the test comes from the
    // edit in the inspector.
    ASSERT_TRUE(at.library->moc()->qzSaveAndHandleError());
    auto *main = at.window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
    ASSERT_TRUE(main);
    // The tree laid out anew with the node the switch brings.
    main->treeHost()->handleUpdateTreeImmediate();
    tavrel::sidebar::ui::KVTreeController &tree = *main->treeController();
    // Looks the node up by its uid at each call, since an index kept from before could be out of
    // date once the tree has been laid out again.
    const auto badge = [&] {
        return tree.model()->data(tree.itemForUID(QStringLiteral("filter/notpaid")), tavrel::sidebar::SidebarTreeModel::BadgeRole)
            .toString();
    };
    // Of the two bills one is left when the first already carries a date, otherwise both are open.
    // The count has to start there, or the change proves nothing.
    const QString before = row.paidBefore ? QStringLiteral("1") : QStringLiteral("2");
    ASSERT_TRUE(testsupport::spinUntil([&] { return badge() == before; }, 10000)) << badge().toStdString();

    ASSERT_TRUE(at.clickRow(QStringLiteral("Hosting bill")));
    tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Hosting bill"));
    ASSERT_TRUE(inspector);
    QLineEdit *paid = inspector->paymentDateField()->lineEdit();
    ASSERT_TRUE(testsupport::spinUntil([&] { return paid->isVisible(); }, 5000));
    QTest::mouseClick(paid, Qt::LeftButton, {}, paid->rect().center());
    ASSERT_TRUE(testsupport::spinUntil([&] { return paid->hasFocus(); }, 5000));
    // The calendar the click opened takes the keys until Escape closes it.
    if (testsupport::spinUntil([&] { return inspector->paymentDateField()->isPopoverShown(); }, 2000)) {
        // Escape goes to the calendar when it is the active popup, else to the field. Only with
        // the calendar gone do the keys below reach the field.
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : paid, Qt::Key_Escape);
        ASSERT_TRUE(testsupport::spinUntil([&] { return !inspector->paymentDateField()->isPopoverShown(); }, 5000));
    }
    // The focus is checked a second time because the calendar had it in between.
    ASSERT_TRUE(testsupport::spinUntil([&] { return paid->hasFocus(); }, 5000));
    // The keys are sent to the field directly, and the old date is removed with Backspace, so that
    // an empty text for the second row still clears the field.
    QTest::keySequence(paid, QKeySequence::SelectAll);
    QTest::keyClick(paid, Qt::Key_Backspace);
    QTest::keyClicks(paid, QString::fromLatin1(row.typed));
    QTest::keyClick(paid, Qt::Key_Return);
    // The date has to change sides: a bill without one now has a valid date, a bill that had one
    // has none.
    ASSERT_TRUE(testsupport::spinUntil([&] { return at.document(0)->paymentDate().isValid() == !row.paidBefore; }, 5000))
        << paid->text().toStdString();

    EXPECT_TRUE(testsupport::spinUntil([&] { return badge() == QLatin1String(row.badge); }, 5000))
        << "the count stayed " << badge().toStdString();
    // A change still pending shows that no save came in between. After a save the count could have
    // been refreshed by that, and the test would show nothing.
    EXPECT_TRUE(at.library->moc()->hasChanges()) << "the edit was saved: the count did not have to follow it unsaved";
    EXPECT_TRUE(at.grab(QStringLiteral("app-paid-badge-%1.png").arg(QString::fromLatin1(row.name))));
}

// Paid goes from 2 to 1 when a date is typed; Unpaid goes from 1 to 2 when the date is cleared.
INSTANTIATE_TEST_SUITE_P(Rows, ShellPaidBadge,
                         ::testing::Values(PaidBadgeRow{"Paid", false, "2026-03-20", "1"},
                                           PaidBadgeRow{"Unpaid", true, "", "2"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct MadeEntryRow
{
    const char *name;
    // Both entries leave the list with one document more, either an empty one or a copy of the
    // chosen row.
    const char *entry; // of the Document menu
};

class ShellMadeEntryKeys : public ::testing::TestWithParam<MadeEntryRow>
{
};

} // namespace

// A document the Document menu makes is the list's one chosen row, and the
// arrow keys go on from it: the row chosen before keeps no mark of its own
// and is not where the next key starts.
TEST_P(ShellMadeEntryKeys, TheArrowKeysGoOnFromTheNewDocument)
{
    const MadeEntryRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellmadeentry-") + QString::fromLatin1(row.name),
                     {QStringLiteral("Hosting bill"), QStringLiteral("Office chairs"), QStringLiteral("Train ticket"),
                      QStringLiteral("Printer paper")});
    ASSERT_TRUE(at.ready());
    QAbstractItemView *view = at.list->itemView();
    const auto &arranged = at.list->arrayController()->arrangedObjects();
    // A row in the middle, so the keys from it and from the new row differ.
    const QString picked = arranged.value(2)->title();
    ASSERT_TRUE(at.clickRow(picked));
    // Kept as the uid, because the position of the row may change when the new document comes in.
    const QString pickedUid = arranged.value(2)->uid();

    ASSERT_TRUE(at.clickMenu(QStringLiteral("&Document"), QString::fromLatin1(row.entry)));
    QString madeUid;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        // The new document is recognised by what it is not: it is the one selected, not the row
        // picked before, and not one of the four made at the start. The title would not do, since
        // a duplicate can have the same one.
        const QList<tavrel::model::DocumentSchema *> selected = at.list->arrayController()->selectedObjects();
        madeUid = selected.size() == 1 ? selected.first()->uid() : QString();
        return !madeUid.isEmpty() && madeUid != pickedUid && !at.uids.contains(madeUid);
    }, 10000));
    // The list is read again at each call, as the new document has moved the rows below it. Gives
    // -1 for a uid that is not listed.
    const auto rowOf = [&](const QString &uid) {
        const auto &docs = at.list->arrayController()->arrangedObjects();
        for (int i = 0; i < docs.size(); ++i)
            if (docs[i]->uid() == uid)
                return i;
        return -1;
    };
    const int made = rowOf(madeUid);
    ASSERT_GE(made, 0);
    // The current row and the selection are two things in a Qt view, and the arrow keys start from
    // the current one. A selection that moved alone would still send the next key off from the old
    // row.
    EXPECT_EQ(view->currentIndex().row(), made) << "the row chosen before is still the list's current row";
    EXPECT_TRUE(at.grab(QStringLiteral("app-made-entry-%1.png").arg(QString::fromLatin1(row.name))));

    // The list the user clicked keeps the keys once the menu has closed.
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->hasFocus(); }, 5000));
    const int rows = int(at.list->arrayController()->arrangedObjects().size());
    // Down is used unless the new document is the last row, where Down could not move. With five
    // rows and the new one at 4 the key is Up and row 3 is expected.
    const bool down = made + 1 < rows;
    LibraryAtHand::press(QKeySequence(down ? Qt::Key_Down : Qt::Key_Up));
    const int expected = down ? made + 1 : made - 1;
    EXPECT_TRUE(testsupport::spinUntil([&] {
        const QList<int> selected = at.list->arrayController()->selectionIndexes();
        // The whole selection is compared, so a mark left on the row chosen before would fail here
        // even with the right row selected beside it.
        return selected == QList<int>{expected};
    }, 5000)) << "the key went on from row " << (at.list->arrayController()->selectionIndexes().isEmpty()
                                                     ? -1
                                                     : at.list->arrayController()->selectionIndexes().first())
              << ", not from the new document's row " << made;
}

INSTANTIATE_TEST_SUITE_P(Rows, ShellMadeEntryKeys,
                         ::testing::Values(MadeEntryRow{"NewEntry", "New Entry"}, MadeEntryRow{"Duplicate", "Duplicate"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct IdSwitchRow
{
    const char *name;
    std::optional<bool> stored; // sShowID as the library holds it; none: never stored
    // Expected of the settings and of the inspector alike; the click then has to turn both to the
    // opposite.
    bool shown;                 // what the settings' switch and the inspector show first
};

class ShellIdSwitch : public ::testing::TestWithParam<IdSwitchRow>
{
};

} // namespace

// The library settings' ID switch and the inspector's ID row read the switch
// the same way, also in a new library, which leaves it unset: off, no row. A
// click on the switch turns both over.
TEST_P(ShellIdSwitch, TheSwitchShowsWhatTheInspectorShows)
{
    const IdSwitchRow &row = GetParam();
    const QString name = QStringLiteral("shellidswitch-") + QString::fromLatin1(row.name);
    // Made the way the create panel makes a library, because the unset switch of such a library is
    // one of the cases.
    const QString root = libraryOfTheCreatePanel(name);
    ASSERT_FALSE(root.isEmpty());
    LibraryAtHand at(name, {QStringLiteral("Office chairs")}, root);
    ASSERT_TRUE(at.ready());
    tavrel::model::SettingsSchema *settings = at.library->settingsShare();
    ASSERT_TRUE(settings);
    // The raw value is read because sShowID() gives a plain on or off, which would not show
    // whether the switch was ever stored.
    ASSERT_TRUE(settings->rawValue(tavrel::model::SettingsSchema::a_sShowID).isNull()) << "a new library stores the switch";
    // The optional tells stored off from not stored: false is written and saved, none leaves the
    // library as it was made.
    if (row.stored) {
        settings->setSShowID(*row.stored);
        ASSERT_TRUE(at.library->moc()->qzSaveAndHandleError());
    }
    auto *main = at.window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
    ASSERT_TRUE(main);
    // Gives no value when the list, the row or the inspector is not reached. That equals neither
    // on nor off, so such a failure is not mistaken for a hidden row.
    const auto inspectorShowsId = [&]() -> std::optional<bool> {
        // Goes back to the list of documents, because the second call comes while the settings are
        // on the screen.
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                       QStringLiteral("all"));
        if (!testsupport::spinUntil([&] {
                // clickRow works on at.list, so the list is looked up anew after each change of
                // screen and written back there.
                at.list = nullptr;
                for (auto *shown : at.window->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
                    if (shown->isVisibleTo(at.window) && shown->arrayController()->arrangedObjects().size() == 1)
                        at.list = shown;
                return at.list != nullptr;
            }, 20000)
            || !at.clickRow(QStringLiteral("Office chairs")))
            return std::nullopt;
        tavrel::inspector::ui::KVInspectorViewController *inspector = at.inspectorShowing(QStringLiteral("Office chairs"));
        if (!inspector)
            return std::nullopt;
        // Has the inspector lay its rows out from the settings as they are now before the ID row
        // is asked for.
        inspector->refresh();
        return inspector->isRowShown(inspector->idLabel());
    };
    EXPECT_EQ(inspectorShowsId(), std::optional<bool>(row.shown)) << "the inspector's ID row";

    tavrel::settings::ui::LibrarySettingsView *view = shelltest::shownSettings(*main);
    ASSERT_TRUE(view);
    // The switch is on the properties tab, and a widget on another tab would not become visible
    // for the click.
    view->selectTab(tavrel::settings::ui::LibrarySettingsTab::properties);
    auto *idSwitch = view->findChild<QCheckBox *>(QStringLiteral("switch-ID"));
    ASSERT_TRUE(idSwitch);
    ASSERT_TRUE(testsupport::spinUntil([&] { return idSwitch->isVisible(); }, 5000));
    EXPECT_EQ(idSwitch->isChecked(), row.shown) << "the settings' ID switch";
    EXPECT_TRUE(at.grab(QStringLiteral("app-id-switch-%1.png").arg(QString::fromLatin1(row.name))));

    // The click is aimed near the left edge, where the box itself is drawn. A check box can be
    // wider than its label, and a click at the middle could miss both.
    QTest::mouseClick(idSwitch, Qt::LeftButton, {}, QPoint(8, idSwitch->height() / 2));
    ASSERT_TRUE(testsupport::spinUntil([&] { return idSwitch->isChecked() == !row.shown; }, 5000));
    // The stored setting is checked between the switch and the inspector, so a failure shows on
    // which side of it the change was lost.
    EXPECT_EQ(settings->sShowID(), !row.shown);
    EXPECT_EQ(inspectorShowsId(), std::optional<bool>(!row.shown)) << "the inspector's ID row after the click";
}

// Unset and Off expect the same picture from different contents of the library. For Unset the
// click stores the switch for the first time.
INSTANTIATE_TEST_SUITE_P(Rows, ShellIdSwitch,
                         ::testing::Values(IdSwitchRow{"Unset", std::nullopt, false},
                                           IdSwitchRow{"On", true, true},
                                           IdSwitchRow{"Off", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct TreeSwitchRow
{
    // It is also the end of the object name of the check box, "switch-" followed by this text.
    const char *name;   // the switch's label key among the library settings' properties
    const char *node;   // the sidebar node it brings or takes away
};

class ShellTreeSwitches : public ::testing::TestWithParam<TreeSwitchRow>
{
};

} // namespace

// A switch of the library settings that brings a node into the sidebar
// shows its effect there at once, both ways, with nothing else done, in a
// library made as the create panel makes it (every such switch stored on).
TEST_P(ShellTreeSwitches, TheSidebarFollowsTheClickAtOnce)
{
    const TreeSwitchRow &row = GetParam();
    const QString name = QStringLiteral("shelltreeswitch-") + QString::fromLatin1(row.name);
    // A library from the create panel has these switches on, so the sidebar starts with the nodes
    // and the first click takes one away.
    const QString root = libraryOfTheCreatePanel(name);
    ASSERT_FALSE(root.isEmpty());
    LibraryAtHand at(name, {QStringLiteral("Office chairs")}, root);
    ASSERT_TRUE(at.ready());
    auto *main = at.window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
    ASSERT_TRUE(main);
    tavrel::sidebar::ui::KVTreeController &tree = *main->treeController();
    // A node that is not in the tree gives an invalid index. It is looked up on every call, so
    // each wait sees the tree as it is then.
    const auto nodeShown = [&] { return tree.itemForUID(QString::fromLatin1(row.node)).isValid(); };
    // Serves the failure messages: the uids of the nodes in the tree, each with a space before it.
    const auto shownUids = [&] {
        std::string uids;
        for (const auto &node : tree.content())
            uids += " " + node->uid().toStdString();
        return uids;
    };

    tavrel::settings::ui::LibrarySettingsView *view = shelltest::shownSettings(*main);
    ASSERT_TRUE(view);
    view->selectTab(tavrel::settings::ui::LibrarySettingsTab::properties);
    auto *box = view->findChild<QCheckBox *>(QStringLiteral("switch-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(box);
    ASSERT_TRUE(testsupport::spinUntil([&] { return box->isVisible(); }, 5000));
    // The loop below expects off after the first click and on after the second, which is right
    // only when the switch starts on.
    ASSERT_TRUE(box->isChecked());
    // The node has to be there before the click, or its absence afterwards would prove nothing.
    ASSERT_TRUE(testsupport::spinUntil(nodeShown, 10000)) << "the tree before the click:" << shownUids();

    // Both ways in one library: the first click switches off and the node goes, the second
    // switches on and it comes back.
    for (const bool expected : {false, true}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        ASSERT_TRUE(testsupport::spinUntil([&] { return box->isChecked() == expected; }, 5000));
        // Nothing is saved, refreshed or selected between the click and this wait, so the sidebar
        // has to follow from the click alone.
        EXPECT_TRUE(testsupport::spinUntil([&] { return nodeShown() == expected; }, 5000))
            << row.node << (expected ? " did not come back" : " did not go") << " after the click:" << shownUids();
        if (!expected) {
            EXPECT_TRUE(at.grab(QStringLiteral("app-tree-switch-%1.png").arg(QString::fromLatin1(row.name))));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ShellTreeSwitches,
                         ::testing::Values(TreeSwitchRow{"Payment", "filter/notpaid"}, TreeSwitchRow{"Contact", "contacts"},
                                           TreeSwitchRow{"Category", "categories"}, TreeSwitchRow{"Tags", "tags"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct TrashTextRow
{
    const char *name;
    QLocale locale;
    // The title and the message are compared word for word, so a changed text in the string tables
    // has to be changed here too.
    const char *title;
    const char *message;
};

class ShellEmptyTrash : public ::testing::TestWithParam<TrashTextRow>
{
};

} // namespace

// Emptying the trash from the sidebar's menu asks with the question's own
// words in the user's language, never the keys of its texts.
TEST_P(ShellEmptyTrash, AsksInTheWordsOfTheLanguage)
{
    const TrashTextRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellemptytrash-") + QString::fromLatin1(row.name), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    // Installed after the window is up and before the menu is opened, so the question has to take
    // its words from the tables in force when it is asked.
    tavrel::uikit::installStringTables(row.locale);
    auto *main = at.window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
    ASSERT_TRUE(main);
    tavrel::sidebar::ui::KVOutlineView *outline = main->outlineView();
    QModelIndex trash;
    // Walks down the rows from the top one. indexBelow gives an invalid index after the last row,
    // which ends the loop when there is no Trash.
    for (QModelIndex index = outline->model()->index(0, 0); index.isValid() && !trash.isValid(); index = outline->indexBelow(index))
        if (const auto node = main->treeController()->model()->nodeForIndex(index); node && node->uid() == QStringLiteral("trash"))
            trash = index;
    ASSERT_TRUE(trash.isValid());
    // A right click on the Trash row.
    const QPoint at_ = outline->visualRect(trash).center();
    // The event carries the point twice, in the viewport for finding the row and on the screen for
    // placing the menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at_, outline->viewport()->mapToGlobal(at_));
    QApplication::sendEvent(outline->viewport(), &click);
    QMenu *menu = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        menu = outline->findChild<QMenu *>(QStringLiteral("treeContextMenu"));
        return menu && menu->isVisible();
    }, 5000));
    // The entry is taken by place and not by its text, which differs from language to language.
    // For an empty menu value(0) is null and the check below ends the test.
    QAction *empty = menu->actions().value(0);
    ASSERT_TRUE(empty);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(empty).center());
    // The question goes to the scripted presenter, which keeps a record of it. The test reads its
    // words there and needs no dialog on the screen.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !at.shell.alerts->records().empty(); }, 5000));
    const auto asked = at.shell.alerts->records().back();
    EXPECT_EQ(asked.message, QString::fromUtf8(row.title));
    // A question without a second text would be compared as empty and so fail with a readable
    // message.
    EXPECT_EQ(asked.informativeText.value_or(QString()), QString::fromUtf8(row.message));
    // The tables hold for the whole process, and other tests here find menu entries by their
    // English texts.
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ShellEmptyTrash,
    ::testing::Values(TrashTextRow{"English", QLocale(QLocale::English, QLocale::UnitedStates), "Empty the Trash?",
                                   "The documents in the Trash are deleted for good, on every computer that shares this "
                                   "library. This cannot be undone."},
                      TrashTextRow{"German", QLocale(QLocale::German, QLocale::Germany), "Papierkorb leeren?",
                                   "Die Dokumente im Papierkorb werden endgültig gelöscht, auf jedem Computer, der diese "
                                   "Bibliothek teilt. Das kann nicht rückgängig gemacht werden."}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// A user's own folders in a home of its own, for the time of a test; the
// program is started from somewhere else.
struct UserFolders
{
    // Home and working folder are two different fresh folders, so a panel that starts in the
    // working folder cannot be mistaken for one that starts at home.
    explicit UserFolders(const QString &name)
        : home(testsupport::freshDir(name + QStringLiteral("-user"))), working(testsupport::freshDir(name + QStringLiteral("-cwd"))),
          savedHome(qgetenv("HOME")), savedWorking(QDir::currentPath())
    {
        // Made before HOME is changed over, so the folder exists when a panel looks for the user's
        // documents.
        QDir(home).mkpath(QStringLiteral("Documents"));
        // The variable takes bytes, and encodeName writes the path in the form the file system
        // calls expect.
        qputenv("HOME", QFile::encodeName(home));
        QDir::setCurrent(working);
    }
    // Both settings belong to the process. They are put back so that the tests that follow do not
    // run in folders made for this one.
    ~UserFolders()
    {
        QDir::setCurrent(savedWorking);
        qputenv("HOME", savedHome);
    }
    QString documents() const { return home + QStringLiteral("/Documents"); }

    QString home;
    QString working;
    QByteArray savedHome;
    QString savedWorking;
};

// The folder a file panel shows: Qt's file dialog, or the import's own
// panel; empty for any other window.
QString panelFolder(QWidget *widget)
{
    // Both kinds of panel have their path cleaned the same way, so it can be compared as a string
    // with a path cleaned by the test.
    if (auto *files = qobject_cast<QFileDialog *>(widget))
        return QDir::cleanPath(files->directory().absolutePath());
    if (auto *import = qobject_cast<tavrel::import::ui::ImportPanel *>(widget))
        return QDir::cleanPath(import->directory());
    // An empty result is how PanelProbe tells an ordinary dialog from a file panel and leaves it
    // alone.
    return {};
}

// Reads the folder of the next file panel and answers it with `answer`,
// from inside the panel's own loop.
struct PanelProbe
{
    // Has to be made before the command that opens the panel. A panel that runs a loop of its own
    // does not return to the test until it is closed, and the timer goes on ticking inside that
    // loop.
    explicit PanelProbe(std::function<void(QDialog &)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        // The connection holds the address of this probe, so the probe has to stay where it is.
        // Its timer is a member, and the ticks end with it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *panel = qobject_cast<QDialog *>(widget);
                    panel && panel->isVisible() && folder.isEmpty() && !panelFolder(panel).isEmpty()) {
                    // Set before the answer is given. The answer can turn the event loop itself,
                    // and a tick coming in there sees a folder and does not answer a second time.
                    folder = panelFolder(panel);
                    m_answer(*panel);
                }
        });
        m_timer.start();
    }
    // Empty until a panel was found, so the tests wait for it to fill and then know that the panel
    // was seen and answered.
    QString folder;

private:
    std::function<void(QDialog &)> m_answer;
    QTimer m_timer;
};

// Types the name into the panel's name field and presses Return, as a user
// picks a file.
void typeIntoPanel(QDialog &panel, const QString &name)
{
    // Qt's own file dialog names its text field this way, and the import panel answers to the same
    // name.
    auto *field = panel.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!field) {
        // Without the field the panel could not be answered and its loop would go on, so it is
        // closed and the test fails on what is missing after it.
        panel.reject();
        return;
    }
    field->setFocus();
    // A name alone is enough here, since the tests put the file or folder into the folder the
    // panel starts in.
    QTest::keyClicks(field, name);
    QTest::keyClick(field, Qt::Key_Return);
}

enum class NameOutcome { created, refused };

struct NameRow
{
    const char *name;
    const char *typed;
    NameOutcome outcome;
    const char *problem; // refused: the words under the form
};

class ShellCreateNames : public ::testing::TestWithParam<NameRow>
{
};

} // namespace

// A name typed into the create panel is the library's name, odd characters
// and all; a name it cannot take is refused in words that say why.
TEST_P(ShellCreateNames, TakesTheTypedNameOrSaysWhyNot)
{
    const NameRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellcreatenames-") + QString::fromLatin1(row.name), {});
    ASSERT_TRUE(at.library && at.window);
    at.press(QKeySequence::New);
    // Held in a QPointer, because the panel may be deleted after the name was accepted, and the
    // test looks at it again in the refused case.
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = shelltest::shownCreatePanel();
    ASSERT_TRUE(panel);
    const QString folder = testsupport::freshDir(QStringLiteral("shellcreatenames-place-") + QString::fromLatin1(row.name));
    // The place is set without typing, as the name is what this test is about. A fresh folder also
    // lets it see whether anything was made.
    panel->folderField()->setText(folder);
    QLineEdit *name = panel->nameField();
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    ASSERT_TRUE(testsupport::spinUntil([&] { return name->hasFocus(); }, 5000));
    // The name field may come with a suggestion in it, which the typed name has to replace.
    QTest::keySequence(name, QKeySequence::SelectAll);
    // Letters beyond ASCII come as the keyboard layout sends them: a key
    // event carrying the letter.
    for (const QChar letter : QString::fromUtf8(row.typed)) {
        // Characters below 0x80 have a key that keyClick can press. The others, such as the ü, go
        // as a key event that carries the letter itself.
        if (letter.unicode() < 0x80)
            QTest::keyClick(name, char(letter.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
    // Return in the name field stands for the button of the panel: it creates the library or shows
    // the problem.
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents();
    tavrel::app::KVLibraryController &controller = at.shell.delegate.libraryController();
    if (row.outcome == NameOutcome::refused) {
        // A refusal must leave the panel open, so both its existence and its visibility are asked
        // for.
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->problemText(), QString::fromUtf8(row.problem));
        EXPECT_TRUE(panel->grab().save(grabPath(QStringLiteral("app-create-name-%1.png").arg(QString::fromLatin1(row.name)))));
        // The refused name must leave nothing behind. For "Büro 2025/Q1" a folder "Büro 2025" here
        // would show that the slash was used as a path.
        EXPECT_TRUE(QDir(folder).isEmpty());
        panel->close();
        return;
    }
    // The typed name goes into the path unchanged, with quotes, "&" and "#" as they are, and just
    // the library's ending is added.
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(row.typed) + QStringLiteral(".tavrelhub");
    // A library was open before the panel, so being ready is not enough. The wait goes on until
    // the current library is the one at the new path.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto library = controller.currentDocument();
        return library && library->isReady() && library->fileUrl() && library->fileUrl()->toLocalFile() == path;
    }, 30000));
    // The file on disk shows that the library was written under this very name and not just opened
    // by it.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/info.json")));
}

// Blank is three spaces: it has a length, and yet counts as no name at all.
INSTANTIATE_TEST_SUITE_P(
    Names, ShellCreateNames,
    ::testing::Values(NameRow{"OddCharacters", "B\u00fcro 2025 \"A&B\" #1 (Kopie)", NameOutcome::created, ""},
                      NameRow{"Slash", "B\u00fcro 2025/Q1", NameOutcome::refused, "A library name cannot contain \u201C/\u201D."},
                      NameRow{"Blank", "   ", NameOutcome::refused, "Enter a name for the library."}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class Panel { openLibrary, import, observedFolder };

struct PanelRow
{
    const char *name;
    Panel panel;
    // True for a panel that starts in Documents, false for one that starts in the home folder
    // itself.
    bool inDocuments;
};

class ShellFilePanels : public ::testing::TestWithParam<PanelRow>
{
};

} // namespace

// Each file panel of the library window starts in the user's documents or
// home folder, never where the program was started.
TEST_P(ShellFilePanels, StartInTheUsersFolders)
{
    const PanelRow &row = GetParam();
    LibraryAtHand at(QStringLiteral("shellpanels-") + QString::fromLatin1(row.name), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    // Made after the library has been opened, so HOME is the user's folder while the panel opens.
    // It is also destroyed before the library window is.
    const UserFolders user(QStringLiteral("shellpanels-") + QString::fromLatin1(row.name));
    // Each panel is closed unanswered; the folder it showed is all this test wants. The probe is
    // ready before the command because press() may not return while the panel is open.
    PanelProbe probe([](QDialog &panel) { panel.reject(); });
    switch (row.panel) {
    case Panel::openLibrary:
        at.press(QKeySequence(Qt::CTRL | Qt::Key_O));
        break;
    case Panel::import:
        at.press(QKeySequence(Qt::CTRL | Qt::Key_I));
        break;
    // This panel has no key of its own here: its button stands in the library settings, on the tab
    // of the observed folders.
    case Panel::observedFolder: {
        tavrel::settings::ui::LibrarySettingsView *view =
            shelltest::shownSettings(*at.window->findChild<tavrel::sidebar::ui::KVMainViewController *>());
        ASSERT_TRUE(view);
        view->selectTab(tavrel::settings::ui::LibrarySettingsTab::observedFolders);
        auto *pane = view->findChild<tavrel::import::ObservedFoldersPane *>();
        ASSERT_TRUE(pane);
        QTest::mouseClick(pane->addButton(), Qt::LeftButton, {}, pane->addButton()->rect().center());
        break;
    }
    }
    // Some panels open without holding up the test, so the folder is waited for in any case before
    // it is compared.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !probe.folder.isEmpty(); }, 5000));
    EXPECT_EQ(probe.folder, QDir::cleanPath(row.inDocuments ? user.documents() : user.home));
}

// The import starts in the home folder and the other two in Documents, and the working folder is
// neither.
INSTANTIATE_TEST_SUITE_P(Panels, ShellFilePanels,
                         ::testing::Values(PanelRow{"OpenLibrary", Panel::openLibrary, true},
                                           PanelRow{"Import", Panel::import, false},
                                           PanelRow{"ObservedFolder", Panel::observedFolder, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Open Library opens a library and nothing else: a plain folder of papers
// chosen in its panel is refused in words, its files are not imported into
// the library that is open.
TEST(ShellOpenLibrary, RefusesAFolderThatIsNoLibrary)
{
    LibraryAtHand at(QStringLiteral("shellopenplain"), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    const UserFolders user(QStringLiteral("shellopenplain"));
    // Placed in Documents, where the panel starts, so the bare name typed into the panel finds it.
    const QString papers = user.documents() + QStringLiteral("/Belege 2025");
    ASSERT_TRUE(QDir().mkpath(papers));
    // The folder gets a file the import would take. With an empty folder, a wrong import would
    // bring in nothing and go unnoticed.
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), papers + QStringLiteral("/doc-01.pdf")));
    // Alerts from the start of the session stay in the records, so the refusal is recognised by
    // their number growing.
    const std::size_t alertsBefore = at.shell.alerts->records().size();
    PanelProbe probe([](QDialog &panel) { typeIntoPanel(panel, QStringLiteral("Belege 2025")); });
    // Should the folder be taken for papers to import, the offer to track it
    // is declined as a user would, so that the test goes on to say so.
    QTimer offers;
    // The offer would be a message box with a loop of its own, so it can be answered from a timer
    // and not from the lines below.
    offers.setInterval(20);
    QObject::connect(&offers, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            box && box->objectName() == QLatin1String("trackedFolderOffer") && box->isVisible())
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("Skip"))
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    });
    // Started before the key, because the offer would come while press() is still waiting for the
    // panel.
    offers.start();
    at.press(QKeySequence::Open);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !probe.folder.isEmpty(); }, 5000));
    EXPECT_EQ(probe.folder, QDir::cleanPath(user.documents()));
    // The refusal arrives as an alert through the scripted presenter, which answers it, so no
    // dialog has to be closed.
    ASSERT_TRUE(testsupport::spinUntil([&] { return at.shell.alerts->records().size() > alertsBefore; }, 10000))
        << "the choice is refused in words";
    // The words have to name the folder, so that the user can tell which choice was refused.
    EXPECT_TRUE(at.shell.alerts->records().back().message.contains(QStringLiteral("Belege 2025")))
        << at.shell.alerts->records().back().message.toStdString();
    // Fetched from the library itself and not read from the list, which may show just a part of
    // the documents.
    const auto documents = at.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateActive());
    EXPECT_EQ(documents.size(), 1) << "nothing of the folder came into the open library";
    // The same library object has to be current still: the refusal neither closes it nor puts
    // another in its place.
    EXPECT_EQ(at.shell.delegate.libraryController().currentDocument(), at.library);
}

namespace {

enum class ImportWay { keys, toolbarMenu };

class ShellImportPanel : public ::testing::TestWithParam<ImportWay>
{
};

} // namespace

// The import panel, from its keys or the window's import menu, hands the
// files chosen in it to the library's import: they become documents.
TEST_P(ShellImportPanel, ImportsTheChosenFiles)
{
    // The way has no name field, so its number tells the folders of the two runs apart.
    LibraryAtHand at(QStringLiteral("shellimportpanel-%1").arg(int(GetParam())), {});
    ASSERT_TRUE(at.library && at.window);
    const UserFolders user(QStringLiteral("shellimportpanel-%1").arg(int(GetParam())));
    // The copy lies in the user's home, where the import panel starts, so "scan.pdf" typed alone
    // is found.
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), user.home + QStringLiteral("/scan.pdf")));
    PanelProbe probe([](QDialog &panel) { typeIntoPanel(panel, QStringLiteral("scan.pdf")); });
    if (GetParam() == ImportWay::keys) {
        at.press(QKeySequence(Qt::CTRL | Qt::Key_I));
    } else {
        auto *button = at.window->findChild<QToolButton *>(QStringLiteral("importButton"));
        ASSERT_TRUE(button);
        EXPECT_TRUE(at.grab(QStringLiteral("app-import-button.png")));
        // The menu runs its own loop: its entry is clicked from inside it.
        QMenu *menu = button->menu();
        QString entryText;
        QTimer menuProbe;
        menuProbe.setInterval(20);
        // The lambda uses the menu and the text by reference. Both live in this block together
        // with the timer, which is destroyed with it.
        QObject::connect(&menuProbe, &QTimer::timeout, [&] {
            if (!menu->isVisible() || menu->actions().isEmpty())
                return;
            // Stopped before the click, as the entry opens the import panel and its loop would let
            // the timer tick again.
            menuProbe.stop();
            QAction *entry = menu->actions().first();
            // Read before the click, since the panel opens from the click. A text here also tells
            // the wait below that the entry was reached.
            entryText = entry->text();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        });
        menuProbe.start();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Covers a button that opens its menu without waiting for it, where the click returns
        // before the timer has run.
        ASSERT_TRUE(testsupport::spinUntil([&] { return !entryText.isEmpty(); }, 5000));
        EXPECT_EQ(entryText, QStringLiteral("&Import…"));
    }
    // The panel was seen and answered by the probe; what is left is the import, which runs after
    // it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !probe.folder.isEmpty(); }, 5000));
    // The library was empty, so one document is the chosen file. The import works on in the
    // background, hence the long limit.
    EXPECT_TRUE(testsupport::spinUntil([&] { return at.library->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 60000));
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellImportPanel, ::testing::Values(ImportWay::keys, ImportWay::toolbarMenu),
                         [](const auto &info) { return info.param == ImportWay::keys ? "Keys" : "ToolbarMenu"; });

// File ▸ Import… takes a loose scan and a folder of receipts together,
// picked with a click and a Ctrl-click: the scan and every file below the
// folder, its subfolder's too, become documents, and nothing of the folder
// beside it. The panel lists folders but not the files the import does not
// take.
TEST(ShellImportPanelChoice, TakesAFileAndAFolderAtOnce)
{
    LibraryAtHand at(QStringLiteral("shellimportchoice"), {});
    ASSERT_TRUE(at.library && at.window);
    const UserFolders user(QStringLiteral("shellimportchoice"));
    const QDir home(user.home);
    // The folder inside Receipts tests that the import goes down the tree. Other is a neighbour
    // that is listed in the panel but not chosen.
    ASSERT_TRUE(home.mkpath(QStringLiteral("Receipts/April")) && home.mkpath(QStringLiteral("Other")));
    // QFile::copy makes no folders and does not overwrite, so the folders have to exist before
    // this and a false result means a broken setup.
    const auto put = [&](const QString &data, const QString &as) {
        return QFile::copy(testsupport::dataPath(data), home.filePath(as));
    };
    ASSERT_TRUE(put(QStringLiteral("invoices/doc-01.pdf"), QStringLiteral("scan.pdf")));
    ASSERT_TRUE(put(QStringLiteral("invoices/doc-03.pdf"), QStringLiteral("Receipts/march.pdf")));
    ASSERT_TRUE(put(QStringLiteral("invoices/doc-12.jpg"), QStringLiteral("Receipts/April/rent.jpg")));
    // A file the import would take, in the folder that is not chosen. As a fourth document it
    // would show that the import went too far.
    ASSERT_TRUE(put(QStringLiteral("invoices/mixed-text-scan.pdf"), QStringLiteral("Other/left.pdf")));
    {
        // The inner block closes the file, so its text is on disk before the panel reads the
        // folder.
        QFile notes(home.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("not for the import\n") > 0);
    }

    QStringList shown;
    QString typedChoice;
    // Collects the folder offers that came up. The number of them is checked as well as the text.
    QStringList askedFor;
    bool clicked = false;
    QTimer probe;
    probe.setInterval(20);
    // This one timer serves both dialogs of the import: the panel, and the offer to track the
    // folder that follows it.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            box && box->objectName() == QLatin1String("trackedFolderOffer") && box->isVisible()) {
            // The text is kept before Skip is clicked, as the box closes with the click.
            askedFor << box->informativeText();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("Skip"))
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            return;
        }
        auto *panel = qobject_cast<tavrel::import::ui::ImportPanel *>(QApplication::activeModalWidget());
        // After the clicks the panel can still be visible for a moment, and clicked keeps a later
        // tick from choosing again.
        if (clicked || !panel || !panel->isVisible())
            return;
        // The folder is read in the background: rows come and are sorted
        // a moment later. A user clicks once they stand still.
        QAbstractItemView *view = panel->listView();
        QStringList now;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            now << view->model()->index(row, 0, view->rootIndex()).data().toString();
        // Settled means that two ticks in a row read the same rows and Other is among them. The
        // second part rules out an empty list that stays the same because the folder has not been
        // read yet.
        const bool settled = now == shown && now.contains(QStringLiteral("Other"));
        // Kept for the next tick to compare with. After the last one it holds the rows of the
        // settled panel, which the checks below use.
        shown = now;
        const QModelIndex scan = appuitest::listedRow(*panel, QStringLiteral("scan.pdf"));
        const QModelIndex receipts = appuitest::listedRow(*panel, QStringLiteral("Receipts"));
        if (!settled || !scan.isValid() || !receipts.isValid())
            return;
        // Set before the first click, because the clicks on the list and the button can turn the
        // event loop and let the timer in.
        clicked = true;
        EXPECT_TRUE(panel->grab().save(grabPath(QStringLiteral("app-import-panel.png"))));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(scan).center());
        // With Ctrl held the folder is added to the choice. A plain click would drop the scan
        // again.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(receipts).center());
        // Read before the import starts, while the panel still shows its choice.
        typedChoice = panel->nameField()->text();
        EXPECT_TRUE(panel->grab().save(grabPath(QStringLiteral("app-import-panel-chosen.png"))));
        QPushButton *import = panel->importButton();
        QTest::mouseClick(import, Qt::LeftButton, {}, import->rect().center());
    });
    probe.start();
    // With a panel that runs its own loop this returns after the whole choice has been made by the
    // timer.
    ASSERT_TRUE(at.clickMenu(QStringLiteral("&File"), QStringLiteral("&Import…")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return clicked; }, 20000)) << "no import panel";
    probe.stop();

    EXPECT_TRUE(shown.contains(QStringLiteral("Other"))) << shown.join(QLatin1Char('|')).toStdString();
    // The text file lies beside the others in the home folder, but the import does not take its
    // kind, so the panel must leave it out.
    EXPECT_FALSE(shown.contains(QStringLiteral("notes.txt"))) << shown.join(QLatin1Char('|')).toStdString();
    // The field names both choices, each in quotes, with the folder first although the scan was
    // clicked first.
    EXPECT_EQ(typedChoice, QStringLiteral("\"Receipts\" \"scan.pdf\""));
    // One offer, for the one chosen folder. The subfolder April and the loose scan must not bring
    // offers of their own.
    ASSERT_EQ(askedFor.size(), 1);
    EXPECT_TRUE(askedFor.first().contains(home.filePath(QStringLiteral("Receipts")))) << askedFor.first().toStdString();

    // Listed in the library window: the recent imports it turns to.
    const auto listedCount = [&] {
        // Starts at -1, so a window without any visible list is not confused with a list that has
        // no rows. With several visible lists the longest one counts.
        qsizetype count = -1;
        for (auto *list : at.window->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
            if (list->isVisibleTo(at.window))
                count = std::max(count, list->arrayController()->arrangedObjects().size());
        return count;
    };
    // Three files were asked for: scan.pdf, Receipts/march.pdf and Receipts/April/rent.jpg.
    ASSERT_TRUE(testsupport::spinUntil([&] { return listedCount() == 3; }, 120000)) << listedCount();
    // Read to the end: each named after its file.
    QStringList titles;
    // The documents are fetched anew in each turn, and the wait ends when none is busy. The titles
    // of the last turn are those compared below and shown on a timeout.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        titles.clear();
        const auto documents = at.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>({});
        for (const auto *document : documents)
            titles << document->title();
        return std::none_of(documents.cbegin(), documents.cend(), [](const auto *d) { return d->busy(); });
    }, 120000)) << titles.join(QLatin1Char('|')).toStdString();
    // The fetch promises no order here, so the titles are sorted before they are compared with a
    // sorted list.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("march.pdf"), QStringLiteral("rent.jpg"), QStringLiteral("scan.pdf")}));
    EXPECT_TRUE(at.grab(QStringLiteral("app-import-panel-imported.png")));
}

// The Library menu's sync runs the library's sync at once; its rebuild
// opens the library anew from the sync files, with its documents.
TEST(ShellSyncMenu, SyncsNowAndRebuildsFromTheSyncFiles)
{
    LibraryAtHand at(QStringLiteral("shellsyncmenu"), {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    // The writes of the new document are let through first, so the sync asked for by the menu
    // starts from a quiet library.
    at.library->sync()->waitForWrites();
    // The spy has to be there before the click, or a sync that ends quickly would signal to
    // nobody.
    QSignalSpy runs(at.library->sync(), &tavrel::sync::QzSyncManager::syncCompleted);
    ASSERT_TRUE(at.clickMenu(QStringLiteral("&Library"), QStringLiteral("&Sync Now")));
    EXPECT_TRUE(runs.wait(30000));

    // The path is noted while the library is still held, as the pointer is given up two lines
    // down.
    const QString root = at.library->fileUrl()->toLocalFile();
    const std::weak_ptr<tavrel::library::KVTavrelLibrary> before = at.library;
    // The test lets go of its share, so that the rebuild does not find the old library kept alive
    // by it. From here on at.library is null, and the helpers that use it cannot be called.
    at.library.reset();
    ASSERT_TRUE(at.clickMenu(QStringLiteral("&Library"), QStringLiteral("&Rebuild from Sync Files")));
    tavrel::app::KVLibraryController &controller = at.shell.delegate.libraryController();
    // Waits for a ready library that is another object than the one before. If the old one is
    // gone, lock() gives null, which no open library equals.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto current = controller.hasDocument() ? controller.currentDocument() : nullptr;
        return current && current != before.lock() && current->isReady();
    }, 60000));
    const auto rebuilt = controller.currentDocument();
    // The rebuilt library has to stand in the same folder; both paths are cleaned so that a
    // trailing slash makes no difference.
    EXPECT_EQ(QDir::cleanPath(rebuilt->fileUrl()->toLocalFile()), QDir::cleanPath(root));
    // The document was not made again by the test, so finding it shows that it came back from the
    // sync files.
    EXPECT_TRUE(testsupport::spinUntil([&] { return rebuilt->moc()->qzFetch(u"DocumentSchema").size() == 1; }, 30000));
}

// Help ▸ the search help opens the help page at its part on searching.
TEST(ShellSearchHelp, OpensTheHelpPageAtSearching)
{
    LibraryAtHand at(QStringLiteral("shellsearchhelp"), {});
    ASSERT_TRUE(at.library && at.window);
    // The address is read from the defaults, so the test sets one of its own before the command
    // and can compare the full link.
    at.shell.defaults.setValue(QStringLiteral("ProductSiteURL"), QStringLiteral("https://tavrel.example/"));
    // The cast holds because the shell was set up with desktop doubles, whose opener notes the
    // links and opens no browser.
    const auto &links = static_cast<const RecordingURLOpener &>(*at.shell.services.urlOpener);
    const qsizetype before = links.opened().size();
    ASSERT_TRUE(at.clickMenu(QStringLiteral("&Help"), QStringLiteral("Searching in Tavrel")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return links.opened().size() > before; }, 5000));
    // The whole link is compared: the page, the query that goes along, and the part after "#" that
    // leads to the section on searching.
    EXPECT_EQ(links.opened().last().toString(QUrl::FullyEncoded), QStringLiteral("https://tavrel.example/help?ref=tavrelhub#search"));
}

// A new demo library is offered in the library window's File menu too: it
// shows the create panel for a demo library.
TEST(ShellDemoLibrary, TheFileMenuOffersANewDemoLibrary)
{
    LibraryAtHand at(QStringLiteral("shelldemomenu"), {});
    ASSERT_TRUE(at.library && at.window);
    ASSERT_TRUE(at.clickMenu(QStringLiteral("&File"), QStringLiteral("New De&mo Library…")));
    // current() stays null until a panel is open. The pointer is fetched once more after the wait
    // and used directly.
    ASSERT_TRUE(testsupport::spinUntil([] { return tavrel::create::ui::QzLibraryCreateDialog::current() != nullptr; }, 10000));
    tavrel::create::ui::QzLibraryCreateDialog *panel = tavrel::create::ui::QzLibraryCreateDialog::current();
    // The same panel makes ordinary libraries too, so it is its mode that shows the demo entry was
    // understood.
    EXPECT_EQ(panel->state().mode(), tavrel::create::StateCreateMode::fake);
    // Closed without an answer, so no library is made and no panel is left over for a later test.
    panel->reject();
}

// While no library is open the window asking for one has the menus too:
// its File menu opens the default library.
TEST(ShellStartMenus, TheFirstLaunchWindowsMenuOpensTheDefaultLibrary)
{
    ShellInProcess shell(QStringLiteral("shellstartmenus"));
    // Opened once at the start, because the entry at the end has to lead back to this very library
    // as the default one.
    const auto library = shell.openLibrary(QStringLiteral("startmenus-lib"));
    ASSERT_TRUE(library);
    const QString root = library->fileUrl()->toLocalFile();
    tavrel::app::KVLibraryController &controller = shell.delegate.libraryController();
    // The window that asks for a library belongs to a shell without one. The closing is complete
    // when this call returns.
    controller.closeAllDocumentsSynchronously();
    shell.delegate.hooks().showFirstLaunchWindow();
    tavrel::app::ui::FirstLaunchWindow *window = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto shown = visibleWindows<tavrel::app::ui::FirstLaunchWindow>();
        window = shown.isEmpty() ? nullptr : shown.first();
        return window != nullptr;
    }, 5000));
    QMenuBar *bar = window->findChild<QMenuBar *>();
    ASSERT_TRUE(bar);
    // File is taken as the first entry of the bar. value(0) gives null for an empty bar, and the
    // check below catches that.
    QAction *file = bar->actions().value(0);
    ASSERT_TRUE(file && file->menu());
    EXPECT_TRUE(window->grab().save(grabPath(QStringLiteral("app-first-launch-menus.png"))));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
    ASSERT_TRUE(testsupport::spinUntil([&] { return file->menu()->isVisible(); }, 5000));
    // Given its proper size before the picture is taken, so that all entries are on it.
    file->menu()->adjustSize();
    EXPECT_TRUE(file->menu()->grab().save(grabPath(QStringLiteral("app-first-launch-file-menu.png"))));
    QAction *open = nullptr;
    // The entry is looked for in the menu that is already open, since the click below needs its
    // place there.
    for (QAction *entry : file->menu()->actions())
        if (entry->text() == QStringLiteral("Open &Default Library"))
            open = entry;
    ASSERT_TRUE(open);
    QTest::mouseClick(file->menu(), Qt::LeftButton, {}, file->menu()->actionGeometry(open).center());
    // The path is compared besides the readiness, so opening some other library does not pass.
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return controller.hasDocument() && controller.currentDocument()->isReady()
               && QDir::cleanPath(controller.currentDocument()->fileUrl()->toLocalFile()) == QDir::cleanPath(root);
    }, 30000));
}

namespace {

// The two cases differ in the form of the clipboard as well: one has the file manager's own list
// and no URLs, the other has plain URLs.
enum class Clipboard { copiedFilesOnly, missingFile };

class ShellPaste : public ::testing::TestWithParam<Clipboard>
{
};

} // namespace

// Ctrl+V with what a file manager leaves on the clipboard: its own list of
// copied files is imported; a file it names that is gone is said.
TEST_P(ShellPaste, ImportsTheFileManagersFilesOrSaysWhatIsMissing)
{
    const bool missing = GetParam() == Clipboard::missingFile;
    const QString name = missing ? QStringLiteral("shellpaste-missing") : QStringLiteral("shellpaste-copied");
    LibraryAtHand at(name, {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    // The blank in the name is on purpose: as a URL it is written in encoded form and has to be
    // read back to the real name.
    const QString file = testsupport::freshDir(name + QStringLiteral("-files")) + QStringLiteral("/Scan 7.pdf");
    if (!missing) {
        // In the missing case nothing is copied, so the path is valid but names no file.
        ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), file));
    }
    // Made with new because setMimeData passes the object to the clipboard, which deletes it.
    auto *copied = new QMimeData;
    if (missing)
        copied->setUrls({QUrl::fromLocalFile(file)});
    else
        copied->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(file).toEncoded());
    QApplication::clipboard()->setMimeData(copied);
    // Taken before the paste, so both cases can be judged by whether the number of alerts has
    // grown.
    const std::size_t alertsBefore = at.shell.alerts->records().size();
    // The list gets the focus by this click. Ctrl+V is sent to the focused widget, and in a text
    // field it would paste text.
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    at.press(QKeySequence::Paste);
    if (missing) {
        ASSERT_TRUE(testsupport::spinUntil([&] { return at.shell.alerts->records().size() > alertsBefore; }, 5000));
        // The message has to give the file's readable name, with its blank and without the folder.
        EXPECT_EQ(at.shell.alerts->records().back().message,
                  QStringLiteral("“Scan 7.pdf” could not be imported: it is no longer there."));
        // A file that is gone must not leave an empty document behind; the one from the start is
        // all there is.
        EXPECT_EQ(at.library->moc()->qzFetch(u"DocumentSchema").size(), 1u);
    } else {
        // Two are the document from the start and the pasted one. The import runs in the
        // background and gets up to a minute.
        EXPECT_TRUE(testsupport::spinUntil([&] { return at.library->moc()->qzFetch(u"DocumentSchema").size() == 2; }, 60000));
        // A paste that works says nothing, so the number of alerts has to be the old one.
        EXPECT_EQ(at.shell.alerts->records().size(), alertsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Clipboards, ShellPaste, ::testing::Values(Clipboard::copiedFilesOnly, Clipboard::missingFile),
                         [](const auto &info) { return info.param == Clipboard::missingFile ? "MissingFile" : "CopiedFilesOnly"; });

namespace {

// A pasted picture has no file name to use as its title, a copied picture file has one. That
// decides the title each case expects.
enum class Unrecognised { pastedPicture, copiedPictureFile };

struct UnrecognisedRow
{
    const char *name;
    Unrecognised source;
};

void PrintTo(const UnrecognisedRow &row, std::ostream *out) { *out << row.name; }

class ShellUnrecognisedRow : public ::testing::TestWithParam<UnrecognisedRow>
{
};

// Whether anything is drawn in the part of the row's picture: a pixel
// unlike the row's own background.
bool inkIn(const QImage &row, const QRect &part)
{
    // The background is read from the row itself, two pixels in from its lower left corner. A
    // selected or shaded row is then judged by its own colour and not by white.
    const QColor background = row.pixelColor(2, row.height() - 2);
    // One differing pixel is enough. The part has to lie inside the picture, as the pixels are
    // read without a check of the bounds.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (row.pixelColor(x, y) != background)
                return true;
    return false;
}

} // namespace

// A picture recognition finds nothing in, pasted with Ctrl+V: its row still
// says what it is (the title, the day it came, the amount's place), never an
// empty line.
TEST_P(ShellUnrecognisedRow, ShowsTitleDateAndAmountPlace)
{
    const UnrecognisedRow &row = GetParam();
    const QString name = QStringLiteral("shellblankrow-") + QString::fromLatin1(row.name);
    LibraryAtHand at(name, {QStringLiteral("Office chairs")});
    ASSERT_TRUE(at.ready());
    QImage picture(400, 300, QImage::Format_RGB32);
    // A plain white picture has neither text nor amounts, so recognition ends without anything to
    // fill in.
    picture.fill(Qt::white);
    auto *copied = new QMimeData;
    // The expected title starts as the localized word for an untitled document and is replaced
    // below when there is a file to name it after.
    QString title = tavrel::uikit::localizedText(QStringLiteral("Untitled"));
    if (row.source == Unrecognised::pastedPicture) {
        // What an image viewer's Copy leaves: the picture's PNG bytes.
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        // Set as bytes under the PNG type, not as a Qt image, so the paste has to take the format
        // that another program leaves.
        copied->setData(QStringLiteral("image/png"), png);
    } else {
        const QString file = testsupport::freshDir(name + QStringLiteral("-files")) + QStringLiteral("/blank.png");
        ASSERT_TRUE(picture.save(file));
        copied->setUrls({QUrl::fromLocalFile(file)});
        title = QStringLiteral("blank.png");
    }
    QApplication::clipboard()->setMimeData(copied);
    ASSERT_TRUE(at.clickRow(QStringLiteral("Office chairs")));
    at.press(QKeySequence::Paste);
    const auto &docs = at.list->arrayController()->arrangedObjects();
    int shown = -1;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        shown = -1;
        // The new document is found as the one that is not the first and is no longer busy. Its
        // row is drawn with final contents from then on.
        for (int i = 0; i < int(docs.size()); ++i)
            if (docs[i]->title() != QStringLiteral("Office chairs") && !docs[i]->busy())
                shown = i;
        return shown >= 0;
    }, 60000));
    tavrel::model::DocumentSchema *doc = docs[shown];
    // The document may have no title of its own, in which case the localized word stands for it.
    // An empty title is therefore compared as that word.
    EXPECT_EQ(doc->title().isEmpty() ? tavrel::uikit::localizedText(QStringLiteral("Untitled")) : doc->title(), title);
    // No date and no gross show that recognition found nothing. What the row draws in their places
    // is then what it shows for missing values.
    EXPECT_FALSE(doc->date().isValid());
    EXPECT_FALSE(doc->gross().has_value());

    QAbstractItemView *view = at.list->itemView();
    const QRect rect = view->visualRect(view->model()->index(shown, 0));
    // Just the row is taken, so the parts below are measured from the row's own upper left corner.
    const QImage image = view->viewport()->grab(rect).toImage();
    EXPECT_TRUE(view->viewport()->grab().save(grabPath(QStringLiteral("list-unrecognised-%1.png").arg(QString::fromLatin1(row.name)))));
    const int half = image.width() / 2;
    // The parts are fixed places in the row: the title above, the date below it, the amount at the
    // right end. In a row 300 wide the title is looked for from x 28 to 149 and the amount from
    // 240 to 289.
    EXPECT_TRUE(inkIn(image, QRect(28, 6, half - 28, 16))) << "no title";
    EXPECT_TRUE(inkIn(image, QRect(28, 25, half - 28, 15))) << "no date";
    EXPECT_TRUE(inkIn(image, QRect(image.width() - 60, 6, 50, 16))) << "no amount's place";
}

INSTANTIATE_TEST_SUITE_P(Sources, ShellUnrecognisedRow,
                         ::testing::Values(UnrecognisedRow{"PastedPicture", Unrecognised::pastedPicture},
                                           UnrecognisedRow{"CopiedPictureFile", Unrecognised::copiedPictureFile}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct TableFormRow
{
    const char *name;
    // The language changes how wide headers and amounts are, and with that whether the columns
    // fit.
    QLocale::Language language;
    QLocale::Territory territory;
};

void PrintTo(const TableFormRow &row, std::ostream *out) { *out << row.name; }

class ShellTableForm : public ::testing::TestWithParam<TableFormRow>
{
};

} // namespace

// The table form in the window as it first opens: its three amount columns
// are in sight beside the overview, not behind its scroll bar.
TEST_P(ShellTableForm, ShowsTheAmountColumnsInTheDefaultWindow)
{
    const TableFormRow &row = GetParam();
    // Set before the shell is made, so that the window is built with the language and number forms
    // of the row.
    QLocale::setDefault(QLocale(row.language, row.territory));
    // The default locale holds for the process. The guard puts it back at the end of the test,
    // also when an assertion leaves early.
    const auto english = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
    const QString name = QStringLiteral("shelltableform-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    // The table form is chosen through the defaults before the library opens, so the window comes
    // up with it and at its first size.
    shell.defaults.setValue(QStringLiteral("ViewMode"), 1);
    const auto library = shell.openLibrary(name + QStringLiteral("-lib"));
    ASSERT_TRUE(library);
    librarytest::addDocument(*library, QStringLiteral("Office chairs"));
    librarytest::addDocument(*library, QStringLiteral("Train tickets"));
    QTableView *table = nullptr;
    QWidget *window = nullptr;
    // The selection is posted in each turn until a visible table with both documents is there. The
    // window is noted along with it for the pictures.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("all"));
        for (auto *shown : visibleWindows<tavrel::library::ui::KVTavrelWindow>()) {
            window = shown;
            for (auto *candidate : shown->findChildren<QTableView *>(QStringLiteral("documentTable")))
                if (candidate->isVisibleTo(shown) && candidate->model()->rowCount() == 2)
                    table = candidate;
        }
        return table != nullptr;
    }, 20000));
    // Lets pending layout work run, so that the widths read below are those on the screen.
    QCoreApplication::processEvents();
    QHeaderView *header = table->horizontalHeader();
    // The width of the viewport, which is the room for columns without any scroll bar or frame of
    // the table.
    const int room = table->viewport()->width();
    for (int logical = 0; logical < table->model()->columnCount(); ++logical) {
        const QString key = table->model()->headerData(logical, Qt::Horizontal).toString();
        // The amount columns are told by the library's currency in their header text; the other
        // columns may lie outside the view.
        if (!key.contains(library->currency()))
            continue;
        EXPECT_FALSE(header->isSectionHidden(logical)) << key.toStdString();
        // The position is relative to the visible part, so a column scrolled off to the left has a
        // negative one.
        const int left = header->sectionViewportPosition(logical);
        EXPECT_GE(left, 0) << key.toStdString();
        // The right edge has to fit as well. In a room of 600 a column at 520 that is 80 wide just
        // fits, one of 90 does not.
        EXPECT_LE(left + header->sectionSize(logical), room) << key.toStdString() << " beyond a table " << room << " wide";
    }
    EXPECT_TRUE(window->grab().save(grabPath(QStringLiteral("table-form-default-%1.png").arg(QString::fromLatin1(row.name)))));
    // A click on a row shows the document beside the table in the room left.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    // An inspector may be visible without a document, so it is asked for both before the second
    // picture is taken.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        for (auto *inspector : window->findChildren<tavrel::inspector::ui::KVInspectorViewController *>())
            if (inspector->isVisibleTo(window) && inspector->document())
                return true;
        return false;
    }, 20000));
    EXPECT_TRUE(window->grab().save(grabPath(QStringLiteral("table-form-document-%1.png").arg(QString::fromLatin1(row.name)))));
}

// German is here beside English because its words and its way of writing amounts give the columns
// other widths.
INSTANTIATE_TEST_SUITE_P(Languages, ShellTableForm,
                         ::testing::Values(TableFormRow{"english", QLocale::English, QLocale::UnitedStates},
                                           TableFormRow{"german", QLocale::German, QLocale::Germany}),
                         [](const auto &info) { return std::string(info.param.name); });
