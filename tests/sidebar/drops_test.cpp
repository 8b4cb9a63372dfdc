// Documents dropped on sidebar nodes, through the item model as the outline
// hands them over, on a real library.

#include "sidebarlibrary.h"

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/kvtreefactory.h"
#include "sidebar/sidebartreemodel.h"
#include "support/heldmodifierkeys.h"

#include "model/records/documenttags.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace tavrel::sidebar;
using sidebartest::DocumentSpec;
using tavrel::model::DocumentSchema;
using tavrel::model::EntityKind;

namespace {

// Builds the payload the sidebar expects from a document drag: one JSON object holding the
// library's uid and a list of items. Each item carries the same title "x", so the documents are
// told apart by id alone.
std::unique_ptr<QMimeData> dragged(const QString &libraryUid, const QStringList &documents)
{
    QJsonArray items;
    for (const QString &uid : documents)
        items.append(QJsonObject{{QStringLiteral("id"), uid}, {QStringLiteral("title"), QStringLiteral("x")}});
    const QJsonObject form{{QStringLiteral("creator"), QStringLiteral("Tavrel")},
                           {QStringLiteral("type"), QStringLiteral("tavrel")},
                           {QStringLiteral("id"), libraryUid},
                           {QStringLiteral("items"), items}};
    auto data = std::make_unique<QMimeData>();
    data->setData(documentPasteboardMimeType(), QJsonDocument(form).toJson());
    return data;
}

} // namespace

// One row of the drop table: the document as stored before the drop, the node it lands on, the
// conditions of the drop, and what must hold afterwards.
struct DropCase
{
    const char *name;
    DocumentSpec document;
    // The uid the model is searched for. It is either a fixed one such as "trash" or
    // "tags/unassigned", or that of a record the test adds itself: "c1", "k1" or "t1".
    const char *node;
    bool option;
    // Puts a foreign library id into the payload while the document id stays a real one of this
    // library, so a refusal can only come from the library id.
    bool otherLibrary;
    bool locked;
    // The expected return value of dropMimeData, which is separate from whether the document
    // changed. The locked cases expect true although the document stays as it was; the drop from
    // another library expects false.
    bool answer;
    std::function<void(const DocumentSchema &)> check;
};

// The library fixture already brings in the GoogleTest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add that base a second time.
class SidebarDrops : public librarytest::FreshLibraryTest, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(SidebarDrops, ChangeTheDroppedDocuments)
{
    const DropCase &c = GetParam();
    // Settings and records have to be in place before generateContent runs below, because the
    // model is given its content only once and the target node is looked up in it.
    sidebartest::changeSettings(library(), [&](tavrel::model::SettingsSchema &s) {
        s.setSShowContact(true);
        s.setSShowCategory(true);
        s.setSShowTag(true);
        s.setSRevisionSafetyMode(c.locked ? 1 : 0);
    });
    // The uids are fixed so that the case table can name them as nodes. No records exist for "c0",
    // "t0" or "t2", which some documents refer to; those are only values the document carries.
    sidebartest::addRecord(library(), EntityKind::contact, QStringLiteral("c1"), QStringLiteral("Acme"));
    sidebartest::addRecord(library(), EntityKind::category, QStringLiteral("k1"), QStringLiteral("Travel"));
    sidebartest::addRecord(library(), EntityKind::tag, QStringLiteral("t1"), QStringLiteral("Tax"));
    const QString doc = sidebartest::addDocument(library(), c.document);

    KVTreeFactory factory(opened.library, device->defaults.get());
    // Declared before the model that is given it, so it is destroyed after the model.
    HeldModifierKeys keys;
    SidebarTreeModel model(keys);
    model.setLibrary(opened.library);
    model.setContent(factory.generateContent());
    const QModelIndex target = model.indexForUid(QString::fromLatin1(c.node));
    ASSERT_TRUE(target.isValid()) << c.node;
    const auto data = dragged(c.otherLibrary ? QStringLiteral("another-library") : library().uid(), {doc});

    // Set only after the model was built, so the option cases depend on the model looking at the
    // keys when the drop happens and not when it is constructed.
    keys.optionHeld = c.option;
    // Row and column -1 are Qt's way of saying that the drop lands on the target item itself and
    // not between its children. This must be true in every case, even for the foreign library,
    // whose refusal shows only in the result of the drop below.
    EXPECT_TRUE(model.canDropMimeData(data.get(), Qt::LinkAction, -1, -1, target));
    EXPECT_EQ(model.dropMimeData(data.get(), Qt::LinkAction, -1, -1, target), c.answer);
    // Fetched again by uid after the drop, so the check looks at what the library's main context
    // holds for this document.
    const DocumentSchema *stored = DocumentSchema::qzGetRecord(library().moc().get(), doc);
    ASSERT_TRUE(stored);
    c.check(*stored);
}

namespace {
DocumentSpec plain() { return {.title = "d"}; }
// Contact "c0" and tag "t0" differ from the "c1" and "t1" that are dropped on, so a document left
// alone can be told from a changed one. After a locked drop on "t1", for example, the tags must
// still be exactly "t0".
DocumentSpec confirmedDoc() { return {.title = "d", .confirmed = true, .contact = "c0", .tagsJson = R"({"t0":true})"}; }
// Reduces the tag JSON to a list of uids, so {"t1":true} compares equal to a list holding just
// "t1".
QStringList tags(const DocumentSchema &d) { return tavrel::model::qzTagsUIDList(d); }
} // namespace

// Cases that take something away start from a document that has it: a star, a category, a tag or a
// place in the trash. Otherwise their checks would pass without the drop doing anything. The last
// confirmed case repeats the trash drop with the lock off, which shows that being confirmed does
// not protect a document by itself.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SidebarDrops,
    ::testing::Values(
        DropCase{"star", plain(), "filter/starred", false, false, false, true, [](const auto &d) { EXPECT_TRUE(d.star()); }},
        DropCase{"unstarWithOption", {.title = "d", .star = true}, "filter/starred", true, false, false, true,
                 [](const auto &d) { EXPECT_FALSE(d.star()); }},
        DropCase{"trash", plain(), "trash", false, false, false, true, [](const auto &d) { EXPECT_TRUE(d.qzIsArchived()); }},
        DropCase{"backFromTrashWithOption", {.title = "d", .archived = true}, "trash", true, false, false, true,
                 [](const auto &d) { EXPECT_FALSE(d.qzIsArchived()); }},
        DropCase{"category", plain(), "k1", false, false, false, true,
                 [](const auto &d) { EXPECT_EQ(d.category(), QStringLiteral("k1")); }},
        DropCase{"noCategory", {.title = "d", .category = "k1"}, "categories/unassigned", false, false, false, true,
                 [](const auto &d) { EXPECT_TRUE(d.category().isNull()); }},
        DropCase{"contact", plain(), "c1", false, false, false, true,
                 [](const auto &d) { EXPECT_EQ(d.contact(), QStringLiteral("c1")); }},
        DropCase{"noContact", {.title = "d", .contact = "c1"}, "contacts/unassigned", false, false, false, true,
                 [](const auto &d) { EXPECT_TRUE(d.contact().isNull()); }},
        DropCase{"tag", plain(), "t1", false, false, false, true,
                 [](const auto &d) { EXPECT_EQ(tags(d), QStringList{QStringLiteral("t1")}); }},
        DropCase{"untagWithOption", {.title = "d", .tagsJson = R"({"t1":true})"}, "t1", true, false, false, true,
                 [](const auto &d) { EXPECT_TRUE(tags(d).isEmpty()); }},
        DropCase{"untagged", {.title = "d", .tagsJson = R"({"t1":true,"t2":true})"}, "tags/unassigned", false, false,
                 false, true, [](const auto &d) { EXPECT_TRUE(tags(d).isEmpty()); }},
        DropCase{"fromAnotherLibrary", plain(), "filter/starred", false, true, false, false,
                 [](const auto &d) { EXPECT_FALSE(d.star()); }},
        // Locked documents stay as they are on every node, as in the list:
        // a locked document trashed could later be deleted for good.
        DropCase{"lockedNotTrashed", confirmedDoc(), "trash", false, false, true, true,
                 [](const auto &d) { EXPECT_FALSE(d.qzIsArchived()); }},
        DropCase{"lockedNotStarred", confirmedDoc(), "filter/starred", false, false, true, true,
                 [](const auto &d) { EXPECT_FALSE(d.star()); }},
        DropCase{"lockedNotTagged", confirmedDoc(), "t1", false, false, true, true,
                 [](const auto &d) { EXPECT_EQ(tags(d), QStringList{QStringLiteral("t0")}); }},
        DropCase{"lockedKeepsItsContact", confirmedDoc(), "c1", false, false, true, true,
                 [](const auto &d) { EXPECT_EQ(d.contact(), QStringLiteral("c0")); }},
        DropCase{"confirmedButUnlockedIsTrashed", confirmedDoc(), "trash", false, false, false, true,
                 [](const auto &d) { EXPECT_TRUE(d.qzIsArchived()); }}),
    [](const auto &info) { return std::string(info.param.name); });

struct OfferCase
{
    const char *name;
    const char *node;
    bool option;
    // The option key turns link into remove on a tag, but the trash still offers link with the key
    // held, although such a drop takes documents back out. Nodes that change nothing, such as
    // "all" or a section header, offer none.
    DropOperation offered;
};

class SidebarDropOffer : public librarytest::FreshLibraryTest, public ::testing::WithParamInterface<OfferCase>
{
};

// Asks only which operation is offered and never drops, so the payload can name a document "x"
// that was not added to the library.
TEST_P(SidebarDropOffer, OffersWhatTheNodeDoes)
{
    sidebartest::changeSettings(library(), [](tavrel::model::SettingsSchema &s) { s.setSShowTag(true); });
    sidebartest::addRecord(library(), EntityKind::tag, QStringLiteral("t1"), QStringLiteral("Tax"));
    KVTreeFactory factory(opened.library, device->defaults.get());
    HeldModifierKeys keys;
    SidebarTreeModel model(keys);
    model.setLibrary(opened.library);
    model.setContent(factory.generateContent());
    const auto data = dragged(library().uid(), {QStringLiteral("x")});
    keys.optionHeld = GetParam().option;
    EXPECT_EQ(model.dropOperation(*data, model.indexForUid(QString::fromLatin1(GetParam().node))), GetParam().offered);
    // Plain text has no document payload, so the answer must be none on every node, including
    // those that offer link or remove for documents.
    QMimeData other;
    other.setText(QStringLiteral("text"));
    EXPECT_EQ(model.dropOperation(other, model.indexForUid(QString::fromLatin1(GetParam().node))), DropOperation::none);
}

INSTANTIATE_TEST_SUITE_P(Nodes, SidebarDropOffer,
                         ::testing::Values(OfferCase{"tag", "t1", false, DropOperation::link},
                                           OfferCase{"tagWithOption", "t1", true, DropOperation::remove},
                                           OfferCase{"trashWithOption", "trash", true, DropOperation::link},
                                           OfferCase{"plainFilter", "all", false, DropOperation::none},
                                           OfferCase{"sectionHeader", "tags", false, DropOperation::none}),
                         [](const auto &info) { return std::string(info.param.name); });
