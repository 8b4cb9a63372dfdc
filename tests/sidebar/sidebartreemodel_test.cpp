// The item model over the sidebar tree, as an outline view uses it, on a
// real library with the tree host behind it.

#include "sidebarlibrary.h"

#include "sidebar/kvtreefactory.h"
#include "sidebar/sidebartreemodel.h"
#include "support/heldmodifierkeys.h"
#include "sidebar/treehost.h"

#include "common/testsupport.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavrel::sidebar;
using tavrel::model::EntityKind;

namespace {

// Runs the model against a real host: the host builds the tree from the library and signals a
// change, and the model then takes the new content. Tests start once the first badge counts are
// in, with the record sections shown, the contact c1 and one document of 1 February 2025, which
// brings the journal/2025 node.
class SidebarModel : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        // Has to come first, since the lines below write to the library it opens.
        FreshLibraryTest::SetUp();
        sidebartest::changeSettings(library(), [](tavrel::model::SettingsSchema &s) {
            s.setSShowContact(true);
            s.setSShowCategory(true);
            s.setSShowTag(true);
        });
        sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c1"), QStringLiteral("Acme"));
        sidebartest::addDocument(library(), {.title = "d", .date = {2025, 2, 1}});
        TreeHost::Options options;
        options.defaults = device->defaults.get();
        host = std::make_unique<TreeHost>(opened.library, options);
        model.setLibrary(opened.library);
        // Connected before setupViewVisible(), so that the first tree cannot be signalled with
        // nobody listening. The model is the context object, so the connection ends with it.
        QObject::connect(host.get(), &TreeHost::treeContentChanged, &model, [this] { model.setContent(host->treeContent()); });
        // wait() counts a signal that arrives while it waits, so the badges are expected from the
        // event loop after setupViewVisible() has returned. A timeout fails SetUp, and the test
        // body is then skipped.
        QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
        host->setupViewVisible();
        ASSERT_TRUE(badges.wait(5000));
    }
    void TearDown() override
    {
        // The host was given the library and a bare pointer to the device's defaults, so it goes
        // before the base class's own teardown.
        host.reset();
        FreshLibraryTest::TearDown();
    }

    SidebarTreeModel model{noModifierKeys()};
    std::unique_ptr<TreeHost> host;
};

} // namespace

TEST_F(SidebarModel, PassesTheItemModelChecksAndFindsNodesByUid)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QModelIndex contacts = model.indexForUid(QStringLiteral("contacts"));
    ASSERT_TRUE(contacts.isValid());
    const QModelIndex acme = model.indexForUid(QStringLiteral("c1"));
    ASSERT_TRUE(acme.isValid());
    EXPECT_EQ(acme.parent(), contacts);
    EXPECT_EQ(model.data(acme).toString(), QStringLiteral("Acme"));
    // Acme and the contacts/unassigned node that closes the section.
    EXPECT_EQ(model.rowCount(contacts), 2);
    EXPECT_FALSE(model.indexForUid(QStringLiteral("no such node")).isValid());
    EXPECT_EQ(model.data(contacts, SidebarTreeModel::CellNameRole).toString(), QStringLiteral("HeaderCell"));
    EXPECT_EQ(model.data(acme, SidebarTreeModel::CellNameRole).toString(), QStringLiteral("DataCell"));
    EXPECT_EQ(model.data(acme, SidebarTreeModel::CellHeightRole).toDouble(), 20.0);
}

struct FlagCase
{
    // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores; a
    // uid with a slash would not do.
    const char *name;
    const char *uid;
    bool selectable;
    bool editable;
    bool dropTarget;
};

class SidebarModelFlags : public SidebarModel, public ::testing::WithParamInterface<FlagCase>
{
};

TEST_P(SidebarModelFlags, FollowTheNode)
{
    const QModelIndex index = model.indexForUid(QString::fromLatin1(GetParam().uid));
    ASSERT_TRUE(index.isValid()) << GetParam().uid;
    // The three flags are tested one by one, so whatever other flags the model sets have no effect
    // here.
    const Qt::ItemFlags flags = model.flags(index);
    EXPECT_EQ(flags.testFlag(Qt::ItemIsSelectable), GetParam().selectable);
    EXPECT_EQ(flags.testFlag(Qt::ItemIsEditable), GetParam().editable);
    EXPECT_EQ(flags.testFlag(Qt::ItemIsDropEnabled), GetParam().dropTarget);
}

// Taking a drop and being editable are separate: the trash and the unassigned node take drops but
// keep their titles, c1 allows both, and the section header allows none of the three.
INSTANTIATE_TEST_SUITE_P(Nodes, SidebarModelFlags,
                         ::testing::Values(FlagCase{"all", "all", true, false, false},
                                           FlagCase{"trash", "trash", true, false, true},
                                           FlagCase{"sectionHeader", "contacts", false, false, false},
                                           FlagCase{"contact", "c1", true, true, true},
                                           FlagCase{"unassigned", "contacts/unassigned", true, false, true},
                                           FlagCase{"journalYear", "journal/2025", true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A title typed into the outline is written into the record by the host.
TEST_F(SidebarModel, EditedTitleReachesTheRecord)
{
    const QModelIndex acme = model.indexForUid(QStringLiteral("c1"));
    ASSERT_TRUE(model.setData(acme, QStringLiteral("Acme Ltd")));
    // Read straight after setData() without spinning the event loop, so the new title must be in
    // the main context's record by the time setData() returns.
    EXPECT_EQ(tavrel::model::BaseSchema::qzGetRecord(library().moc().get(), QStringLiteral("c1"))->title(),
              QStringLiteral("Acme Ltd"));
    // A node without an editable title refuses the edit and goes on showing its own title.
    EXPECT_FALSE(model.setData(model.indexForUid(QStringLiteral("all")), QStringLiteral("Everything")));
    EXPECT_EQ(model.data(model.indexForUid(QStringLiteral("all"))).toString(), QStringLiteral("All"));
}

// A record renamed in the store shows on its row without being written
// back as an edit of this installation.
TEST_F(SidebarModel, StoreTitleIsShownSilently)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto *record = tavrel::model::BaseSchema::qzGetRecord(library().moc().get(), QStringLiteral("c1"));
    record->setTitle(QStringLiteral("Renamed"));
    library().moc()->qzSaveAndHandleError();
    bool announced = false;
    // Added after the save and removed right after the refresh, so that it hears the refresh
    // alone. The lambda refers to a local variable, so the observer must not outlive the test.
    const auto token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_setTreeNodeTitle, tavrel::foundation::QzNotificationQueue::posting,
        [&](const auto &) { announced = true; });
    model.refreshTitleFromStore(QStringLiteral("c1"));
    tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(model.data(model.indexForUid(QStringLiteral("c1"))).toString(), QStringLiteral("Renamed"));
    EXPECT_FALSE(announced);
    EXPECT_FALSE(changed.isEmpty());
}
