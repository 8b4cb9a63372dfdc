// The tree host on a real library: the first tree, refresh and badges on
// the change sets the sync engine and the import announce, the launcher count,
// and what another installation's changes do to the shown tree.

#include "sidebarlibrary.h"

#include "sidebar/kvtreefactory.h"
#include "sidebar/sidebartreemodel.h"
#include "support/heldmodifierkeys.h"
#include "sidebar/treehost.h"
#include "support/recordinglauncherbadge.h"

#include "common/testsupport.h"
#include "foundation/debouncertimer.h"
#include "foundation/librarychanges.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/userdefaults.h"
#include "model/records/baseschema.h"
#include "model/records/contactschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "sync/qzsyncmanager.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tavrel::sidebar;
using sidebartest::DocumentSpec;
using tavrel::model::EntityKind;

namespace {

TreeNodePtr find(const TreeNodeList &roots, const QString &uid) { return nodeByUid(roots, uid); }

std::optional<QString> badgeOf(const TreeHost &host, const QString &uid)
{
    const TreeNodePtr node = find(host.treeContent(), uid);
    return node ? node->badge() : std::optional<QString>(QStringLiteral("<no node>"));
}

// A saved change of one key of one record, announced as the sync engine
// announces every saved set.
void postSaved(const char *entity, const char *key, const QString &uid = QStringLiteral("r1"))
{
    tavrel::foundation::LibraryChanges changes;
    changes.records.push_back({uid, QLatin1String(entity), tavrel::foundation::LibraryChanges::Kind::updated,
                               {QLatin1String(key)}});
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didUpdateRecords,
                                                                   QVariant::fromValue(changes));
}
// What asks the host for an immediate rebuild, a recount and a lazy rebuild.
void postLayoutChange() { postSaved("SettingsSchema", "sShowTag"); }
void postCountedChange() { postSaved("DocumentSchema", "star"); }
void postNodeChange() { postSaved("TagSchema", "archived"); }


void showRecordSections(tavrel::library::KVTavrelLibrary &library)
{
    sidebartest::changeSettings(library, [](tavrel::model::SettingsSchema &s) {
        s.setSShowContact(true);
        s.setSShowCategory(true);
        s.setSShowTag(true);
    });
}

class SidebarHost : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        FreshLibraryTest::SetUp();
        showRecordSections(library());
    }
    std::unique_ptr<TreeHost> makeHost(tavrel::foundation::QzDebouncerTimer *clock = nullptr)
    {
        TreeHost::Options options;
        options.defaults = device->defaults.get();
        options.launcherBadge = launcher;
        options.debounceTimer = clock;
        return std::make_unique<TreeHost>(opened.library, options);
    }
    std::shared_ptr<sidebartest::RecordingLauncherBadge> launcher =
        std::make_shared<sidebartest::RecordingLauncherBadge>();
};

} // namespace

TEST_F(SidebarHost, SetUpShowsTheFirstTreeAndThenItsBadges)
{
    sidebartest::addDocument(library(), {.title = "new"});
    auto host = makeHost();
    QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
    host->setupViewVisible();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !host->treeContent().empty(); }));
    EXPECT_EQ(host->treeContent().front()->uid(), QStringLiteral("all"));
    ASSERT_TRUE(badges.wait(5000));
    EXPECT_EQ(badgeOf(*host, QStringLiteral("filter/inbox")), QStringLiteral("1"));
    EXPECT_EQ(launcher->shown(), 1);
}

struct LauncherCase
{
    const char *name;
    std::vector<DocumentSpec> documents;
    std::optional<qint64> count;
};

class SidebarLauncher : public SidebarHost, public ::testing::WithParamInterface<LauncherCase>
{
};

// The launcher shows what the inbox counts: a document whose confirmed flag
// was never set is unconfirmed in both.
TEST_P(SidebarLauncher, CountsWhatTheInboxCounts)
{
    for (const DocumentSpec &spec : GetParam().documents)
        sidebartest::addDocument(library(), spec);
    auto host = makeHost();
    QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
    host->setupViewVisible();
    ASSERT_TRUE(badges.wait(5000));
    EXPECT_EQ(launcher->shown(), GetParam().count);
    const std::optional<QString> inbox = badgeOf(*host, QStringLiteral("filter/inbox"));
    EXPECT_EQ(inbox, GetParam().count ? std::optional<QString>(QString::number(*GetParam().count)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, SidebarLauncher,
    ::testing::Values(LauncherCase{"none", {}, std::nullopt},
                      LauncherCase{"allConfirmed", {{.title = "a", .confirmed = true}}, std::nullopt},
                      LauncherCase{"unconfirmed", {{.title = "a"}, {.title = "b", .confirmed = true}}, 1},
                      LauncherCase{"flagNeverSet", {{.title = "a", .confirmed = std::nullopt}, {.title = "b"}}, 2},
                      LauncherCase{"trashedNotCounted", {{.title = "a", .archived = true}, {.title = "b"}}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Switching "ShowUnconfirmed" off takes the numbers off the record nodes at
// the next rebuild, instead of leaving the last counts standing.
TEST_F(SidebarHost, UnconfirmedCountsSwitchedOffLeaveNoOldNumbers)
{
    sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c1"), QStringLiteral("Acme"));
    sidebartest::addDocument(library(), {.title = "a", .contact = "c1"});
    device->defaults->setValue(QStringLiteral("ShowUnconfirmed"), true);
    auto host = makeHost();
    host->setupViewVisible();
    ASSERT_TRUE(testsupport::spinUntil([&] { return badgeOf(*host, QStringLiteral("c1")) == QStringLiteral("1"); }));

    device->defaults->setValue(QStringLiteral("ShowUnconfirmed"), false);
    QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
    postLayoutChange();
    ASSERT_TRUE(badges.wait(5000));
    EXPECT_EQ(badgeOf(*host, QStringLiteral("c1")), std::nullopt);
    EXPECT_EQ(badgeOf(*host, QStringLiteral("filter/inbox")), QStringLiteral("1"));
}

TEST_F(SidebarHost, UnchangedTreeIsNotAssignedAgain)
{
    auto host = makeHost();
    QSignalSpy assigned(host.get(), &TreeHost::treeContentChanged);
    QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
    host->setupViewVisible();
    ASSERT_TRUE(badges.wait(5000));
    ASSERT_EQ(assigned.size(), 1);
    const TreeNodePtr shown = host->treeContent().front();
    postLayoutChange();
    ASSERT_TRUE(badges.wait(5000));
    EXPECT_EQ(assigned.size(), 1);
    EXPECT_EQ(host->treeContent().front(), shown);
}

TEST_F(SidebarHost, AfterCleanUpNotificationsChangeNothing)
{
    auto host = makeHost();
    QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
    host->setupViewVisible();
    ASSERT_TRUE(badges.wait(5000));
    host->cleanupViewVisible();
    EXPECT_TRUE(host->treeContent().empty());
    const int counts = int(launcher->counts().size());
    sidebartest::addDocument(library(), {.title = "later"});
    postLayoutChange();
    postCountedChange();
    EXPECT_FALSE(badges.wait(1500));
    EXPECT_TRUE(host->treeContent().empty());
    EXPECT_EQ(launcher->counts().size(), counts);
}

// The log's node shows whether the library logged a warning: a line in the
// library's log counts the badges again, while the host is set up only.
TEST_F(SidebarHost, ALoggedWarningCountsTheBadgesAgain)
{
    auto host = makeHost();
    QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
    host->setupViewVisible();
    ASSERT_TRUE(badges.wait(5000));
    badges.clear();
    library().userLog().warn(QStringLiteral("the disk is nearly full"));
    ASSERT_TRUE(badges.wait(5000));
    host->cleanupViewVisible();
    badges.clear();
    library().userLog().warn(QStringLiteral("another warning"));
    EXPECT_FALSE(badges.wait(1500));
}

TEST_F(SidebarHost, LazyRequestsCoalesceIntoOneRebuild)
{
    // Archiving asks the sync for a lazy rebuild only (a new record also asks
    // for an immediate one), and the host's clock moves only when the test
    // says so: a save between two requests that outlasts the window on a
    // loaded machine would rightly split them.
    using namespace std::chrono_literals;
    sidebartest::addRecord(library(), EntityKind::tag, QStringLiteral("t1"), QStringLiteral("one"));
    sidebartest::addRecord(library(), EntityKind::tag, QStringLiteral("t2"), QStringLiteral("two"));
    library().sync()->waitForWrites();
    QCoreApplication::sendPostedEvents();
    tavrel::foundation::QzManualDebouncerTimer clock;
    auto host = makeHost(&clock);
    QSignalSpy badges(host.get(), &TreeHost::badgesApplied);
    host->setupViewVisible();
    // The first tree is built at once; its recount waits for the clock.
    ASSERT_TRUE(testsupport::spinUntil([&] { return clock.pending() > 0; }));
    clock.advance(1s);
    ASSERT_TRUE(badges.wait(5000));
    ASSERT_TRUE(find(host->treeContent(), QStringLiteral("t1")) && find(host->treeContent(), QStringLiteral("t2")));
    QSignalSpy assigned(host.get(), &TreeHost::treeContentChanged);
    const auto archive = [&](const QString &uid) {
        tavrel::model::ManagedObjectContext *moc = library().moc().get();
        tavrel::model::TagSchema *tag = tavrel::model::TagSchema::qzGetRecord(moc, uid);
        ASSERT_TRUE(tag);
        tag->setArchived(true);
        moc->qzSaveAndHandleError();
    };
    archive(QStringLiteral("t1"));
    postNodeChange();
    archive(QStringLiteral("t2"));
    postNodeChange();
    postNodeChange();
    // The sync's own requests after each save fall into the same window.
    library().sync()->waitForWrites();
    QCoreApplication::sendPostedEvents();
    // A rebuild started before the window's end would have been told by now.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(assigned.size(), 0) << "nothing is rebuilt before the window ends";
    clock.advance(300ms);
    ASSERT_TRUE(assigned.wait(5000));
    const TreeNodePtr one = find(host->treeContent(), QStringLiteral("t1"));
    const TreeNodePtr two = find(host->treeContent(), QStringLiteral("t2"));
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->dimmed() && two->dimmed()) << "the one rebuild shows both changes";
    clock.advance(1s);
    EXPECT_FALSE(assigned.wait(1000));
    EXPECT_EQ(assigned.size(), 1);
}

// ---------------------------------------------------------------- another installation

struct RemoteCase
{
    const char *name;
    std::optional<QString> password;
};

class SidebarRemote : public ::testing::TestWithParam<RemoteCase>
{
};

// Another installation renames a contact and adds documents: this one's
// tree and badges follow after its sync, and the rename is shown without
// being written back, so it sends no transaction of its own.
TEST_P(SidebarRemote, OtherInstallationsChangesReachTheTree)
{
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const QString name = QString::fromStdString(test).replace(u'/', u'-');
    librarytest::Device deviceA(name + QStringLiteral("A"));
    librarytest::Device deviceB(name + QStringLiteral("B"));
    librarytest::LibrarySpec spec;
    spec.password = GetParam().password;
    const QString root = librarytest::makeLibraryFolder(name + QStringLiteral("-lib"), spec);
    const QStringList passwords = GetParam().password ? QStringList{*GetParam().password} : QStringList{};

    librarytest::OpenedLibrary a = librarytest::openLibrary(deviceA, root, passwords);
    ASSERT_TRUE(a.library && a.library->isReady());
    showRecordSections(*a.library);
    sidebartest::addRecord(*a.library, EntityKind::contact, QStringLiteral("c1"), QStringLiteral("Acme"));
    a.library->sync()->waitForWrites();

    librarytest::OpenedLibrary b = librarytest::openLibrary(deviceB, root, passwords);
    ASSERT_TRUE(b.library && b.library->isReady());
    ASSERT_TRUE(tavrel::model::ContactSchema::qzGetRecord(b.library->moc().get(), QStringLiteral("c1")));

    TreeHost::Options options;
    options.defaults = deviceA.defaults.get();
    auto launcher = std::make_shared<sidebartest::RecordingLauncherBadge>();
    options.launcherBadge = launcher;
    TreeHost host(a.library, options);
    SidebarTreeModel model{noModifierKeys()};
    model.setLibrary(a.library);
    QObject::connect(&host, &TreeHost::treeContentChanged, &model, [&] { model.setContent(host.treeContent()); });
    QObject::connect(&host, &TreeHost::badgesApplied, &model, [&] { model.badgesChanged(); });
    QSignalSpy badges(&host, &TreeHost::badgesApplied);
    host.setupViewVisible();
    ASSERT_TRUE(badges.wait(5000));
    ASSERT_TRUE(model.indexForUid(QStringLiteral("c1")).isValid());

    // B renames the contact and adds two unconfirmed documents of it.
    auto *contact = tavrel::model::ContactSchema::qzGetRecord(b.library->moc().get(), QStringLiteral("c1"));
    contact->setTitle(QStringLiteral("Acme Corp"));
    b.library->moc()->qzSaveAndHandleError();
    sidebartest::addDocument(*b.library, {.title = "one", .contact = "c1"});
    sidebartest::addDocument(*b.library, {.title = "two", .contact = "c1"});
    b.library->sync()->waitForWrites();

    const int filesBefore = librarytest::transactionFileCount(root);
    const auto renamed = [&] {
        return model.data(model.indexForUid(QStringLiteral("c1"))).toString() == QLatin1String("Acme Corp");
    };
    ASSERT_TRUE(librarytest::syncUntil(*a.library, [&] {
        const auto *seen = tavrel::model::ContactSchema::qzGetRecord(a.library->moc().get(), QStringLiteral("c1"));
        return seen && seen->title() == QLatin1String("Acme Corp")
            && sidebartest::sqlCount(deviceA, QStringLiteral("contact = 'c1'")) == 2;
    }));
    EXPECT_TRUE(testsupport::spinUntil(renamed));
    EXPECT_TRUE(testsupport::spinUntil([&] { return launcher->shown() == 2; }));
    EXPECT_TRUE(testsupport::spinUntil([&] { return badgeOf(host, QStringLiteral("filter/inbox")) == QStringLiteral("2"); }));
    EXPECT_EQ(model.data(model.indexForUid(QStringLiteral("filter/inbox")), SidebarTreeModel::BadgeRole).toString(),
              QStringLiteral("2"));

    a.library->sync()->waitForWrites();
    EXPECT_EQ(librarytest::transactionFileCount(root), filesBefore) << "the rename came back as a new transaction";
    host.cleanupViewVisible();
    b.library->close();
    a.library->close();
}

INSTANTIATE_TEST_SUITE_P(Libraries, SidebarRemote,
                         ::testing::Values(RemoteCase{"plain", std::nullopt},
                                           RemoteCase{"sealed", QStringLiteral("a long password 1")}),
                         [](const auto &info) { return std::string(info.param.name); });
