// The sidebar's commands on the records behind nodes, and its menus, on a
// real library.

#include "sidebarlibrary.h"

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/kvtreefactory.h"
#include "sidebar/treecommands.h"

#include "common/testsupport.h"
#include "model/baseschema.h"
#include "model/categoryschema.h"
#include "model/contactschema.h"
#include "model/managedobjectcontext.h"
#include "model/settingsschema.h"
#include "model/tagschema.h"

#include <gtest/gtest.h>

using namespace tavrel::sidebar;
using sidebartest::DocumentSpec;
using tavrel::model::BaseSchema;
using tavrel::model::EntityKind;

namespace {

// Answers the delete question as told, and keeps the questions.
struct ScriptedConfirmation final : DeleteConfirmation
{
    explicit ScriptedConfirmation(bool yes) : answer(yes) {}
    void askToDelete(const QString &message, std::function<void(bool)> reply) override
    {
        // Kept before the reply, because the deletion may run inside reply() and the question
        // should be on record by then.
        messages.append(message);
        // Answers inside the call, so a test needs no event loop to get from the question to the
        // answer.
        reply(answer);
    }
    bool answer;
    QStringList messages;
};

// Builds a node by hand, without the factory, so its title can differ from the record's. The
// contact type serves for category records too: the rename test passes k1, and the commands reach
// the record through the uid.
TreeNodePtr recordNode(const QString &uid, const QString &title)
{
    auto node = std::make_shared<KVContactTreeObject>(title);
    node->setUid(uid);
    node->setEditableTitle(true);
    return node;
}

// Finds deleted records as well, which the delete test needs in order to look at one after its
// deletion. Callers use the result unchecked, so uid must name a record that was added.
const BaseSchema *record(tavrel::library::KVTavrelLibrary &library, const QString &uid)
{
    return BaseSchema::qzGetRecordIncludingDeleted(library.moc().get(), uid);
}

} // namespace

struct DeleteCase
{
    const char *name;
    std::optional<bool> confirmation; // nothing: nobody to ask
    bool deleted;
};

class SidebarDelete : public librarytest::FreshLibraryTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// A record is deleted only when the user said so; without a window to ask
// on it stays, where it was once deleted unasked.
TEST_P(SidebarDelete, DeletesOnlyWhenConfirmed)
{
    sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c1"), QStringLiteral("Acme"));
    // Linked to the contact so that the test can see what the deletion does to documents that
    // refer to it.
    const QString doc = sidebartest::addDocument(library(), {.title = "d", .contact = "c1"});
    TreeCommands commands(opened.library);
    std::shared_ptr<ScriptedConfirmation> ask;
    // With no value in the case, setDeleteConfirmation() is not called at all, which stands for
    // having no window to ask on.
    if (GetParam().confirmation) {
        // Shared with the commands, so the test can still read the questions afterwards.
        ask = std::make_shared<ScriptedConfirmation>(*GetParam().confirmation);
        commands.setDeleteConfirmation(ask);
    }
    commands.confirmDelete(recordNode(QStringLiteral("c1"), QStringLiteral("Acme")));
    if (ask) {
        ASSERT_EQ(ask->messages.size(), 1);
        EXPECT_TRUE(ask->messages.front().contains(QStringLiteral("Acme")));
    }
    // Looks the record up afresh on each poll instead of holding on to a pointer while the
    // deletion runs.
    const auto deleted = [&] { return record(library(), QStringLiteral("c1"))->qzIsDeleted(); };
    if (GetParam().deleted) {
        // The deletion may finish after confirmDelete() has returned, so it is waited for. ASSERT
        // stops here on a timeout, as the two checks below mean nothing for a record that is still
        // there.
        ASSERT_TRUE(testsupport::spinUntil(deleted));
        // Deleting also sets the archived flag and clears the contact of the document that used
        // it.
        EXPECT_TRUE(record(library(), QStringLiteral("c1"))->qzIsArchived());
        EXPECT_TRUE(tavrel::model::DocumentSchema::qzGetRecord(library().moc().get(), doc)->contact().isNull());
    } else {
        // That nothing happens can be shown only by waiting for a while, so the passing case
        // spends the whole limit.
        EXPECT_FALSE(testsupport::spinUntil(deleted, 500));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SidebarDelete,
                         ::testing::Values(DeleteCase{"confirmed", true, true}, DeleteCase{"cancelled", false, false},
                                           DeleteCase{"nobodyToAsk", std::nullopt, false}),
                         [](const auto &info) { return std::string(info.param.name); });

class SidebarCommands : public librarytest::FreshLibraryTest
{
};

TEST_F(SidebarCommands, NoDialogForANodeWithoutRecord)
{
    TreeCommands commands(opened.library);
    // Set to answer yes, so a question asked by mistake would also be followed through. The uid
    // belongs to no record, and that has to be noticed before anyone is asked.
    auto ask = std::make_shared<ScriptedConfirmation>(true);
    commands.setDeleteConfirmation(ask);
    commands.confirmDelete(recordNode(QStringLiteral("missing"), QStringLiteral("x")));
    EXPECT_TRUE(ask->messages.isEmpty());
}

TEST_F(SidebarCommands, RenameAndArchiveWriteTheRecord)
{
    sidebartest::addRecord(library(), EntityKind::category, QStringLiteral("k1"), QStringLiteral("Travel"));
    TreeCommands commands(opened.library);
    // The node already carries the new title while the record still says Travel, as after an edit
    // in the outline; the command copies the title from node to record.
    const TreeNodePtr node = recordNode(QStringLiteral("k1"), QStringLiteral("Trips"));
    commands.performSetTreeNodeTitle(node);
    EXPECT_EQ(record(library(), QStringLiteral("k1"))->title(), QStringLiteral("Trips"));
    commands.performToggleArchive(node);
    EXPECT_TRUE(record(library(), QStringLiteral("k1"))->qzIsArchived());
    // The same call with the same node turns the flag back, so the command goes by the present
    // state and not by a fixed target.
    commands.performToggleArchive(node);
    EXPECT_FALSE(record(library(), QStringLiteral("k1"))->qzIsArchived());
}

// Opening a menu validates its items; that must neither save what the
// user has not saved yet nor write anything of its own.
TEST_F(SidebarCommands, ValidationReadsOnly)
{
    sidebartest::changeSettings(library(), [](tavrel::model::SettingsSchema &s) {
        s.setSJournalViewPerYear(4);
        s.setSShowContact(true);
    });
    const QString doc = sidebartest::addDocument(library(), {.title = "before"});
    // Changed in the main context and not saved: the context now says "typing" while the store
    // file still says "before". Any save during validation would bring the new title into the
    // file.
    tavrel::model::DocumentSchema::qzGetRecord(library().moc().get(), doc)->setTitle(QStringLiteral("typing"));

    TreeCommands commands(opened.library);
    // The number is compared with the stored journal setting, which is 4 here: the second value is
    // true for 4 and false for 1, while the first stays true for both. An entry with no such state
    // leaves the second value unset.
    EXPECT_EQ(commands.validate(QStringLiteral("doJournalView:"), 4), (TreeMenuValidation{true, true}));
    EXPECT_EQ(commands.validate(QStringLiteral("doJournalView:"), 1), (TreeMenuValidation{true, false}));
    EXPECT_EQ(commands.validate(QStringLiteral("doAddSender:"), 0), (TreeMenuValidation{true, std::nullopt}));
    EXPECT_EQ(commands.validate(QStringLiteral("doResetRecentList24h:"), 0), (TreeMenuValidation{true, true}));
    // An action the commands do not handle gives no result at all, which differs from a result
    // that says no.
    EXPECT_EQ(commands.validate(QStringLiteral("paste:"), 0), std::nullopt);
    EXPECT_EQ(sidebartest::sqlCount(*device, QStringLiteral("title = 'typing'")), 0) << "validation saved the main context";
    // Shows that the document's row is there with its old title, so the zero above does not come
    // from a missing row.
    EXPECT_EQ(sidebartest::sqlCount(*device, QStringLiteral("title = 'before'")), 1);
}

struct MenuCase
{
    const char *name;
    const char *node;
    // Compared in order and with repeats, so the five doJournalView: entries, which share one
    // action, must all be listed.
    QStringList actions; // separators as "-"
};

class SidebarMenu : public librarytest::FreshLibraryTest, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P(SidebarMenu, OffersTheEntriesOfTheNode)
{
    sidebartest::changeSettings(library(), [](tavrel::model::SettingsSchema &s) {
        s.setSShowContact(true);
        s.setSShowCategory(true);
        s.setSShowTag(true);
    });
    // Archived, yet it still gets a node and the full set of record commands.
    sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c1"), QStringLiteral("Acme"), true);
    // One dated document is enough for the year's month nodes: journal/2025/3 is looked up below
    // although nothing is dated in March.
    sidebartest::addDocument(library(), {.title = "d", .date = {2025, 1, 1}});
    KVTreeFactory factory(opened.library, device->defaults.get());
    const TreeNodeList roots = factory.generateContent();
    TreeNodePtr node;
    // Each root is tried first itself and then through its descendants; once a node is found the
    // remaining roots are passed over.
    for (const TreeNodePtr &root : roots)
        if (!node)
            node = root->uid() == QLatin1String(GetParam().node) ? root : root->childNodeByUID(QString::fromLatin1(GetParam().node));
    ASSERT_TRUE(node) << GetParam().node;
    QStringList actions;
    for (const TreeMenuEntry &entry : TreeCommands(opened.library).contextMenu(node))
        actions.append(entry.separator ? QStringLiteral("-") : entry.action);
    EXPECT_EQ(actions, GetParam().actions);
}

// A record's node puts its own commands before those of its section; the unassigned node has the
// section's commands alone, and "all" has no menu entries.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SidebarMenu,
    ::testing::Values(
        MenuCase{"all", "all", {}},
        MenuCase{"trash", "trash", {"doEmptyTrash:"}},
        MenuCase{"recent", "filter/recent", {"doResetRecentList:", "doResetRecentList24h:"}},
        MenuCase{"archivedContact", "c1",
                 {"doToggleArchive:", "doRenameFromMenu:", "doDeleteFromContextMenu:", "-", "doAddSender:", "-",
                  "doArchiveContacts:"}},
        MenuCase{"unassignedContacts", "contacts/unassigned", {"doAddSender:", "-", "doArchiveContacts:"}},
        MenuCase{"tags", "tags", {"doAddTag:", "-", "doArchiveTags:"}},
        MenuCase{"journalMonth", "journal/2025/3",
                 {"doShowByDocumentDate:", "doShowByPaymentDate:", "-", "doJournalView:", "doJournalView:",
                  "doJournalView:", "doJournalView:", "doJournalView:"}}),
    [](const auto &info) { return std::string(info.param.name); });

struct ArchiveCase
{
    const char *name;
    EntityKind kind;
    // These refer to the record under test by the uid r1, which the test gives it whatever its
    // kind.
    std::vector<DocumentSpec> documents;
    bool archived;
};

class SidebarArchiveEmpty : public librarytest::FreshLibraryTest, public ::testing::WithParamInterface<ArchiveCase>
{
};

TEST_P(SidebarArchiveEmpty, ArchivesRecordsNoLiveDocumentUses)
{
    const ArchiveCase &c = GetParam();
    sidebartest::addRecord(library(), c.kind, QStringLiteral("r1"), QStringLiteral("Record"));
    for (const DocumentSpec &spec : c.documents)
        sidebartest::addDocument(library(), spec);
    TreeCommands commands(opened.library);
    switch (c.kind) {
    case EntityKind::contact:
        commands.performArchiveContacts();
        break;
    case EntityKind::category:
        commands.performArchiveCategories();
        break;
    // Stands for tags, the one other kind in the table; a case of a further kind would land here
    // too.
    default:
        commands.performArchiveTags();
        break;
    }
    const auto archived = [&] { return record(library(), QStringLiteral("r1"))->qzIsArchived(); };
    // Archiving is waited for when it is expected; otherwise the record is watched for the whole
    // limit to see that it stays as it was.
    if (c.archived)
        EXPECT_TRUE(testsupport::spinUntil(archived));
    else
        EXPECT_FALSE(testsupport::spinUntil(archived, 500));
}

// A document in the trash does not count as a use: in contactOnlyInTrash the sole document naming
// r1 is itself archived, so r1 is archived as well. The same link from a live document keeps the
// record.
INSTANTIATE_TEST_SUITE_P(
    Records, SidebarArchiveEmpty,
    ::testing::Values(
        ArchiveCase{"contactOnlyInTrash", EntityKind::contact, {{.title = "d", .archived = true, .contact = "r1"}}, true},
        ArchiveCase{"contactInUse", EntityKind::contact, {{.title = "d", .contact = "r1"}}, false},
        ArchiveCase{"categoryUnused", EntityKind::category, {{.title = "d"}}, true},
        ArchiveCase{"categoryInUse", EntityKind::category, {{.title = "d", .category = "r1"}}, false},
        ArchiveCase{"tagOnlyInTrash", EntityKind::tag, {{.title = "d", .archived = true, .tagsJson = R"({"r1":true})"}},
                    true},
        ArchiveCase{"tagInUse", EntityKind::tag, {{.title = "d", .tagsJson = R"({"r1":true})"}}, false}),
    [](const auto &info) { return std::string(info.param.name); });
