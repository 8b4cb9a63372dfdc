// Pictures of the main view as the user sees it, light and dark, in English
// and German: the sidebar on a library of a few hundred documents with an
// import under way, its context menu and the popover of a contact drawn in
// place, and the placeholder of an empty library.
#include "sidebarui_support.h"

#include "sidebar/ui/importprogresscontrols.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecelldelegate.h"
#include "sidebar/ui/placeholderviewcontroller.h"
#include "sidebar/ui/treecontroller.h"
#include "sidebar/ui/treeitempopover.h"

#include "sidebar/sidebartreemodel.h"

#include "common/testsupport.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/tagschema.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"
#include "uikit/views.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using namespace sidebaruitest;
using namespace tavrel::sidebar;
using namespace tavrel::sidebar::ui;
namespace model = tavrel::model;
namespace uikit = tavrel::uikit;

namespace {

// One row of the suite. The name goes into the picture's file name as it stands and, with
// underscores for its hyphens, into the test's name, so it must differ from row to row.
struct Look
{
    const char *name;
    uikit::Appearance appearance;
    QLocale::Language language;
    const char *allTitle; // the first node, in the language
};
std::ostream &operator<<(std::ostream &os, const Look &look) { return os << look.name; }

class Gallery : public SidebarLibraryTest, public ::testing::WithParamInterface<Look>
{
protected:
    void SetUp() override
    {
        SidebarLibraryTest::SetUp();
        uikit::applyAppearance(GetParam().appearance);
        uikit::installStringTables(QLocale(GetParam().language));
    }
    // The view goes before the window, and both go before the base class's own TearDown. Language
    // and appearance outlast the fixture, so English and light are put back for the tests that
    // follow in the same process.
    void TearDown() override
    {
        delete view;
        window.reset();
        uikit::installStringTables(QLocale(QLocale::English));
        uikit::applyAppearance(uikit::Appearance::light);
        SidebarLibraryTest::TearDown();
    }
    void open()
    {
        MainViewWindow opened = openMainView(*installation);
        window = std::move(opened.window);
        view = opened.view;
        ASSERT_FALSE(view->treeContent().empty());
    }
    // For "placeholder" and the look "dark-de" this gives sidebar-placeholder-dark-de.png, so no
    // look overwrites another's picture.
    QString file(const char *what) const
    {
        return QStringLiteral("sidebar-%1-%2.png").arg(QString::fromLatin1(what), QString::fromLatin1(GetParam().name));
    }

    std::unique_ptr<QWidget> window;
    KVMainViewController *view = nullptr;
};

// UTF-8 text, hence fromUtf8 where it is read: fromLatin1 would break the umlaut. The six names
// take the 320 documents in turn, so the first two get 54 each and the others 53.
const char *const kContacts[] = {"Stadtwerke Nord", "Bürobedarf Meier", "Deutsche Bahn", "Telekom", "Hotel Adler",
                                 "Druckerei Kern"};

} // namespace

TEST_P(Gallery, MainWindowWithMenuPopoverAndImportProgress)
{
    QStringList contacts;
    // The new uid is appended only after addRecord has returned, so the list is still empty while
    // the first contact is filled in, and the notes go to that one alone.
    for (const char *name : kContacts)
        contacts << addRecord<model::ContactSchema>(library(), QString::fromUtf8(name), [&](model::ContactSchema &c) {
            // The popover shows this one: a comment of several lines.
            if (contacts.isEmpty())
                c.setNotes(QStringLiteral("Zahlt quartalsweise per Lastschrift.\nKundennummer 4711\nAnsprechpartnerin: Frau Adler"));
        });
    const QString category = addRecord<model::CategorySchema>(library(), QStringLiteral("Energie"));
    addRecord<model::CategorySchema>(library(), QStringLiteral("Reisen"));
    addRecord<model::TagSchema>(library(), QStringLiteral("Steuer 2026"));
    const auto moc = library().moc();
    const QDateTime start(QDate(2025, 1, 2), QTime(10, 0), Qt::UTC);
    // The remainders spread the values: 107 documents get the category, 46 stay unconfirmed and 30
    // get a star. The dates run in steps of two days from 2 January 2025 to 2 October 2026 and so
    // touch two journal years.
    for (int i = 0; i < 320; ++i) {
        auto *doc = model::DocumentSchema::qzInsert(moc.get(), QString(),
                                                    QStringLiteral("Rechnung %1").arg(1000 + i));
        doc->setDate(start.addDays(i * 2));
        doc->setContact(contacts.at(i % contacts.size()));
        if (i % 3 == 0)
            doc->setCategory(category);
        doc->setConfirmed(i % 7 != 0);
        doc->setStar(i % 11 == 0);
        // The fraction is padded to two digits: document 105 gets 20 + 105 and 05, which is
        // 125.05. Without the padding it would read 125.5.
        doc->setGross(tavrel::foundation::Decimal::fromString(QStringLiteral("%1.%2").arg(20 + i % 400).arg(i % 100, 2, 10, QLatin1Char('0'))));
    }
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    library().handleDocumentsCount();
    open();
    KVTreeController &tree = *view->treeController();
    ASSERT_TRUE(testsupport::spinUntil([&] { return tree.itemForUID(contacts.first()).isValid(); }, 20000));
    // The badges come half a second after the tree.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return tree.model()->data(tree.itemForUID(QStringLiteral("filter/inbox")), SidebarTreeModel::BadgeRole).isValid(); },
        20000));
    EXPECT_EQ(tree.content().front()->title(), QString::fromUtf8(GetParam().allTitle));
    // Folding a section moves the rows below it, so this comes before any row's rectangle is read.
    view->outlineView()->collapse(tree.itemForUID(QStringLiteral("journal")));
    view->progressControls()->handleProgress(2, 5);

    // The context menu of a category and the popover of the first contact.
    const QModelIndex row = tree.itemForUID(category);
    const QRect rect = view->outlineView()->visualRect(row);
    // The event carries one point twice, in viewport and in screen coordinates. It is handed to
    // menuForView directly, not sent to the widget, so the menu comes back to the test, which then
    // owns it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), view->outlineView()->viewport()->mapToGlobal(rect.center()));
    std::unique_ptr<QMenu> menu(view->menuForView(view->outlineView(), &event).value_or(nullptr));
    ASSERT_NE(menu, nullptr);
    // popup() returns at once; exec() would wait here for a choice, and the popover could not be
    // opened beside the menu.
    menu->popup(view->outlineView()->viewport()->mapToGlobal(rect.center()));
    // Anchored at the row's action button, as a click on it anchors it.
    const QRect first = view->outlineView()->visualRect(tree.itemForUID(contacts.first()));
    const QRect button = KVTreeCellDelegate::actionButtonRect(first);
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(
        tavrel::foundation::qz_showTreeItemPopover,
        QVariant::fromValue(tree.model()->nodeForIndex(tree.itemForUID(contacts.first()))),
        {{QStringLiteral("anchor"), QRect(view->outlineView()->viewport()->mapToGlobal(button.topLeft()), button.size())}});
    ASSERT_TRUE(testsupport::spinUntil([] { return KVMainViewController::treeItemPopover() != nullptr; }, 5000));
    KVTreeItemPopover *popover = KVMainViewController::treeItemPopover();

    QCoreApplication::processEvents();
    QImage shot = window->grab().toImage();
    {
        // The two popups are windows of their own: drawn where they stand.
        QPainter painter(&shot);
        // Both popups report screen positions, so taking off the window's origin gives the place
        // in the picture: with the window at (100, 50), a menu at (340, 250) is drawn at (240,
        // 200).
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(menu->pos() - origin, menu->grab());
        painter.drawPixmap(popover->pos() - origin, popover->grab());
    }
    // The painter's block has ended, so the drawing is finished before the image is written. Only
    // the saving is checked; the pixels are not compared with anything.
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + u'/' + file("main-popups")));
    popover->close();
    menu->close();
}

TEST_P(Gallery, PlaceholderOfAnEmptyLibrary)
{
    open();
    ASSERT_NE(qobject_cast<KVPlaceholderViewController *>(view->destinationView()->viewController()), nullptr);
    grabTo(window.get(), file("placeholder"));
}

INSTANTIATE_TEST_SUITE_P(Looks, Gallery,
                         ::testing::Values(Look{"light-en", uikit::Appearance::light, QLocale::English, "All"},
                                           Look{"dark-en", uikit::Appearance::dark, QLocale::English, "All"},
                                           Look{"light-de", uikit::Appearance::light, QLocale::German, "Alle"},
                                           Look{"dark-de", uikit::Appearance::dark, QLocale::German, "Alle"}),
                         [](const auto &info) {
                             // GoogleTest allows no hyphen in a parameter's name, so "light-en"
                             // becomes light_en here while the file names keep the hyphen.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
