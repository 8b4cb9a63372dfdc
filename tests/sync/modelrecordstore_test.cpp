/*
 * Checks that what one installation saves to its record store travels through a shared library as
 * transaction lines, and that other installations end up with the same records. An edit goes into
 * a managed object context, is saved or left for the next sync, and comes out either in another
 * installation's context or as lines read straight from the client's files. The convergence tests
 * compare whole snapshots, while the write-back tests note the client's line index first and
 * compare the lines added after it. The last two tests work on the engine's side of the store,
 * inserting records and field histories without going through a user's edit.
 */
#include "sync/modelrecordstore.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include "common/testsupport.h"
#include "synctestutil.h"

#include "model/store/attribute.h"
#include "model/records/baseschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/sourceschema.h"
#include "model/records/tagschema.h"
#include "model/json/tagsjson.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>

using namespace tavrel::sync;

namespace {

using synctest::ModelInstallation;

// The lines of a client's files from index `from` on: uid → fields.
std::map<QString, QStringList> linesSince(const ModelInstallation &installation, std::int64_t from)
{
    // Two lines for one uid are appended to the same entry, duplicates included. A field sent
    // twice therefore shows up twice in the rendered text and fails the comparison, rather than
    // passing unseen.
    std::map<QString, QStringList> out;
    for (const QJsonObject &line : synctest::linesSince(*installation.files, installation.clientId(), from)) {
        QStringList keys = line.keys();
        // Bookkeeping keys such as _id would differ or add noise, so they are dropped; _deleted
        // stays because it is the whole content of a removal's line. Keys _id, title and _deleted
        // leave title and _deleted.
        keys.removeIf([](const QString &key) { return key.startsWith(QLatin1Char('_')) && key != "_deleted"; });
        // Merged fields travel as patches: show what was sent.
        if (keys.removeAll("tags"))
            keys += "tags=" + QString::fromUtf8(QJsonDocument(line.value("tags").toObject()).toJson(QJsonDocument::Compact));
        out[line.value("_id").toString()] += keys;
    }
    return out;
}

// "uid: key key; uid: key" with keys sorted, for readable failures.
std::string render(const std::map<QString, QStringList> &lines)
{
    // An empty map renders as an empty string, which is how a case that expects no lines at all is
    // compared.
    QStringList parts;
    // The pair is taken by copy, so sorting the keys leaves the caller's map as it was. Both sides
    // of a comparison pass through here, so expected keys may be listed in any order: created,
    // hide, title, _deleted becomes "_deleted created hide title".
    for (auto [uid, keys] : lines) {
        keys.sort();
        parts += uid + ": " + keys.join(' ');
    }
    return parts.join("; ").toStdString();
}

std::string dump(const QJsonObject &object)
{
    return QJsonDocument(object).toJson().toStdString();
}

// Three installations over one library root, each with a device folder of its own. The constructor
// only sets them up; a test must open the ones it uses, through openAll or by itself, before it
// touches their contexts.
class ModelStoreTest : public ::testing::Test
{
protected:
    ModelStoreTest()
        : base(testsupport::freshDir("modelstore")), root(synctest::makeLibrary(base + "/lib")),
          a(root, base + "/devA", "devA"), b(root, base + "/devB", "devB"), c(root, base + "/devC", "devC")
    {
    }
    void openAll()
    {
        for (ModelInstallation *each : {&a, &b, &c}) {
            each->open();
            each->sync();
        }
    }
    // One round runs a, then b, then c, on the calling thread. A change already in the library
    // when the round starts can reach all three in it, but what c writes during its own turn is
    // seen by a and b a round later at the earliest.
    void syncRounds(int rounds)
    {
        for (int i = 0; i < rounds; ++i)
            for (ModelInstallation *each : {&a, &b, &c})
                each->sync();
    }
    // The base and root paths must stay declared ahead of the installations: members are
    // initialised in declaration order, and the installations are built from both.
    QString base;
    QString root;
    ModelInstallation a;
    ModelInstallation b;
    ModelInstallation c;
};

QString tagsOf(tavrel::model::ManagedObjectContext *moc, const QString &uid)
{
    return tavrel::model::DocumentSchema::qzGetRecord(moc, uid)->tagsJson();
}

// Sets one tag's flag in the record's existing tag text, so tags already there are kept. The
// change stays in the given context until that context is saved, and the record must already exist
// there, since the pointer is used at once.
void addTag(tavrel::model::ManagedObjectContext *moc, const QString &uid, const QString &tag)
{
    auto *doc = tavrel::model::DocumentSchema::qzGetRecordIncludingDeleted(moc, uid);
    doc->setTagsJson(tavrel::model::qzTagsJSONTextSetting(doc->tagsJson(), {tag}, true));
}

} // namespace

// Competing edits are saved on all three installations before the next round of syncs, so none of
// them is made with knowledge of the others. Afterwards the single-valued title may keep either
// edit, while the tags must keep all of them.
TEST_F(ModelStoreTest, ThreeInstallationsConvergeOnInsertsEditsDeletesAndTags)
{
    openAll();
    tavrel::model::ContactSchema::qzInsert(a.moc(), "c1", QStringLiteral("Acme"));
    tavrel::model::TagSchema::qzInsert(a.moc(), "T1", QStringLiteral("urgent"));
    auto *doc = tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("Invoice"));
    doc->setGross(tavrel::foundation::Decimal::fromString(u"12.50"));
    doc->setValue(u"date", QDate(2026, 3, 1));
    doc->setContact("c1");
    doc->setCredit(true);
    doc->setTagsJson(tavrel::model::qzTagsJSONText({"T1"}));
    ASSERT_TRUE(a.save());
    syncRounds(1);
    auto *atB = tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d1");
    ASSERT_TRUE(atB);
    // The decimal was entered as 12.50; its text form drops the trailing zero.
    EXPECT_EQ(atB->gross()->toString(), "12.5");
    // The attribute comes back as a date-time, so the day is taken in local time. East of UTC, a
    // local midnight on 1 March read in UTC would fall on 28 February.
    EXPECT_EQ(atB->value(u"date").toDateTime().toLocalTime().date(), QDate(2026, 3, 1));
    EXPECT_TRUE(atB->credit());

    // The same field from two installations, tags added on three, a soft
    // deletion on the third.
    tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d1")->setTitle("from b");
    addTag(b.moc(), "d1", "T2");
    ASSERT_TRUE(b.save());
    tavrel::model::DocumentSchema::qzGetRecord(c.moc(), "d1")->setTitle("from c");
    addTag(c.moc(), "d1", "T3");
    tavrel::model::ContactSchema::qzGetRecord(c.moc(), "c1")->setQzIsDeleted(true);
    ASSERT_TRUE(c.save());
    // This installation adds a tag but leaves the title alone, so exactly two titles compete while
    // three tag edits must merge.
    addTag(a.moc(), "d1", "T4");
    ASSERT_TRUE(a.save());
    syncRounds(2);

    // Comparing b and c with a's snapshot is enough to show that all three agree.
    const QJsonObject expected = a.snapshot();
    EXPECT_EQ(b.snapshot(), expected) << dump(b.snapshot()) << dump(expected);
    EXPECT_EQ(c.snapshot(), expected) << dump(c.snapshot()) << dump(expected);
    // Which edit wins is left open; the title must be one of the two typed ones, not the original
    // "Invoice" or a mix.
    const QString title = expected.value("d1").toObject().value("title").toString();
    EXPECT_TRUE(title == "from b" || title == "from c") << title.toStdString();
    QStringList tags = tavrel::model::qzTagUIDsFromJSONText(tagsOf(a.moc(), "d1"));
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"T1", "T2", "T3", "T4"}));
    // The contact is deleted softly, so its record still exists and is fetched with the lookup
    // that includes deleted ones before its flag is tested.
    EXPECT_TRUE(tavrel::model::ContactSchema::qzGetRecordIncludingDeleted(a.moc(), "c1")->qzIsDeleted());
    EXPECT_TRUE(tavrel::model::ContactSchema::qzGetRecordIncludingDeleted(b.moc(), "c1")->qzIsDeleted());
}

// Every attribute the record store keeps reaches the other installations
// under the same name, whatever its kind: none is left behind because the
// engine did not know it.
TEST_F(ModelStoreTest, EveryAttributeOfEveryKindTravels)
{
    openAll();
    // These names are neither filled in, apart from the uid set by hand, nor compared. An
    // attribute added to the model is tested without further work unless it is listed here.
    const QSet<QString> stayHome{"uid", "syncTime_", "syncHistory_", "dateUpdated", "busy", "statusCode"};
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1772366400); // 2026-03-01 12:00 UTC
    // Picks a value that fits the attribute's kind, and for some JSON attributes the shape their
    // content needs. Plain text carries the attribute's own name, so title gets "v-title" and a
    // text that arrives under another name is noticed.
    const auto sample = [&](const tavrel::model::AttributeDescription &attribute) -> QVariant {
        const bool json = attribute.name.endsWith(QLatin1String("Json"));
        switch (attribute.kind) {
        case tavrel::model::AttributeKind::text:
            // Tax details are number maps, tags flags.
            if (attribute.name == QLatin1String("taxDetailsJson"))
                return QStringLiteral("{\"19\":3.8,\"7\":0.7}");
            return json ? QVariant(QStringLiteral("{\"k\":true}")) : QVariant("v-" + attribute.name);
        case tavrel::model::AttributeKind::flag:
        case tavrel::model::AttributeKind::boolean:
            return true;
        case tavrel::model::AttributeKind::number:
        case tavrel::model::AttributeKind::int16:
        case tavrel::model::AttributeKind::int64:
            return 7;
        case tavrel::model::AttributeKind::float32:
            return 2.5;
        case tavrel::model::AttributeKind::decimal:
            return QVariant::fromValue(*tavrel::foundation::Decimal::fromString(u"3.25"));
        case tavrel::model::AttributeKind::date:
            return instant;
        case tavrel::model::AttributeKind::data:
            if (attribute.name == QLatin1String("sTaxRatesJson"))
                return QByteArray("{\"19\":{\"rate\":19},\"7\":{\"rate\":7}}");
            // The length is given explicitly: two control bytes and eight letters make 10. The
            // control bytes make this data that is not plain readable text.
            return json ? QByteArray("{\"k\":true}") : QByteArray("\x01\x02template", 10);
        }
        // Reached only by a kind the switch does not list. Leaving out a default case lets
        // compilers that check enum switches point to a newly added kind.
        return {};
    };
    // Turns a value into text that ignores differences of form which do not matter here, so that
    // the sent and the arrived value can be compared and printed alike.
    const auto shown = [](const tavrel::model::AttributeDescription &attribute, const QVariant &value) -> QString {
        // An invalid variant and a null one count as the same absence, but either still differs
        // from a value that was set.
        if (!value.isValid() || value.isNull())
            return QStringLiteral("(none)");
        // The creation time is compared to the second, the other dates by their local day alone,
        // so a changed time of day within the same day is accepted for those.
        if (attribute.kind == tavrel::model::AttributeKind::date)
            return attribute.name == QLatin1String("dateCreated")
                ? QString::number(value.toDateTime().toSecsSinceEpoch())
                : value.toDateTime().toLocalTime().date().toString(Qt::ISODate);
        // Parsing and printing again removes differences in spacing and key order. Some JSON
        // attributes are held as bytes and some as text, so both are brought to UTF-8 first.
        if (attribute.name.endsWith(QLatin1String("Json")))
            return QString::fromUtf8(QJsonDocument::fromJson(value.typeId() == QMetaType::QByteArray
                                                                 ? value.toByteArray()
                                                                 : value.toString().toUtf8())
                                         .toJson(QJsonDocument::Compact));
        if (attribute.kind == tavrel::model::AttributeKind::decimal)
            return value.value<tavrel::foundation::Decimal>().toString();
        return value.toString();
    };

    for (const tavrel::model::EntityDescription *entity : tavrel::model::EntityDescription::all()) {
        if (entity->kind() == tavrel::model::EntityKind::base)
            continue;
        // The uid is derived from the entity's name, for example "every-DocumentSchema", so the
        // second loop can rebuild it and find the record without a list.
        const QString uid = "every-" + entity->name();
        tavrel::model::BaseSchema *record = a.moc()->insertNewObject(entity->name());
        ASSERT_TRUE(record) << entity->name().toStdString();
        record->qzSetValue(uid, QStringLiteral("uid"));
        // deleted_ and archived keep whatever value a new record has, so that the record is not
        // sent as a deleted or archived one. Not being in stayHome, they are still compared after
        // the sync.
        for (const tavrel::model::AttributeDescription &attribute : entity->attributes())
            if (!stayHome.contains(attribute.name) && attribute.name != QLatin1String("deleted_")
                && attribute.name != QLatin1String("archived"))
                record->qzSetValue(sample(attribute), attribute.name);
    }
    ASSERT_TRUE(a.save());
    syncRounds(1);

    for (const tavrel::model::EntityDescription *entity : tavrel::model::EntityDescription::all()) {
        if (entity->kind() == tavrel::model::EntityKind::base)
            continue;
        const QString uid = "every-" + entity->name();
        tavrel::model::BaseSchema *sent = tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(a.moc(), uid);
        tavrel::model::BaseSchema *arrived = tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(b.moc(), uid);
        ASSERT_TRUE(sent && arrived) << uid.toStdString();
        for (const tavrel::model::AttributeDescription &attribute : entity->attributes()) {
            if (stayHome.contains(attribute.name))
                continue;
            // The arrived value is held against what the sender's store gives back, not against
            // the sample, so a conversion made on storing does not count as a difference.
            EXPECT_EQ(shown(attribute, arrived->value(attribute.name)), shown(attribute, sent->value(attribute.name)))
                << entity->name().toStdString() << "." << attribute.name.toStdString();
        }
    }
}

// Each case leaves a different user edit pending at b while a's changes wait in the library. The
// lines b then writes must hold that edit and nothing of what it received from a.
TEST_F(ModelStoreTest, AppliedRemoteChangesAreNotWrittenBackButPendingUserEditsAre)
{
    struct Case
    {
        const char *name;
        // Run on b after a's changes arrived in the library, before b syncs.
        std::function<void(ModelInstallation &)> before;
        std::map<QString, QStringList> expectedLines;
    };
    const std::vector<Case> cases{
        {"nothing pending", [](ModelInstallation &) {}, {}},
        {"a new record pending",
         [](ModelInstallation &b) { tavrel::model::DocumentSchema::qzInsert(b.moc(), "d2", QStringLiteral("new at b")); },
         {{"d2", {"created", "hide", "title", "_deleted"}}}},
        {"another field of the applied record pending",
         [](ModelInstallation &b) { tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d0")->setNotes("b's note"); },
         {{"d0", {"notes"}}}},
        // A removal names the record by its committed values alone.
        {"a removal pending",
         [](ModelInstallation &b) { b.moc()->deleteObject(tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "dx")); },
         {{"dx", {"_deleted"}}}},
        // Background work saves into the main context; only the tag it added
        // travels, as a patch against the stored tags.
        {"a tag added in a private context",
         [](ModelInstallation &b) {
             // The tag is added through the child's own copy of the context, then passed up to the
             // main one. Record dx already has T1, so a line that also named T1 would mean the
             // whole tag set was sent instead of the change.
             auto child = b.moc()->qzNewPrivateContext();
             child->performAndWait([&] { addTag(child.get(), "dx", "T9"); });
             child->qzSaveToParent();
         },
         {{"dx", {"tags={\"T9\":true}"}}}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QString dir = testsupport::freshDir("writeback");
        const QString library = synctest::makeLibrary(dir + "/lib");
        // These hide the fixture's installations of the same names. A new pair over a new library
        // for each case keeps one case's pending edits and line counts out of the next.
        ModelInstallation a(library, dir + "/devA", "devA");
        ModelInstallation b(library, dir + "/devB", "devB");
        a.open();
        b.open();
        a.sync();
        b.sync();
        tavrel::model::DocumentSchema::qzInsert(b.moc(), "d0", QStringLiteral("from b"));
        tavrel::model::DocumentSchema::qzInsert(b.moc(), "dx", QStringLiteral("only at b"))
            ->setTagsJson(tavrel::model::qzTagsJSONText({"T1"}));
        ASSERT_TRUE(b.save());
        a.sync();
        // An edit to d0, which b already holds, and a new record d1 give b both an update and an
        // insertion to apply.
        tavrel::model::DocumentSchema::qzGetRecord(a.moc(), "d0")->setTitle("edited at a");
        tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("from a"));
        ASSERT_TRUE(a.save());

        // Taken after b's own setup was saved and before the pending edit, so the lines counted
        // from here belong to the sync under test.
        const std::int64_t before = b.localIndex();
        // No save of b follows: the edit is still pending when b syncs and receives a's changes.
        each.before(b);
        b.sync();
        EXPECT_EQ(render(linesSince(b, before)), render(each.expectedLines));
        // The received title must hold even when b has an edit of its own to d0 pending, as in the
        // case that sets the notes.
        EXPECT_EQ(tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d0")->title(), "edited at a");
        a.sync();
        // A record removed at b is soft-deleted elsewhere: the engine never
        // removes records on another installation's word.
        QJsonObject atA = a.snapshot();
        const QJsonObject atB = b.snapshot();
        // keys() returns a separate list, so removing entries from atA inside the loop does not
        // disturb it. Records missing at b must be marked deleted at a and are then taken out;
        // what remains has to match exactly.
        for (const QString &uid : atA.keys())
            if (!atB.contains(uid)) {
                EXPECT_TRUE(atA.value(uid).toObject().value("deleted_").toBool()) << uid.toStdString();
                atA.remove(uid);
            }
        EXPECT_EQ(atA, atB) << dump(atA) << dump(atB);
    }
}

// A batch import's save turn takes several private contexts' saves into the
// main context and writes them at once: each record's line is a patch
// against its own stored values, whichever other records the save holds.
TEST_F(ModelStoreTest, RecordsChangedInOneSaveEachTravelAgainstTheirOwnStoredValues)
{
    a.open();
    a.sync();
    // Every record has a stored tag and an added tag of its own, so a patch computed against the
    // wrong record would show. If d2 were compared with d1's T1, its line would carry T2 besides
    // N2.
    const struct
    {
        const char *uid;
        const char *stored;
        const char *added;
    } records[] = {{"d1", "T1", "N1"}, {"d2", "T2", "N2"}, {"d3", "T3", "N3"}};
    for (const auto &r : records)
        tavrel::model::DocumentSchema::qzInsert(a.moc(), r.uid, QStringLiteral("stored"))
            ->setTagsJson(tavrel::model::qzTagsJSONText({r.stored}));
    ASSERT_TRUE(a.save());
    a.sync();
    const std::int64_t before = a.localIndex();
    std::map<QString, QStringList> expected;
    for (const auto &r : records) {
        // Each child saves into the main context with no save of that context in between, so all
        // three changes are still together there when a syncs.
        auto child = a.moc()->qzNewPrivateContext();
        child->performAndWait([&] { addTag(child.get(), r.uid, r.added); });
        ASSERT_TRUE(child->qzSaveToParent());
        expected[r.uid] = {QStringLiteral("tags={\"%1\":true}").arg(r.added)};
    }
    a.sync();
    EXPECT_EQ(render(linesSince(a, before)), render(expected));
    // The patch names the added tag alone, so this checks that the stored tag is still in the
    // record as well, for d1 both T1 and N1.
    for (const auto &r : records)
        EXPECT_EQ(tagsOf(a.moc(), r.uid), tavrel::model::qzTagsJSONTextSetting(
                                              tavrel::model::qzTagsJSONText({r.stored}), {r.added}, true));
}

// Within one unsaved record, the engine's values and the user's are told apart field by field: the
// title typed over an applied value is sent, the applied note is not.
TEST_F(ModelStoreTest, UserEditAfterAnAppliedValueIsLocal)
{
    a.open();
    a.sync();
    tavrel::model::DocumentSchema::qzInsert(a.moc(), "d0", QStringLiteral("first"));
    ASSERT_TRUE(a.save());
    const std::int64_t before = a.localIndex();
    // The engine applies a value, then the user overwrites it before the save.
    a.session->store->find("d0")->setValue("title", QStringLiteral("applied"), true);
    a.session->store->find("d0")->setValue("notes", QStringLiteral("applied note"), true);
    tavrel::model::DocumentSchema::qzGetRecord(a.moc(), "d0")->setTitle("typed");
    // The save is marked as the engine's, yet the typed title must still travel. The origin given
    // to a save therefore does not decide alone what is sent.
    ASSERT_TRUE(a.session->store->save(ChangeOrigin::remote));
    // The lines are read from the files next, so the writes the save started must be finished
    // first.
    a.session->manager->waitForWrites();
    EXPECT_EQ(render(linesSince(a, before)), "d0: title");
}

// Builds a store from the library in two ways, for a device that has never used it and for one
// whose database file is destroyed, and expects the records of an installation that was there all
// along.
TEST_F(ModelStoreTest, RebuildFromTransactionsGivesTheSameRecords)
{
    openAll();
    tavrel::model::ContactSchema::qzInsert(a.moc(), "c1", QStringLiteral("Acme"))->setIban("DE02120300000000202051");
    auto *doc = tavrel::model::DocumentSchema::qzInsert(a.moc(), "d1", QStringLiteral("Invoice"));
    doc->setGross(tavrel::foundation::Decimal::fromString(u"1"));
    doc->setValue(u"dueDate", QDate(2026, 12, 31));
    doc->setTagsJson(tavrel::model::qzTagsJSONText({"T1"}));
    // Inserted and softly deleted before its first save, so the rebuild also has to bring back a
    // record that was never sent as a live one.
    tavrel::model::DocumentSchema::qzInsert(a.moc(), "d2", QStringLiteral("Receipt"))->setQzIsDeleted(true);
    // Columns the model names apart from their fields.
    auto *source = tavrel::model::SourceSchema::qzInsert(a.moc(), "s1", QStringLiteral("Scans"));
    source->setFolderPath("/srv/scans");
    source->setDid("devA");
    source->setMode(2);
    ASSERT_TRUE(a.save());
    syncRounds(1);
    tavrel::model::DocumentSchema::qzGetRecord(b.moc(), "d1")->setNotes("paid");
    addTag(b.moc(), "d1", "T2");
    ASSERT_TRUE(b.save());
    syncRounds(2);
    const QJsonObject expected = a.snapshot();
    // Asserted before the rebuilds, because the comparisons below mean something only if the
    // existing installations already agree.
    ASSERT_EQ(b.snapshot(), expected);

    // A new installation builds its store from the library alone.
    ModelInstallation fresh(root, base + "/devD", "devD");
    fresh.open();
    EXPECT_TRUE(fresh.session->manager->freshBuild());
    fresh.sync();
    EXPECT_EQ(fresh.snapshot(), expected) << dump(fresh.snapshot()) << dump(expected);
    auto *sourceThere = tavrel::model::SourceSchema::qzGetRecord(fresh.moc(), "s1");
    ASSERT_TRUE(sourceThere);
    EXPECT_EQ(sourceThere->folderPath(), "/srv/scans");
    EXPECT_EQ(sourceThere->did(), "devA");

    // A store the model cannot open is moved aside with its folder and
    // rebuilt; once the rebuilt store is open the old one is gone, since it
    // holds the records in clear.
    const QString databasePath = c.session->manager->localDatabasePath();
    c.close();
    // SQLite keeps recent writes in these side files. Left in place, they would belong to a
    // database that no longer exists under that name.
    QFile::remove(databasePath + "-wal");
    QFile::remove(databasePath + "-shm");
    {
        QFile damaged(databasePath);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes lack the header a SQLite file begins with, so this cannot be opened as a
        // database.
        damaged.write(QByteArray(4096, 'x'));
    }
    c.open();
    EXPECT_TRUE(c.session->rebuiltDamagedStore);
    c.sync();
    EXPECT_EQ(c.snapshot(), expected) << dump(c.snapshot()) << dump(expected);
    // The replaced folder would be a sibling named after the device folder with ".replaced-" and a
    // suffix, so the search runs in the parent directory.
    const QString deviceFolder = QFileInfo(databasePath).absolutePath();
    EXPECT_EQ(QFileInfo(deviceFolder).dir().entryList({QFileInfo(deviceFolder).fileName() + ".replaced-*"}, QDir::Dirs),
              QStringList());
}

// The engine never gets a second record for a uid the store already holds,
// whether that record is stored or only inserted by the engine since the
// last save.
TEST_F(ModelStoreTest, InsertRefusesAUidAlreadyTaken)
{
    a.open();
    a.sync();
    tavrel::model::DocumentSchema::qzInsert(a.moc(), "saved", QStringLiteral("stored"));
    ASSERT_TRUE(a.save());
    SyncContext &store = *a.session->store;
    // Deliberately left unsaved, so the check for a taken uid has to see pending insertions as
    // well as stored records.
    ASSERT_TRUE(store.insert("TagSchema", "unsaved"));

    struct Case
    {
        const char *uid;
        bool taken;
    };
    for (const Case &each : {Case{"saved", true}, Case{"unsaved", true}, Case{"fresh", false}}) {
        SCOPED_TRACE(each.uid);
        // Contact is a different entity from those holding the taken uids, a document and a tag,
        // so a uid must be unique across entities and not just within one.
        EXPECT_EQ(store.insert("ContactSchema", each.uid) == nullptr, each.taken);
    }
    ASSERT_TRUE(store.save(ChangeOrigin::remote));
    // The refused insertions must leave the first holder in place: each taken uid keeps its
    // original entity, and the free one becomes a contact.
    EXPECT_EQ(tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(a.moc(), "saved")->entityName(), "DocumentSchema");
    EXPECT_EQ(tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(a.moc(), "unsaved")->entityName(), "TagSchema");
    EXPECT_EQ(tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(a.moc(), "fresh")->entityName(), "ContactSchema");
}

// The store keeps a record's field history as text written from its stamps;
// reopened, the record gives back the same stamps and the same JSON object.
TEST_F(ModelStoreTest, FieldHistoryReadsBackFromTheStoreAsWritten)
{
    // One character outside the Basic Multilingual Plane, which QString holds as two surrogate
    // units, so the key must survive the text form without being split.
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Stamp
    {
        QString key;
        // The largest version used below is 2^53 + 1, the first whole number a double cannot hold.
        // Passed through a double it would come back as 9007199254740992.
        std::int64_t version;
        // The word self stands for this installation's client id, which is known only once it has
        // been opened; other names are used as they are.
        QString writer;
    };
    const struct
    {
        const char *uid;
        std::vector<Stamp> stamps;
    } cases[] = {
        {"none", {}},
        {"own", {{"title", 3, "self"}, {"gross", 9007199254740993LL, "self"}}},
        {"writers", {{"title", 1, "peer"}, {"Zeta", 2, "self"}, {"tagsJson.A", 4, "other \"quoted\""}}},
        {"beyond surrogates", {{astral, 5, "peer"}, {QString::fromUtf8("caf\xC3\xA9"), 6, "self"}}},
    };
    a.open();
    a.sync();
    const QString self = a.clientId();
    // Builds a history from a case's stamps, swapping in the real client id. It serves both to
    // write the record and to make the expected value, so the expectation does not come from the
    // store.
    const auto historyOf = [&](const std::vector<Stamp> &stamps) {
        FieldHistory history;
        for (const Stamp &stamp : stamps)
            history.set(stamp.key, stamp.version, stamp.writer == "self" ? self : stamp.writer, self);
        return history;
    };
    for (const auto &c : cases) {
        SyncRecord *record = a.session->store->insert("DocumentSchema", c.uid);
        ASSERT_TRUE(record) << c.uid;
        record->setFieldHistory(historyOf(c.stamps));
    }
    ASSERT_TRUE(a.session->store->save(ChangeOrigin::remote));
    // Closing and opening again makes the histories come from the database rather than from
    // records still in memory.
    a.close();
    a.open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uid);
        SyncRecord *record = a.session->store->find(c.uid);
        ASSERT_TRUE(record);
        const FieldHistory expected = historyOf(c.stamps);
        const FieldHistory stored = record->fieldHistory();
        EXPECT_EQ(stored.toJson(), expected.toJson());
        EXPECT_EQ(record->syncHistory(), expected.toJson());
        // Looks at the stamps one by one, besides the JSON, to check the exact 64-bit version and
        // the writer. The case without stamps skips this loop and rests on the JSON comparisons.
        for (const Stamp &stamp : c.stamps) {
            const FieldHistory::Stamp *found = stored.find(stamp.key);
            ASSERT_TRUE(found) << stamp.key.toStdString();
            EXPECT_EQ(found->version, stamp.version);
            // A stamp by the installation itself reads back with an empty writer, not with its
            // client id.
            EXPECT_EQ(found->writer, stamp.writer == "self" ? QString() : stamp.writer);
        }
    }
}
