// The library window's main view over a real library: the sidebar shows the
// library's tree, each node's screen, its commands write the store, and
// what the user looked at survives rebuilds and restarts.
#include "sidebarui_support.h"

#include "sidebar/ui/destinationviewmanager.h"
#include "sidebar/ui/importprogresscontrols.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/nodedocumentslist.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/placeholderviewcontroller.h"
#include "sidebar/ui/settingspopoverview.h"
#include "sidebar/ui/treecontroller.h"
#include "sidebar/ui/treeitempopover.h"

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/kvstate.h"
#include "sidebar/sidebartreemodel.h"

#include "common/testsupport.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/userdefaults.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "uikit/localization.h"
#include "uikit/recordtablemodel.h"
#include "uikit/views.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

using namespace sidebaruitest;
using namespace tavrel::sidebar;
using namespace tavrel::sidebar::ui;
namespace model = tavrel::model;

namespace {

// The uids of the records seed() makes. Tests find a record's node by its uid, which is not known
// before the record exists; documents.at(i) is the i-th document inserted, counted from 0.
struct Seeded
{
    QString contact;
    QString otherContact;
    QString category;
    QString tag;
    QStringList documents;
};

// Documents of two contacts, one category and one tag; `count` in all.
Seeded seed(tavrel::library::KVTavrelLibrary &library, int count)
{
    Seeded s;
    s.contact = addRecord<model::ContactSchema>(library, QStringLiteral("Stadtwerke"));
    s.otherContact = addRecord<model::ContactSchema>(library, QStringLiteral("Bürobedarf Meier"));
    s.category = addRecord<model::CategorySchema>(library, QStringLiteral("Energy"));
    // No document is given this tag, so its node is in the tree but lists nothing.
    s.tag = addRecord<model::TagSchema>(library, QStringLiteral("Travel"));
    const auto moc = library.moc();
    const QDateTime start(QDate(2026, 1, 3), QTime(9, 0), Qt::UTC);
    // What a document gets follows from its index. Of 12 documents, 0, 3, 6 and 9 go to the first
    // contact, 0, 4 and 8 get the category, and 0, 5 and 10 stay unconfirmed. The row counts and
    // badges expected further down rest on these remainders, so a change here shifts them all.
    for (int i = 0; i < count; ++i) {
        auto *doc = model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Invoice %1").arg(i + 1, 3, 10, QLatin1Char('0')));
        // With the remainder of 340 the latest possible date is 8 December, so every document
        // stays in the journal year 2026 however many are asked for.
        doc->setDate(start.addDays(i % 340));
        doc->setContact(i % 3 == 0 ? s.contact : s.otherContact);
        if (i % 4 == 0)
            doc->setCategory(s.category);
        doc->setConfirmed(i % 5 != 0);
        s.documents << doc->uid();
    }
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // has to return one.
    EXPECT_TRUE(moc->qzSaveAndHandleError());
    library.handleDocumentsCount();
    return s;
}

// Fixture for one window on the library. The tree and the lists fill in while the event loop runs,
// so tests wait for a state and do not read it straight away: waitFor() runs the loop,
// syncedUntil() drives the sync engine as well.
class MainView : public SidebarLibraryTest
{
protected:
    // The callback is handed on to openMainView(), which lets a test act on the view before the
    // first tree is in. The function returns void because ASSERT_FALSE requires it; the window and
    // the view are passed on through the members.
    void open(const std::function<void(KVMainViewController &)> &beforeTree = {})
    {
        MainViewWindow opened = openMainView(*installation, beforeTree);
        window = std::move(opened.window);
        view = opened.view;
        ASSERT_FALSE(view->treeContent().empty());
    }
    // May run more than once, since TearDown() calls it whatever the test has done: the cleared
    // pointer turns a second delete into nothing. The view is deleted before its window.
    void close()
    {
        delete view;
        view = nullptr;
        window.reset();
    }
    void TearDown() override
    {
        close();
        SidebarLibraryTest::TearDown();
    }
    KVTreeController &tree() { return *view->treeController(); }
    bool hasNode(const QString &uid) { return tree().itemForUID(uid).isValid(); }
    // Nodes are looked up by uid at each call and not kept, because a rebuild of the tree brings
    // new ones. Conditions that may run while the node is missing ask hasNode() first.
    TreeNodePtr node(const QString &uid) { return tree().model()->nodeForIndex(tree().itemForUID(uid)); }
    bool waitFor(const std::function<bool()> &condition) { return testsupport::spinUntil(condition, 20000); }
    // Until the sync engine's next runs have told the sidebar of the saved
    // changes, as they tell it after every edit.
    bool syncedUntil(const std::function<bool()> &condition)
    {
        // The plain wait is reached only when the first one gives up, so a condition that never
        // comes true uses up both limits before the test fails.
        return librarytest::syncUntil(library(), condition) || waitFor(condition);
    }
    // This only posts the request. Callers wait for selectedNode() or for the listed rows before
    // they check anything that depends on it.
    void select(const QString &uid)
    {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, uid);
    }
    QWidget *shown() const { return view->destinationView()->viewController(); }
    // Gives -1 while another screen than a document list is shown, which keeps that case apart
    // from a list with 0 rows. A wait for listedRows() >= 0 therefore means "some list is up",
    // empty or not.
    int listedRows() const
    {
        auto *list = qobject_cast<KVNodeDocumentsList *>(shown());
        return list ? list->model()->rowCount() : -1;
    }
    // The menu the outline would open at that node's row.
    QMenu *menuAt(const QString &uid)
    {
        // The row is scrolled into view first, so that the centre of its rectangle is a point
        // inside the viewport, as it would be for a real click. The caller owns the menu it gets
        // back; null stands for no menu at all, which is not the same as a menu without entries.
        const QModelIndex index = tree().itemForUID(uid);
        view->outlineView()->scrollTo(index);
        const QRect rect = view->outlineView()->visualRect(index);
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), view->outlineView()->viewport()->mapToGlobal(rect.center()));
        return view->menuForView(view->outlineView(), &event).value_or(nullptr);
    }
    // Entries are matched by their exact visible text, so the titles the tests pass hold for the
    // English string table only. Null means the menu has no such entry.
    static QAction *item(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    KVMainViewController *view = nullptr;
};

enum class Screen { placeholder, settings, list };

// The words contact, category and tag stand for seeded uids in EachNode; any other uid is used as
// written. The rows column is read for Screen::list alone, so the other screens just carry 0.
struct NodeRow
{
    const char *name;
    int documents;
    const char *uid; // "contact" names the seeded contact
    Screen screen;
    int rows; // listed documents, for a list
};
// GoogleTest prints a parameter through this operator, so a failure shows the row's name and not
// the bytes of the struct. The other row types below have one for the same reason.
std::ostream &operator<<(std::ostream &os, const NodeRow &row) { return os << row.name; }

class EachNode : public MainView, public ::testing::WithParamInterface<NodeRow>
{
};

} // namespace

TEST_P(EachNode, ShowsItsScreen)
{
    const NodeRow &row = GetParam();
    const Seeded seeded = seed(library(), row.documents);
    open();
    const QString which = QString::fromLatin1(row.uid);
    // The table is built before any library exists, so it can only hold words for the seeded
    // records. They are turned into the real uids here, after seed() has run.
    const QString uid = which == QLatin1String("contact")    ? seeded.contact
                        : which == QLatin1String("category") ? seeded.category
                        : which == QLatin1String("tag")      ? seeded.tag
                                                             : which;
    ASSERT_TRUE(waitFor([&] { return hasNode(uid); })) << row.uid;
    select(uid);
    // The selected node may still be null while the tree settles, hence the check before its uid
    // is read.
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == uid; }));
    switch (row.screen) {
    case Screen::placeholder:
        EXPECT_NE(qobject_cast<KVPlaceholderViewController *>(shown()), nullptr);
        break;
    case Screen::settings:
        EXPECT_EQ(shown(), view->manager()->settingsViewController());
        break;
    case Screen::list:
        // The list loads after the selection has changed, so its row count is waited for. On a
        // failure the last count is printed, with -1 telling that no list was shown.
        ASSERT_TRUE(waitFor([&] { return listedRows() == row.rows; })) << listedRows();
        // The library remembers where the user is, for the dashboard.
        ASSERT_TRUE(KVState::of(library()).currentTreeObject());
        EXPECT_EQ(KVState::of(library()).currentTreeObject()->uid(), uid);
        // A predicate must be there even for nodes that match no document: the lists with 0 rows
        // run through this check too.
        EXPECT_EQ(KVState::of(library()).currentFilterPredicate().has_value(), true);
        break;
    }
}

// With 12 documents, indexes 0, 5 and 10 are unconfirmed (3 rows), four belong to the first
// contact and three to the category. The last date is 14 January 2026, so the year lists all 12,
// and as each document has a contact the unassigned node lists none. In an empty library "all"
// gives way to the placeholder, while trash and recent keep a list with 0 rows.
INSTANTIATE_TEST_SUITE_P(Rows, EachNode,
                         ::testing::Values(NodeRow{"all", 12, "all", Screen::list, 12},
                                           NodeRow{"unconfirmed", 12, "filter/inbox", Screen::list, 3},
                                           NodeRow{"starred_empty_list", 12, "filter/starred", Screen::list, 0},
                                           NodeRow{"contact", 12, "contact", Screen::list, 4},
                                           NodeRow{"category", 12, "category", Screen::list, 3},
                                           NodeRow{"tag_without_documents", 12, "tag", Screen::list, 0},
                                           NodeRow{"journal_year", 12, "journal/2026", Screen::list, 12},
                                           NodeRow{"documents_without_contact", 12, "contacts/unassigned", Screen::list, 0},
                                           NodeRow{"settings", 12, "settings", Screen::settings, 0},
                                           NodeRow{"empty_library_all", 0, "all", Screen::placeholder, 0},
                                           NodeRow{"empty_library_trash", 0, "trash", Screen::list, 0},
                                           NodeRow{"empty_library_recent", 0, "filter/recent", Screen::list, 0},
                                           NodeRow{"empty_library_settings", 0, "settings", Screen::settings, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainView, SelectionAndExpansionSurviveARebuildAndARestart)
{
    const Seeded seeded = seed(library(), 9);
    open();
    // The first start selects every document and opens the four sections.
    EXPECT_EQ(tree().selectedNode()->uid(), QStringLiteral("all"));
    EXPECT_TRUE(view->outlineView()->isExpanded(tree().itemForUID(QStringLiteral("contacts"))));
    ASSERT_TRUE(waitFor([&] { return hasNode(seeded.contact); }));
    // Contact and collapsed section both differ from what a first start gives, so a view that
    // merely fell back to its defaults would fail the checks below.
    select(seeded.contact);
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode()->uid() == seeded.contact; }));
    view->outlineView()->collapse(tree().itemForUID(QStringLiteral("categories")));

    // Another record changes the tree: new nodes, the same view. Its save is
    // announced by the sync engine, as every save is.
    const QString added = addRecord<model::TagSchema>(library(), QStringLiteral("Office"));
    // The new tag's node shows up only in a rebuilt tree, so waiting for it proves that the
    // rebuild has taken place before the selection is checked.
    ASSERT_TRUE(waitFor([&] { return hasNode(added); }));
    EXPECT_EQ(tree().selectedNode()->uid(), seeded.contact);
    // The selection is held twice, as the controller's node and as the outline's current index.
    // Both are checked, since a rebuild could restore one and lose the other.
    EXPECT_EQ(tree().model()->nodeForIndex(view->outlineView()->currentIndex())->uid(), seeded.contact);
    EXPECT_FALSE(view->outlineView()->isExpanded(tree().itemForUID(QStringLiteral("categories"))));
    EXPECT_TRUE(view->outlineView()->isExpanded(tree().itemForUID(QStringLiteral("tags"))));

    // A restart of the window reads the same defaults.
    close();
    // The installation stays the same across close() and open(), and with it the defaults; window
    // and view are new, so whatever is still selected or folded was read back from there.
    open();
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == seeded.contact; }));
    EXPECT_FALSE(view->outlineView()->isExpanded(tree().itemForUID(QStringLiteral("categories"))));
    EXPECT_TRUE(view->outlineView()->isExpanded(tree().itemForUID(QStringLiteral("contacts"))));
}

TEST_F(MainView, TheScrollPositionSurvivesARebuild)
{
    const Seeded seeded = seed(library(), 4);
    for (int i = 0; i < 30; ++i)
        addRecord<model::TagSchema>(library(), QStringLiteral("Tag %1").arg(i, 2, 10, QLatin1Char('0')));
    open();
    // The low window makes the tree taller than its viewport. The maximum has to pass 200 before
    // the bar is set, because a scroll bar cuts a value down to its maximum and 180 would
    // otherwise not be reached.
    window->resize(1100, 300);
    QScrollBar *bar = view->outlineView()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 200; })) << bar->maximum();
    bar->setValue(180);
    const QString added = addRecord<model::TagSchema>(library(), QStringLiteral("Zz last"));
    // Once this node is there the tree has been rebuilt, and the bar must still stand at exactly
    // 180, not back at the top.
    ASSERT_TRUE(waitFor([&] { return hasNode(added); }));
    EXPECT_EQ(bar->value(), 180);
    EXPECT_EQ(tree().selectedNode()->uid(), QStringLiteral("all"));
    Q_UNUSED(seeded);
}

TEST_F(MainView, ARequestedNodeThatNeverAppearsLeavesTheSelectionWhereItWas)
{
    seed(library(), 6);
    open();
    // A node other than "all" is chosen on purpose for the comparison: if the failed request made
    // the sidebar fall back to "all", the checks below would notice.
    select(QStringLiteral("filter/inbox"));
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode()->uid() == QLatin1String("filter/inbox"); }));
    // A record that is gone before the tree shows it.
    tree().setNextUIDToBeSelected(QStringLiteral("no-such-node"));
    // Each added tag forces one rebuild. The second round shows that the unanswered request does
    // no harm later either, after the first rebuild has dealt with it.
    for (const char *title : {"First", "Second"}) {
        const QString added = addRecord<model::TagSchema>(library(), QString::fromLatin1(title));
        ASSERT_TRUE(waitFor([&] { return hasNode(added); }));
        // value(0) of an empty list is an invalid index, so a rebuild that leaves no row selected
        // fails at the next line with the title of the round.
        const QModelIndex current = view->outlineView()->selectionModel()->selectedRows().value(0);
        ASSERT_TRUE(current.isValid()) << title;
        EXPECT_EQ(tree().model()->nodeForIndex(current)->uid(), QStringLiteral("filter/inbox")) << title;
        EXPECT_EQ(tree().selectedNode()->uid(), QStringLiteral("filter/inbox")) << title;
    }
    // The request must have been dropped by now; kept, it could still pull the selection away in
    // some later rebuild.
    EXPECT_FALSE(tree().nextUIDToBeSelected());
}

namespace {

// The two ways to end up without the shown node: its record is deleted while the window is open,
// or the stored selection names a node this library does not have.
enum class Gone { deletedFromItsMenu, neverInThisLibrary };

struct GoneRow
{
    const char *name;
    const char *uid; // "contact" and "category" name the seeded records
    Gone how;
};
std::ostream &operator<<(std::ostream &os, const GoneRow &row) { return os << row.name; }

class GoneNode : public MainView, public ::testing::WithParamInterface<GoneRow>
{
};

} // namespace

// When the node the sidebar shows is not in the tree (its record was
// deleted, or the last run showed a node of another library), the
// sidebar shows every document rather than no node and an empty list.
TEST_P(GoneNode, LeavesTheSidebarOnAllDocuments)
{
    const GoneRow &row = GetParam();
    const Seeded seeded = seed(library(), 6);
    const QString which = QString::fromLatin1(row.uid);
    const QString uid = which == QLatin1String("contact") ? seeded.contact : which == QLatin1String("category") ? seeded.category : which;
    // The selection is written to the defaults before open(), as if an earlier run had left it
    // there; after open() the view would already have made its choice.
    if (row.how == Gone::neverInThisLibrary)
        installation->device->defaults->setValue(QStringLiteral("KVOutlineSelection"), uid);
    open();
    if (row.how == Gone::deletedFromItsMenu) {
        ASSERT_TRUE(waitFor([&] { return hasNode(uid); }));
        select(uid);
        ASSERT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == uid; }));
        // Waiting for a list first makes sure that the node's own screen is up before its record
        // is taken away.
        ASSERT_TRUE(waitFor([&] { return listedRows() >= 0; }));
        // The user's right click opens the node's menu; a click on its entry
        // deletes the record once the question is answered.
        std::unique_ptr<QMenu> menu(menuAt(uid));
        ASSERT_TRUE(menu);
        QAction *remove = item(menu.get(), QStringLiteral("Delete"));
        ASSERT_TRUE(remove);
        // The menu has to be on the screen before the click further down, since actionGeometry()
        // gives the entry's place in the laid out menu.
        menu->popup(view->outlineView()->viewport()->mapToGlobal(
            view->outlineView()->visualRect(tree().itemForUID(uid)).center()));
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        // The answer is queued ahead of the click, because the click is what brings up the
        // question and nobody is there to answer it.
        alerts->queueAnswer(true);
        QTest::mouseClick(menu.get(), Qt::LeftButton, {}, menu->actionGeometry(remove).center());
        ASSERT_TRUE(syncedUntil([&] { return !hasNode(uid); }));
    }
    // The message is built only on a failure and allows for a null node, so a sidebar with no
    // selection is reported and does not crash the test.
    EXPECT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == QLatin1String("all"); }))
        << (tree().selectedNode() ? tree().selectedNode()->uid().toStdString() : std::string("no node"));
    const QModelIndex current = view->outlineView()->selectionModel()->selectedRows().value(0);
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(tree().model()->nodeForIndex(current)->uid(), QStringLiteral("all"));
    // Deleting a contact or a category does not delete its documents, so all 6 are listed in every
    // row of the table.
    EXPECT_TRUE(waitFor([&] { return listedRows() == 6; })) << listedRows();
    grabTo(window.get(), QStringLiteral("sidebar-gone-node-%1.png").arg(QString::fromLatin1(row.name)));
}

// The last two rows name nodes the seeded library cannot have: its only tag has another uid, and
// its documents are all dated 2026, so there is no year 2019.
INSTANTIATE_TEST_SUITE_P(Rows, GoneNode,
                         ::testing::Values(GoneRow{"contact_deleted", "contact", Gone::deletedFromItsMenu},
                                           GoneRow{"category_deleted", "category", Gone::deletedFromItsMenu},
                                           GoneRow{"tag_of_another_library", "ab3cd4ef5gh6jk7mn8pq9rt0uv", Gone::neverInThisLibrary},
                                           GoneRow{"journal_year_of_another_library", "journal/2019", Gone::neverInThisLibrary}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct ArchivedLabelRow
{
    const char *name;
    QLocale::Language language;
    const char *pressedLabel;
};
std::ostream &operator<<(std::ostream &os, const ArchivedLabelRow &row) { return os << row.name; }

// The test changes the string tables of the whole process. They go back to English after the
// window is closed, since other tests look up menu entries by their English titles.
class ArchivedButton : public MainView, public ::testing::WithParamInterface<ArchivedLabelRow>
{
protected:
    void TearDown() override
    {
        MainView::TearDown();
        tavrel::uikit::installStringTables(QLocale(QLocale::English));
    }
};

} // namespace

// The button below the sidebar, pressed, leaves the archived records out
// of it: its words say so, not the opposite.
TEST_P(ArchivedButton, SaysWhatPressingItDoes)
{
    const ArchivedLabelRow &row = GetParam();
    // The tables are installed before open(), so that the button gets its words from the right
    // language when the window is built.
    tavrel::uikit::installStringTables(QLocale(row.language));
    seed(library(), 4);
    const QString old = addRecord<model::TagSchema>(library(), QStringLiteral("Steuer 2019"),
                                                    [](model::TagSchema &tag) { tag.setQzIsArchived(true); });
    open();
    // Both halves are needed: the archived tag starts out in the tree, and it is marked there.
    // Without this the later check for its absence would prove nothing.
    ASSERT_TRUE(waitFor([&] { return hasNode(old) && node(old)->dimmed(); })) << "listed dimmed at first";
    QToolButton *button = view->progressControls()->archivedButton();
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_FALSE(button->isChecked());

    // A real click, which toggles the button and its checked state as a user would. The tree
    // follows later, so the tag's disappearance is waited for before state and text are read.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(syncedUntil([&] { return !hasNode(old); })) << "pressed, the archived tag leaves the sidebar";
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->text(), QString::fromUtf8(row.pressedLabel));
    grabTo(window.get(), QStringLiteral("sidebar-archived-button-%1.png").arg(QString::fromLatin1(row.name)));

    // The second click has to undo the first: the tag returns and the button is no longer checked.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(syncedUntil([&] { return hasNode(old); }));
    EXPECT_FALSE(button->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Languages, ArchivedButton,
                         ::testing::Values(ArchivedLabelRow{"en", QLocale::English, "Hide Archived"},
                                           ArchivedLabelRow{"de", QLocale::German, "Archivierte ausblenden"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// Shares NodeRow with EachNode, but here the uid goes to select() unchanged, so a row must give a
// real node uid and not the word for a seeded record.
class EarlyRequest : public MainView, public ::testing::WithParamInterface<NodeRow>
{
};

} // namespace

// A node asked for before the first tree is in (the tree is built off the
// main thread, and the library may be ready before it) is the one shown
// once the tree comes, not the one the last run left.
TEST_P(EarlyRequest, IsSelectedOnceTheFirstTreeComes)
{
    const NodeRow row = GetParam();
    seed(library(), row.documents);
    // Records whether the tree was still empty when the request was posted. If it was not, the
    // test would only repeat an ordinary selection, and the ASSERT after open() stops it.
    bool beforeTree = false;
    open([&](KVMainViewController &shownView) {
        beforeTree = shownView.treeContent().empty();
        select(QString::fromLatin1(row.uid));
    });
    ASSERT_TRUE(beforeTree);
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == QLatin1String(row.uid); }))
        << (tree().selectedNode() ? tree().selectedNode()->uid().toStdString() : std::string("none"));
    if (row.screen == Screen::settings)
        EXPECT_EQ(shown(), view->manager()->settingsViewController());
    else
        EXPECT_TRUE(waitFor([&] { return listedRows() == row.rows; })) << listedRows();
}

// Of 6 documents, numbers 0 and 5 are unconfirmed, which makes the 2 rows of the second entry.
// Neither node is "all", so a request that got lost would show.
INSTANTIATE_TEST_SUITE_P(Nodes, EarlyRequest,
                         ::testing::Values(NodeRow{"settings", 6, "settings", Screen::settings, 0},
                                           NodeRow{"unconfirmed", 6, "filter/inbox", Screen::list, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainView, RenamingAContactFromThePopoverReachesStoreAndTree)
{
    const Seeded seeded = seed(library(), 3);
    open();
    ASSERT_TRUE(waitFor([&] { return hasNode(seeded.contact); }));
    QVariantMap info;
    // The node itself travels in the notification, packed into a QVariant. The info map is empty,
    // so the popover has to open without an anchor.
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_showTreeItemPopover,
                                                                   QVariant::fromValue(node(seeded.contact)), info);
    ASSERT_TRUE(waitFor([] { return KVMainViewController::treeItemPopover() && KVMainViewController::treeItemPopover()->isVisible(); }));
    KVSettingsPopoverView *form = KVMainViewController::treeItemPopover()->content();
    ASSERT_NE(form->ibanField(), nullptr) << "a contact's popover has its bank fields";
    // setText() moves no focus, so the two focus events around it play the part of a user who
    // enters the field, types and leaves it again.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(form->titleField(), &in);
    form->titleField()->setText(QStringLiteral("Stadtwerke Nord"));
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(form->titleField(), &out);
    form->okButton()->click();
    EXPECT_TRUE(waitFor([] { return !KVMainViewController::treeItemPopover(); }));
    // The store is read first and on its own: the tree shows the new title only once it has heard
    // of the saved change, which the next check waits for.
    EXPECT_EQ(storedText(library(), QStringLiteral("ContactSchema"), seeded.contact, QStringLiteral("title")),
              std::optional<QString>(QStringLiteral("Stadtwerke Nord")));
    EXPECT_TRUE(syncedUntil([&] { return hasNode(seeded.contact) && node(seeded.contact)->title() == QLatin1String("Stadtwerke Nord"); }));
}

TEST_F(MainView, ATitleTypedIntoTheRowRenamesTheRecord)
{
    const Seeded seeded = seed(library(), 2);
    open();
    ASSERT_TRUE(waitFor([&] { return hasNode(seeded.tag); }));
    // What the row's editor hands the model when the user presses Return.
    ASSERT_TRUE(tree().model()->setData(tree().itemForUID(seeded.tag), QStringLiteral("Travel 2026"), Qt::EditRole));
    EXPECT_TRUE(waitFor([&] {
        return storedText(library(), QStringLiteral("TagSchema"), seeded.tag, QStringLiteral("title"))
               == std::optional<QString>(QStringLiteral("Travel 2026"));
    }));
}

TEST_F(MainView, ScrollingClosesThePopover)
{
    const Seeded seeded = seed(library(), 3);
    open();
    ASSERT_TRUE(waitFor([&] { return hasNode(seeded.tag); }));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_showTreeItemPopover,
                                                                   QVariant::fromValue(node(seeded.tag)));
    ASSERT_TRUE(waitFor([] { return KVMainViewController::treeItemPopover() != nullptr; }));
    // The window is made low so that the tree has something to scroll. The events are processed
    // before the maximum is read, because the scroll bar gets its new range from the layout, and
    // setting a bar to the value it already has signals nothing.
    window->resize(1100, 200);
    QCoreApplication::processEvents();
    view->outlineView()->verticalScrollBar()->setValue(view->outlineView()->verticalScrollBar()->maximum());
    EXPECT_TRUE(waitFor([] { return !KVMainViewController::treeItemPopover(); }));
}

namespace {
// The expected titles in their order from top to bottom, with "-" for a separator.
struct MenuRow
{
    const char *name;
    const char *uid; // "contact", "category", "tag" name seeded records
    QStringList titles;
};
std::ostream &operator<<(std::ostream &os, const MenuRow &row) { return os << row.name; }
class TreeMenu : public MainView, public ::testing::WithParamInterface<MenuRow>
{
};
} // namespace

TEST_P(TreeMenu, OffersTheEntriesOfItsNode)
{
    const MenuRow &row = GetParam();
    const Seeded seeded = seed(library(), 4);
    open();
    const QString which = QString::fromLatin1(row.uid);
    const QString uid = which == QLatin1String("contact")    ? seeded.contact
                        : which == QLatin1String("category") ? seeded.category
                        : which == QLatin1String("tag")      ? seeded.tag
                                                             : which;
    ASSERT_TRUE(waitFor([&] { return hasNode(uid); }));
    std::unique_ptr<QMenu> menu(menuAt(uid));
    ASSERT_NE(menu, nullptr);
    // Entries are collected in menu order, separators included, so a moved entry or a missing line
    // fails just as a wrong title does.
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, row.titles);
}

// The row for "all" expects a menu that exists but has no entries, not a null pointer. The entries
// of the contact and tag rows end with those of their section's header, where the table lists it.
INSTANTIATE_TEST_SUITE_P(
    Rows, TreeMenu,
    ::testing::Values(
        MenuRow{"trash", "trash", {"Empty Trash"}},
        MenuRow{"recent", "filter/recent", {"Reset List", "Last 24h group"}},
        MenuRow{"all_has_none", "all", {}},
        MenuRow{"contact", "contact", {"Archive", "Rename", "Delete", "-", "New Contact", "-", "Archive empty contacts"}},
        MenuRow{"contacts_header", "contacts", {"New Contact", "-", "Archive empty contacts"}},
        MenuRow{"tag", "tag", {"Archive", "Rename", "Delete", "-", "New Tag", "-", "Archive empty tags"}},
        MenuRow{"journal",
                "journal",
                {"Show by document date", "Show by payment date", "-", "Month", "Quarter", "Trimester", "Semester",
                 "Week"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainView, ArchivingATagAndDeletingACategoryFromTheMenu)
{
    const Seeded seeded = seed(library(), 4);
    open();
    ASSERT_TRUE(waitFor([&] { return hasNode(seeded.tag) && hasNode(seeded.category); }));
    // The entries are triggered directly and the menu is never shown, unlike in the GoneNode test,
    // which clicks.
    std::unique_ptr<QMenu> tagMenu(menuAt(seeded.tag));
    item(tagMenu.get(), QStringLiteral("Archive"))->trigger();
    // The flag is read from the store right after the trigger; only the tree needs the sync engine
    // to catch up.
    EXPECT_TRUE(storedFlag(library(), QStringLiteral("TagSchema"), seeded.tag, QStringLiteral("archived")));
    EXPECT_TRUE(syncedUntil([&] { return !hasNode(seeded.tag) || node(seeded.tag)->dimmed(); }))
        << "archived records leave the sidebar or are dimmed";

    // Cancelled first, then confirmed.
    alerts->queueAnswer(false);
    std::unique_ptr<QMenu> categoryMenu(menuAt(seeded.category));
    item(categoryMenu.get(), QStringLiteral("Delete"))->trigger();
    EXPECT_FALSE(storedFlag(library(), QStringLiteral("CategorySchema"), seeded.category, QStringLiteral("deleted_")));
    alerts->queueAnswer(true);
    categoryMenu.reset(menuAt(seeded.category));
    item(categoryMenu.get(), QStringLiteral("Delete"))->trigger();
    // The deletion follows the answer on the next turn of the loop.
    EXPECT_TRUE(waitFor(
        [&] { return storedFlag(library(), QStringLiteral("CategorySchema"), seeded.category, QStringLiteral("deleted_")); }));
    // Both the cancelled and the confirmed question are on record. The last one must name the
    // category by its title, so the user can tell what is about to go.
    ASSERT_GE(alerts->records().size(), 2U);
    EXPECT_TRUE(alerts->records().back().message.contains(QStringLiteral("Energy")));
    EXPECT_TRUE(syncedUntil([&] { return !hasNode(seeded.category); }));
    // Its documents lost the category.
    EXPECT_EQ(storedText(library(), QStringLiteral("DocumentSchema"), seeded.documents.first(), QStringLiteral("category")),
              std::nullopt);
}

namespace {
// The document property to read is `key`, and `after` is its text once the drop is done. For
// locked rows `after` is not used: the value read before the drop is expected again.
struct DropRow
{
    const char *name;
    const char *uid;
    bool locked;
    const char *key;
    std::optional<QString> after;
};
std::ostream &operator<<(std::ostream &os, const DropRow &row) { return os << row.name; }
class DropOnNode : public MainView, public ::testing::WithParamInterface<DropRow>
{
};

// Builds what a drag of documents carries: a JSON object with the type, the uid of the library
// they come from and one {"id": uid} per document. The caller owns the returned data.
QMimeData *dragged(const QString &libraryUid, const QStringList &documents)
{
    QJsonArray items;
    for (const QString &uid : documents)
        items.append(QJsonObject{{QStringLiteral("id"), uid}});
    const QJsonObject form{{QStringLiteral("type"), QStringLiteral("tavrel")},
                           {QStringLiteral("id"), libraryUid},
                           {QStringLiteral("items"), items}};
    auto *data = new QMimeData;
    data->setData(documentPasteboardMimeType(), QJsonDocument(form).toJson());
    return data;
}
} // namespace

TEST_P(DropOnNode, ChangesTheDroppedDocumentUnlessLocked)
{
    const DropRow &row = GetParam();
    const Seeded seeded = seed(library(), 5);
    const QString document = seeded.documents.at(1);
    // The lock takes both settings together, the library's safety mode and the document's
    // confirmed flag, and both are saved before the window opens.
    if (row.locked) {
        const auto moc = library().moc();
        model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
        model::DocumentSchema::qzGetRecord(moc.get(), document)->setConfirmed(true);
        ASSERT_TRUE(moc->qzSaveAndHandleError());
    }
    // Read before the drop, because it is what a locked document must still have afterwards.
    const std::optional<QString> before =
        storedText(library(), QStringLiteral("DocumentSchema"), document, QString::fromLatin1(row.key));
    open();
    const QString uid = QString::fromLatin1(row.uid);
    ASSERT_TRUE(waitFor([&] { return hasNode(uid); }));
    KVOutlineView *outline = view->outlineView();
    const QModelIndex index = tree().itemForUID(uid);
    outline->scrollTo(index);
    const QPoint at = outline->visualRect(index).center();
    // The three events below only point at this data, so it has to live until the drop has been
    // handled.
    std::unique_ptr<QMimeData> data(dragged(library().uid(), {document}));
    // A drag reaches an item view through its viewport and in the order enter, move, drop, so the
    // test sends the same sequence with the row's centre as its place.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &move);
    // The move is accepted in the locked rows as well; there the document is spared when the drop
    // itself is handled.
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &drop);
    // The store is read without waiting, so the drop has to write it before sendEvent() returns.
    EXPECT_EQ(storedText(library(), QStringLiteral("DocumentSchema"), document, QString::fromLatin1(row.key)),
              row.locked ? before : row.after);
}

// For a document, lying in the trash shows as the key "archived" with the text "true". Document 1
// is dropped in each row; it starts without a star.
INSTANTIATE_TEST_SUITE_P(Rows, DropOnNode,
                         ::testing::Values(DropRow{"star", "filter/starred", false, "star", QStringLiteral("true")},
                                           DropRow{"trash", "trash", false, "archived", QStringLiteral("true")},
                                           DropRow{"star_locked", "filter/starred", true, "star", std::nullopt},
                                           DropRow{"trash_locked", "trash", true, "archived", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainView, ANewRecordIsSelectedAndNamedInPlace)
{
    seed(library(), 2);
    open();
    view->doAddTag();
    // The new tag is recognised by its kind and its empty title, as its uid is not known here.
    ASSERT_TRUE(waitFor([&] {
        const TreeNodePtr selected = tree().selectedNode();
        return selected && selected->kind() == TreeNodeKind::tag && selected->title().isEmpty();
    }));
    // The line edit is the outline's editor for the row; finding one among its children means that
    // editing has begun without a click.
    ASSERT_TRUE(waitFor([&] { return view->outlineView()->findChild<QLineEdit *>() != nullptr; }));
    // The wish to edit counts once: it must be cleared by now, or the next rebuild could open an
    // editor again.
    EXPECT_FALSE(tree().nextActivateEditing());
    // An empty title is stored as an empty text. It is not the same as no value, which would come
    // back as std::nullopt.
    EXPECT_EQ(storedText(library(), QStringLiteral("TagSchema"), tree().selectedNode()->uid(), QStringLiteral("title")),
              std::optional<QString>(QLatin1String("")));
}

TEST_F(MainView, TheViewResumesTheImportQueueWhenItAppears)
{
    // The queue is stopped before the window exists, so whatever set it going again happened while
    // the view was opened.
    installation->importer().importQueue().setSuspended(true);
    open();
    EXPECT_FALSE(installation->importer().importQueue().isSuspended());
}

TEST_F(MainView, AnotherInstallationsRenameAndDocumentsReachTheTreeAndItsBadges)
{
    const Seeded seeded = seed(library(), 3);
    open();
    // A node without a badge gives an empty string here, so the comparison with a number simply
    // stays false until the badge has come.
    const auto badge = [&](const QString &uid) {
        return tree().model()->data(tree().itemForUID(uid), SidebarTreeModel::BadgeRole).toString();
    };
    ASSERT_TRUE(waitFor([&] { return badge(QStringLiteral("filter/inbox")) == QLatin1String("1"); }));

    // The second installation shares the root of the first but has a name of its own, and so opens
    // the same library as another device would.
    importtest::ImportInstallation second(name + QStringLiteral("-second"), root, kind());
    ASSERT_TRUE(second.opened.library && second.opened.library->isReady());
    const auto theirs = second.library().moc();
    // The contact has to arrive there by sync before it can be renamed; until then the lookup
    // gives null.
    ASSERT_TRUE(librarytest::syncUntil(second.library(), [&] {
        return model::ContactSchema::qzGetRecord(theirs.get(), seeded.contact) != nullptr;
    }));
    model::ContactSchema::qzGetRecord(theirs.get(), seeded.contact)->setTitle(QStringLiteral("Stadtwerke Süd"));
    // Two unconfirmed documents for the seeded contact. Of the 3 seeded ones only document 0 is
    // unconfirmed and belongs to it, so the inbox badge goes from 1 to 3 and the contact's list
    // has 1 + 2 = 3 rows.
    for (const char *title : {"Late invoice", "Later invoice"}) {
        auto *doc = model::DocumentSchema::qzInsert(theirs.get(), QString(), QString::fromLatin1(title));
        doc->setContact(seeded.contact);
        doc->setConfirmed(false);
    }
    ASSERT_TRUE(theirs->qzSaveAndHandleError());
    ASSERT_TRUE(librarytest::syncUntil(second.library(), [] { return true; }));

    // This installation reads their transaction; the window stays open.
    EXPECT_TRUE(syncedUntil([&] {
        return hasNode(seeded.contact) && node(seeded.contact)->title() == QStringLiteral("Stadtwerke Süd")
               && badge(QStringLiteral("filter/inbox")) == QLatin1String("3");
    })) << node(seeded.contact)->title().toStdString() << " " << badge(QStringLiteral("filter/inbox")).toStdString();
    select(seeded.contact);
    EXPECT_TRUE(waitFor([&] { return listedRows() == 3; })) << listedRows();
}

namespace {

// A command run from `start` must leave `selected` as the shown node; the two differ only for the
// settings.
struct ViewModeRow
{
    const char *name;
    const char *start; // "contact" names the seeded contact
    int mode;
    const char *selected; // afterwards; "contact" as above
};
std::ostream &operator<<(std::ostream &os, const ViewModeRow &row) { return os << row.name; }

class ViewModeCommand : public MainView, public ::testing::WithParamInterface<ViewModeRow>
{
};

} // namespace

// The view menu's entries switch the document list's mode; the library
// settings list no documents, so they make way for all of them.
TEST_P(ViewModeCommand, StoresTheModeAndShowsTheDocuments)
{
    const ViewModeRow &row = GetParam();
    const Seeded seeded = seed(library(), 6);
    open();
    const auto uidOf = [&](const char *which) {
        return QLatin1String(which) == QLatin1String("contact") ? seeded.contact : QString::fromLatin1(which);
    };
    const QString start = uidOf(row.start);
    ASSERT_TRUE(waitFor([&] { return hasNode(start); }));
    select(start);
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == start; }));
    // The action is named by its string, and the number that goes with it is the mode to store.
    view->performMenuAction(QStringLiteral("doUpdateViewMode:"), row.mode);
    EXPECT_EQ(installation->device->defaults->integerForKey(QStringLiteral("ViewMode")), row.mode);
    // From the settings the selection has to move to "all". From a contact or the starred
    // documents it has to stay, so a command that jumped to "all" each time would fail the last
    // two rows.
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == uidOf(row.selected); }));
    EXPECT_TRUE(waitFor([&] { return listedRows() >= 0; })) << "no document list shown";
    // The menu's check mark follows the stored mode.
    for (int tag : {0, 1}) {
        const auto validation = view->validateMenuAction(QStringLiteral("doUpdateViewMode:"), tag);
        // Two checks in one: the action is known, and it has a check mark at all. Its value is
        // compared below, so with mode 1 entry 0 must be unchecked and entry 1 checked.
        ASSERT_TRUE(validation && validation->checked);
        EXPECT_EQ(*validation->checked, tag == row.mode) << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ViewModeCommand,
                         ::testing::Values(ViewModeRow{"table_from_settings", "settings", 1, "all"},
                                           ViewModeRow{"list_from_settings", "settings", 0, "all"},
                                           ViewModeRow{"table_from_contact", "contact", 1, "contact"},
                                           ViewModeRow{"list_from_starred", "filter/starred", 0, "filter/starred"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// The type and the content are chosen apart from each other, so `mime` and `pdf` have to fit
// together in a row.
struct PasteRow
{
    const char *name;
    const char *mime;
    bool pdf; // the content: a real PDF, else a line of text
    bool enabled;
};
std::ostream &operator<<(std::ostream &os, const PasteRow &row) { return os << row.name; }

class PasteCommand : public MainView, public ::testing::WithParamInterface<PasteRow>
{
};

} // namespace

// Paste makes new documents of what the clipboard holds, whichever node is
// selected; it is offered only for what the import takes.
TEST_P(PasteCommand, ImportsTheClipboardAsNewDocuments)
{
    const PasteRow &row = GetParam();
    const Seeded seeded = seed(library(), 2);
    open();
    ASSERT_TRUE(waitFor([&] { return hasNode(seeded.contact); }));
    // A contact is selected first, so that a paste which took over the selected node's values
    // would be noticed in the count at the end.
    select(seeded.contact);
    ASSERT_TRUE(waitFor([&] { return tree().selectedNode() && tree().selectedNode()->uid() == seeded.contact; }));
    QFile pdf(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(row.mime), row.pdf ? pdf.readAll() : QByteArray("just a line"));
    // The clipboard takes ownership of the data, which is why it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    const auto validation = view->validateMenuAction(QStringLiteral("paste:"), 0);
    ASSERT_TRUE(validation);
    EXPECT_EQ(validation->enabled, row.enabled);
    // A refused paste ends here: the action is not run, since being disabled is all that is
    // expected of it.
    if (!row.enabled)
        return;
    const auto moc = library().moc();
    // Counted before the paste, so the check asks for exactly one document more: 3 after the 2
    // seeded ones.
    const qint64 before = moc->qzCount(model::DocumentSchema::staticEntityName());
    view->performMenuAction(QStringLiteral("paste:"), 0);
    EXPECT_TRUE(syncedUntil([&] { return moc->qzCount(model::DocumentSchema::staticEntityName()) == before + 1; }))
        << moc->qzCount(model::DocumentSchema::staticEntityName());
    // The new document has none of the selected node's values.
    EXPECT_EQ(moc->qzCount(model::DocumentSchema::staticEntityName(),
                           model::Predicate::format(QStringLiteral("contact == %@"), {seeded.contact})),
              1);
}

INSTANTIATE_TEST_SUITE_P(Rows, PasteCommand,
                         ::testing::Values(PasteRow{"pdf_while_contact_selected", "application/pdf", true, true},
                                           PasteRow{"plain_text", "text/plain", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });
