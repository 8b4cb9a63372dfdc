#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "documents/kvdocumentarraycontroller.h"
#include "documents/kvdocumentlistcommands.h"
#include "support/heldmodifierkeys.h"
#include "documents/searchpredicatebuilder.h"
#include "sync/qzsyncmanager.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentlock.h"
#include "model/records/tagschema.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "storage/qzlibraryassets.h"
#include "support/importfixture.h"
#include "support/pdffixtures.h"

using namespace tavrel::documents;
using tavrel::model::DocumentSchema;

namespace {

// The window's side of the questions: answers as told, keeps what it was asked.
class ScriptedQuestions : public DocumentListQuestions
{
public:
    // Yes by default, so a test that wants a refusal has to say so before it runs the command.
    bool answer = true;
    // The counters tell a command that was refused before asking from one the user declined, since
    // both leave the documents as they were.
    int mergeQuestions = 0;
    int deleteQuestions = 0;
    MergeQuestion lastMerge;
    int lastDeleteCount = 0;
    std::vector<MergeReport> reports;

    // The reply runs inside this call, so whatever the command does with the answer happens before
    // confirmMerge returns. Counter and question are stored first, so they are complete by then.
    void confirmMerge(const MergeQuestion &question, std::function<void(bool)> reply) override
    {
        ++mergeQuestions;
        lastMerge = question;
        reply(answer);
    }
    void confirmDeletePermanently(int count, std::function<void(bool)> reply) override
    {
        ++deleteQuestions;
        lastDeleteCount = count;
        reply(answer);
    }
    // Reports are collected rather than overwritten, so a test can check that one merge sent
    // exactly one.
    void mergeEnded(const MergeReport &report) override { reports.push_back(report); }
};

class ListCommands : public importtest::ImportLibraryTest
{
protected:
    // The base class has to go first: it provides the installation that library() and the lines
    // below reach into. The commands and the controller must share one context, because the
    // commands work on the records the controller has selected.
    void SetUp() override
    {
        importtest::ImportLibraryTest::SetUp();
        moc = library().moc();
        controller.setManagedObjectContext(moc);
        // The keyboard is replaced by one with no key held, so the outcome does not depend on what
        // is pressed while the tests run. Commands that look at Option or Shift take their plain
        // path.
        commands = std::make_unique<KVDocumentListCommands>(first->opened.library, noModifierKeys(), &controller);
        // The sort commands write their choice to these defaults, and the sort test reads it back
        // from there.
        commands->setDefaults(first->device->defaults.get());
    }

    tavrel::library::KVTavrelLibrary &library() { return first->library(); }

    // A document whose file holds these bytes (nothing stored for empty bytes).
    DocumentSchema *document(const QString &title, const QByteArray &file, const QStringList &tags = {})
    {
        DocumentSchema *doc = DocumentSchema::qzInsert(moc.get(), QString(), title);
        // With empty bytes the record gets no asset at all, which is how the merge test builds a
        // target without a file.
        if (!file.isEmpty()) {
            // Stored files are written off the main thread, as the import writes them.
            const auto url = testsupport::offMainThread([&] {
                return library().libraryAssets()->qzAssetStoreInLibrary(file, title + QStringLiteral(".pdf"),
                                                                        QStringLiteral("application/pdf"), {});
            });
            // An ASSERT cannot be used in a function that returns a value, so a failed store is
            // recorded with the log lines and the document comes back without a file.
            EXPECT_TRUE(url) << logs.log->lines().join(u'\n').toStdString();
            if (url)
                doc->setAsset(*url);
        }
        for (const QString &tag : tags)
            tavrel::model::qzSetTag(*doc, tag, true);
        // The record is only inserted so far; list() saves it.
        return doc;
    }

    // Makes one page per text. Each text has to be a single word, because pagesOf() tells pages
    // apart by the spaces between words: {"B1", "B2"} gives two pages and reads back as two
    // entries.
    static QByteArray pdfOf(const QList<QByteArray> &pageTexts)
    {
        std::vector<pdftest::PageSpec> pages;
        for (const QByteArray &text : pageTexts)
            pages.push_back(pdftest::textPage(text));
        return pdftest::makePdf(pages);
    }

    // The texts of the pages of a document's file, in order; empty when it does not open.
    QStringList pagesOf(DocumentSchema *doc)
    {
        // The asset is read before the work moves to the other thread, so the record itself is
        // touched only on the calling one.
        const QString asset = doc->asset();
        const auto bytes =
            testsupport::offMainThread([&] { return library().libraryAssets()->qzAssetDataForUrl(asset); });
        // Missing bytes and bytes that are no PDF both end in a null document, so an empty result
        // does not say which of the two it was.
        const auto pdf = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
        if (!pdf)
            return {};
        // The text of the whole file is split into words, so four pages reading "T1 B1 B2 C1"
        // become four entries in page order. A page without text would leave no trace in the list.
        return pdf->string().simplified().split(u' ', Qt::SkipEmptyParts);
    }

    // Saves, fetches, sorts by title and selects last, when the documents are in the list. The
    // titles therefore fix the list order, whatever order the selection is given in. A failed save
    // ends only this helper, not the test that called it.
    void list(const QList<DocumentSchema *> &selected)
    {
        ASSERT_TRUE(moc->qzSaveAndHandleError());
        // The predicate has no condition, so documents already in the trash are listed too; the
        // test of deleting for good needs them there.
        controller.fetch(tavrel::model::Predicate());
        controller.setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("title"), true}});
        controller.setSelectedObjects(selected);
    }

    // Starts a merge and waits up to 20 seconds for its end. The wait counts only signals that
    // arrive after it began, so this relies on the merge ending from the event loop and not within
    // doMergeDocuments. Tests that expect a refusal call the command directly, as here they would
    // sit out the whole time.
    bool merge(DocumentSchema *target)
    {
        QSignalSpy ended(commands.get(), &KVDocumentListCommands::mergeEnded);
        commands->doMergeDocuments(target);
        return ended.wait(20000);
    }

    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    KVDocumentArrayController controller;
    // Declared after the controller, so it is destroyed before the controller it points to.
    std::unique_ptr<KVDocumentListCommands> commands;
    ScriptedQuestions questions;
    // Gathers what is logged during the test; document() prints it when a file could not be
    // stored.
    librarytest::LogScope logs;
};

INSTANTIATE_TEST_SUITE_P(Kinds, ListCommands,
                         ::testing::Values(importtest::LibraryKind::plain, importtest::LibraryKind::sealed));

TEST_P(ListCommands, MergeAppendsTheSourcesInListOrderAndJoinsTheirTags)
{
    commands->setQuestions(&questions);
    DocumentSchema *target = document(QStringLiteral("A target"), pdfOf({"T1"}), {QStringLiteral("tag-a")});
    DocumentSchema *second = document(QStringLiteral("B second"), pdfOf({"B1", "B2"}), {QStringLiteral("tag-a"), QStringLiteral("tag-b")});
    DocumentSchema *third = document(QStringLiteral("C third"), pdfOf({"C1"}));
    // Taken before the merge, to show afterwards that the source still points to the same file.
    const QString originalAsset = second->asset();
    // The selection is deliberately out of order. By title the list runs A, B, C, so the pages
    // must come out as T1, B1, B2, C1 and not with C1 first.
    list({third, target, second});
    ASSERT_TRUE(merge(target));
    EXPECT_EQ(questions.lastMerge.targetTitle, QStringLiteral("A target")) << "the alert names the target";
    // Three documents are selected and the target is not counted as its own source.
    EXPECT_EQ(questions.lastMerge.sourceCount, 2);
    ASSERT_EQ(questions.reports.size(), 1u);
    EXPECT_EQ(questions.reports[0].outcome, MergeReport::Outcome::merged);
    EXPECT_EQ(pagesOf(target), (QStringList{"T1", "B1", "B2", "C1"}));
    // document() names a file after its title, here "A target.pdf", so this name shows that the
    // target now has a newly stored file.
    EXPECT_TRUE(target->asset().contains(QStringLiteral("unnamed.pdf"))) << target->asset().toStdString();
    // Both documents carry tag-a, and it must appear once in the joined list.
    EXPECT_EQ(tavrel::model::qzTagsUIDList(*target), (QStringList{"tag-a", "tag-b"}));
    EXPECT_TRUE(second->archived().value_or(false));
    EXPECT_TRUE(third->archived().value_or(false));
    EXPECT_FALSE(target->archived().value_or(false));
    EXPECT_EQ(second->asset(), originalAsset) << "a source keeps its own file";
    EXPECT_EQ(pagesOf(second), (QStringList{"B1", "B2"}));
}

// What a merge may not do: replace a target's file it could not read, archive
// a source it did not merge, or archive the sources of a file it could not store.
TEST_P(ListCommands, MergeChangesOnlyWhatItMerged)
{
    // Each row breaks one thing and says who may change. In the third row, for example, the second
    // document cannot be read: the target gets T1 and C1, the third is archived, and the second
    // stays where it was.
    const struct
    {
        const char *name;
        bool targetReadable;
        bool targetHasFile;
        bool secondReadable;
        bool storeFails;
        MergeReport::Outcome outcome;
        QStringList targetPages;  // empty: unchanged
        bool secondArchived;
        bool thirdArchived;
    } rows[] = {
        {"unreadable target", false, true, true, false, MergeReport::Outcome::targetUnreadable, {}, false, false},
        {"target without a file takes the pages alone", true, false, true, false, MergeReport::Outcome::merged,
         {"B1", "C1"}, true, true},
        {"unreadable source stays apart", true, true, false, false, MergeReport::Outcome::merged, {"T1", "C1"}, false,
         true},
        {"merged file not stored", true, true, true, true, MergeReport::Outcome::notStored, {}, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The object is reset in place, so its address stays the same and the counts and reports
        // of the row before are gone.
        questions = ScriptedQuestions();
        commands->setQuestions(&questions);
        // It has the header of a PDF and nothing behind it, so it can be stored like any file but
        // not opened as a document.
        const QByteArray unreadable("%PDF-1.4 this is no PDF");
        DocumentSchema *target =
            document(QStringLiteral("A %1").arg(QLatin1String(row.name)),
                     row.targetHasFile ? (row.targetReadable ? pdfOf({"T1"}) : unreadable) : QByteArray());
        DocumentSchema *second = document(QStringLiteral("B %1").arg(QLatin1String(row.name)),
                                          row.secondReadable ? pdfOf({"B1"}) : unreadable, {QStringLiteral("tag-b")});
        DocumentSchema *third = document(QStringLiteral("C %1").arg(QLatin1String(row.name)), pdfOf({"C1"}));
        list({target, second, third});
        // An unchanged target is recognised by this value, which also works for a file that cannot
        // be opened and so has no pages to compare.
        const QString targetAsset = target->asset();
        const QString assets = root + QStringLiteral("/assets");
        // This has to wait until the documents are built, since storing their own files needs the
        // folder.
        if (row.storeFails) {
            // The folder of stored files cannot be made: the next file cannot be stored.
            ASSERT_TRUE(QDir().rename(assets, assets + QStringLiteral("-away")));
            // An ordinary file takes the folder's name, so no folder of that name can be created.
            // It is closed at the end of the block but stays on disk until it is removed below.
            QFile blocker(assets);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(merge(target));
        if (row.storeFails) {
            // The blocking file has to go first, or the folder could not take its name back.
            QFile::remove(assets);
            ASSERT_TRUE(QDir().rename(assets + QStringLiteral("-away"), assets));
        }
        ASSERT_EQ(questions.reports.size(), 1u);
        const MergeReport &report = questions.reports[0];
        EXPECT_EQ(report.outcome, row.outcome);
        if (row.targetPages.isEmpty()) {
            EXPECT_EQ(target->asset(), targetAsset);
            // The second document carries tag-b, so a target that gained a tag would show a merge
            // that failed halfway.
            EXPECT_TRUE(tavrel::model::qzTagsUIDList(*target).isEmpty());
        } else {
            EXPECT_EQ(pagesOf(target), row.targetPages);
        }
        EXPECT_EQ(second->archived().value_or(false), row.secondArchived);
        EXPECT_EQ(third->archived().value_or(false), row.thirdArchived);
        // Ties the report to the records: a second document that was not archived must be listed
        // as left out, and an archived one must not be.
        EXPECT_EQ(report.leftOutUids.contains(second->uid()), !row.secondArchived) << "the report names what stayed";
        // Saving may finish after the command has reported, so the test lets events run until
        // nothing is pending.
        EXPECT_TRUE(testsupport::spinUntil([&] { return !library().hasUnsavedChanges(); })) << "saved";
    }
}

TEST_P(ListCommands, MergeNeedsAnUnlockedTargetAndSourcesAndTheUsersWord)
{
    // In this mode a confirmed document counts as locked. The check of qzIsLocked further down
    // makes sure of that before the commands are tried.
    tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
    DocumentSchema *target = document(QStringLiteral("A target"), pdfOf({"T1"}));
    DocumentSchema *locked = document(QStringLiteral("B locked"), pdfOf({"B1"}));
    locked->setConfirmed(true);
    DocumentSchema *open = document(QStringLiteral("C open"), pdfOf({"C1"}));
    list({target, locked, open});
    ASSERT_TRUE(tavrel::model::qzIsLocked(*locked));

    commands->doMergeDocuments(target);  // no window: nothing asked, nothing done
    // The user now says no, so the question can be counted without a merge following it.
    questions.answer = false;
    commands->setQuestions(&questions);
    commands->doMergeDocuments(target);
    EXPECT_EQ(questions.mergeQuestions, 1);
    // Two sources are selected beside the target, and only the open one is offered to the user.
    EXPECT_EQ(questions.lastMerge.sourceCount, 1) << "the locked source is left out";
    commands->doMergeDocuments(locked);
    EXPECT_EQ(questions.mergeQuestions, 1) << "a locked target is refused";
    // With the open document out of the selection no usable source is left, so the count of
    // questions must stay at one.
    controller.setSelectedObjects({target, locked});
    commands->doMergeDocuments(target);
    EXPECT_EQ(questions.mergeQuestions, 1) << "no source but locked ones";
    EXPECT_FALSE(open->archived().value_or(false));
    EXPECT_EQ(pagesOf(target), QStringList{"T1"});
}

TEST_P(ListCommands, DeleteForGoodAsksAndTakesOnlyUnlockedDocumentsInTheTrash)
{
    tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
    const struct
    {
        const char *name;
        bool window;
        bool answer;
        int asked;
        bool trashedDeleted;
    } rows[] = {
        {"no window", false, true, 0, false},
        {"cancelled", true, false, 1, false},
        {"confirmed", true, true, 1, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        questions = ScriptedQuestions();
        questions.answer = row.answer;
        // Without a window the pointer is null, and the command must then delete nothing, although
        // the scripted answer in that row would be yes.
        commands->setQuestions(row.window ? &questions : nullptr);
        DocumentSchema *trashed = document(QStringLiteral("trashed"), {});
        trashed->setArchived(true);
        DocumentSchema *lockedTrashed = document(QStringLiteral("locked"), {});
        lockedTrashed->setArchived(true);
        lockedTrashed->setConfirmed(true);
        DocumentSchema *listed = document(QStringLiteral("listed"), {});
        list({trashed, lockedTrashed, listed});
        // Makes sure all three really are selected; otherwise a count of one below would not prove
        // that the other two were left out.
        ASSERT_EQ(controller.selectedObjects().size(), 3);
        commands->doTrashDeletePermanently();
        EXPECT_EQ(questions.deleteQuestions, row.asked);
        if (row.asked) {
            // Of the three, one is locked and one is not in the trash, which leaves one to ask
            // about.
            EXPECT_EQ(questions.lastDeleteCount, 1);
        }
        // Deletion is read from a mark on the record, which can still be reached through its
        // pointer afterwards.
        EXPECT_EQ(trashed->qzIsDeleted(), row.trashedDeleted);
        EXPECT_FALSE(lockedTrashed->qzIsDeleted());
        EXPECT_FALSE(listed->qzIsDeleted());
        EXPECT_TRUE(testsupport::spinUntil([&] { return !library().hasUnsavedChanges(); })) << "saved";
    }
}

TEST_P(ListCommands, TrashLeavesLockedDocumentsAndPutBackKeepsDeletions)
{
    tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
    DocumentSchema *plain = document(QStringLiteral("plain"), {});
    DocumentSchema *locked = document(QStringLiteral("locked"), {});
    locked->setConfirmed(true);
    list({plain, locked});
    commands->doTrash();
    EXPECT_TRUE(plain->archived().value_or(false));
    EXPECT_FALSE(locked->archived().value_or(false));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !library().hasUnsavedChanges(); })) << "saved";

    // The document is now both in the trash and marked as deleted. Putting it back must clear the
    // first state and leave the second alone.
    plain->setQzIsDeleted(true);
    controller.setSelectedObjects({plain, locked});
    commands->doTrashRestore();
    EXPECT_FALSE(plain->archived().value_or(false));
    EXPECT_TRUE(plain->qzIsDeleted());
}

TEST_P(ListCommands, NewEntriesFitTheNodeAndAreAnnounced)
{
    // The nodes below refer to these records by their uids, so the records have to exist before
    // the first entry is made.
    tavrel::model::CategorySchema::qzInsert(moc.get(), QStringLiteral("cat-1"), QStringLiteral("Reise"));
    tavrel::model::ContactSchema::qzInsert(moc.get(), QStringLiteral("con-1"), QStringLiteral("Acme"));
    tavrel::model::TagSchema::qzInsert(moc.get(), QStringLiteral("tag-1"), QStringLiteral("travel"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    QStringList selectionAsked;
    // The lambda refers to a local list and stays connected as long as the commands live, so no
    // entry may be made after the test body has ended.
    QObject::connect(commands.get(), &KVDocumentListCommands::documentMade,
                     [&](const QString &uid) { selectionAsked.append(uid); });
    const struct
    {
        const char *name;
        ListNode node;
        const char *category;
        const char *contact;
        bool tagged;
    } rows[] = {
        {"all", {ListNode::Kind::other, QStringLiteral("all"), false, {}}, nullptr, nullptr, false},
        {"a category", {ListNode::Kind::category, QStringLiteral("cat-1"), true, {}}, "cat-1", nullptr, false},
        {"unassigned categories", {ListNode::Kind::category, QStringLiteral("categories/unassigned"), false, {}}, nullptr,
         nullptr, false},
        {"a contact", {ListNode::Kind::contact, QStringLiteral("con-1"), true, {}}, nullptr, "con-1", false},
        // Without Option or Shift held the tag is not given.
        {"a tag", {ListNode::Kind::tag, QStringLiteral("tag-1"), true, {}}, nullptr, nullptr, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        selectionAsked.clear();
        commands->setRepresentedObject(row.node);
        // A second of slack lets a date cut to whole seconds pass: made at 14:30:00.6 and kept as
        // 14:30:00, it is still later than 14:29:59.6. A date set to the start of the day would
        // normally fail.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const std::optional<QString> uid = commands->doNewEntry();
        ASSERT_TRUE(uid);
        // Exactly one announcement, carrying the same uid that the command returned.
        EXPECT_EQ(selectionAsked, QStringList{*uid});
        DocumentSchema *doc = DocumentSchema::qzGetRecord(moc.get(), *uid);
        ASSERT_NE(doc, nullptr);
        // The unassigned node is of the category kind too, but its identifier names no category
        // and must not end up in the document.
        EXPECT_EQ(doc->category(), row.category ? QString::fromLatin1(row.category) : QString());
        EXPECT_EQ(doc->contact(), row.contact ? QString::fromLatin1(row.contact) : QString());
        EXPECT_EQ(tavrel::model::qzTagsUIDList(*doc).isEmpty(), !row.tagged);
        EXPECT_GE(doc->date(), before) << "dated with its time of day";
        EXPECT_FALSE(doc->busy());
    }
}

TEST_P(ListCommands, DuplicateUnconfirmFlagAndSortActOnTheSelection)
{
    tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
    DocumentSchema *a = document(QStringLiteral("a"), {});
    a->setConfirmed(true);
    a->setStar(true);
    a->setGross(testsupport::dec("12.50"));
    DocumentSchema *b = document(QStringLiteral("b"), {});
    // Saves and lists both documents with nothing selected.
    list({});
    EXPECT_FALSE(commands->doDuplicateEntry()) << "nothing selected: nothing made";

    controller.setSelectedObjects({a, b});
    // Both are copied, but only the uid of the last copy is returned. In title order that is the
    // copy of b.
    const std::optional<QString> last = commands->doDuplicateEntry();
    ASSERT_TRUE(last);
    DocumentSchema *copyOfB = DocumentSchema::qzGetRecord(moc.get(), *last);
    ASSERT_NE(copyOfB, nullptr);
    EXPECT_EQ(copyOfB->title(), QStringLiteral("b"));
    // The copy of a can be found only by its title, which it shares with the original, hence two
    // results and the skip of a itself in the loop.
    const QList<tavrel::model::BaseSchema *> copiesOfA =
        moc->qzFetch(DocumentSchema::staticEntityName(), tavrel::model::Predicate::format(QStringLiteral("title == 'a'")));
    ASSERT_EQ(copiesOfA.size(), 2);
    for (tavrel::model::BaseSchema *r : copiesOfA) {
        auto *copy = static_cast<DocumentSchema *>(r);
        if (copy == a)
            continue;
        EXPECT_FALSE(copy->confirmed()) << "a copy is unconfirmed";
        EXPECT_EQ(copy->gross(), testsupport::dec("12.50"));
    }

    // Selected anew, so the next commands act on the originals whatever duplicating did to the
    // selection.
    controller.setSelectedObjects({a, b});
    commands->doUnconfirm();
    EXPECT_TRUE(a->confirmed()) << "locked";
    commands->doFlag();
    // The flag is switched for each document on its own: a had a star and loses it, b had none and
    // gets one. The lock on a does not prevent this.
    EXPECT_FALSE(a->star());
    EXPECT_TRUE(b->star());

    commands->doSortByGross();
    // The sort choice must reach both places, the stored defaults and the controller's current
    // order.
    EXPECT_EQ(first->device->defaults->stringForKey(QStringLiteral("sortByField")), QStringLiteral("gross"));
    EXPECT_EQ(controller.sortDescriptors().front().key, QStringLiteral("gross"));
    commands->doSortAscending();
    EXPECT_TRUE(controller.sortDescriptors().front().ascending);
    EXPECT_TRUE(first->device->defaults->boolForKey(QStringLiteral("sortAscending")));
}

} // namespace

namespace {

// An installation whose library renders reference numbers "R-<counter>".
class NumberedLibrary : public ::testing::TestWithParam<importtest::LibraryKind>
{
protected:
    // Opens a library of its own instead of using the import fixture, because the device needs its
    // renderer in place before the library is opened on it.
    void SetUp() override
    {
        // In a parameterised test the name ends in a slash and an index, which would act as a path
        // separator. With a dash instead, the two kinds also get separate folders.
        const QString name =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace(u'/', u'-');
        const QString root = importtest::makeImportLibrary(name + QStringLiteral("-lib"), GetParam());
        device = std::make_unique<librarytest::Device>(name);
        alerts = device->scriptedAlerts;
        // Ignores the template and uses only the counter, so 8 gives "R-8".
        device->renderer = [](const QString &, const QVariantMap &values) -> std::optional<QString> {
            return QStringLiteral("R-%1").arg(values.value(QStringLiteral("counter")).toLongLong());
        };
        QStringList passwords;
        if (GetParam() == importtest::LibraryKind::sealed)
            passwords << QString::fromLatin1(importtest::kSealedPassword);
        opened = librarytest::openLibrary(*device, root, passwords);
        // A failure here skips the test body, but TearDown still runs, which is why it checks for
        // a library before closing one.
        ASSERT_TRUE(opened.library && opened.library->isReady());
        moc = opened.library->moc();
        controller.setManagedObjectContext(moc);
        commands = std::make_unique<KVDocumentListCommands>(opened.library, noModifierKeys(), &controller);
    }
    void TearDown() override
    {
        if (opened.library)
            opened.library->close();
    }

    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    std::unique_ptr<librarytest::Device> device;
    librarytest::OpenedLibrary opened;
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    KVDocumentArrayController controller;
    std::unique_ptr<KVDocumentListCommands> commands;
};

INSTANTIATE_TEST_SUITE_P(Kinds, NumberedLibrary,
                         ::testing::Values(importtest::LibraryKind::plain, importtest::LibraryKind::sealed));

// A number another installation gave out reaches this one with its document
// before its counter does: confirming here must not give it again.
TEST_P(NumberedLibrary, ConfirmingNumbersAfterTheNumbersTheLibraryHolds)
{
    tavrel::model::SettingsSchema *settings = opened.library->settingsShare();
    ASSERT_TRUE(settings);
    settings->setSTemplateReference(QStringLiteral("counter"));
    // The counter stands at 7 while R-7 is already taken by the document below. Numbering has to
    // step over it: the first document gets 8, the second 9, and the counter ends at 10.
    settings->setSReferenceCounter(7);
    settings->setSShowReference(true);
    settings->setSShowPayment(true);
    DocumentSchema *elsewhere = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("numbered elsewhere"));
    elsewhere->setName(QStringLiteral("R-7"));
    elsewhere->setConfirmed(true);
    const QDateTime march(QDate(2026, 3, 3), QTime(0, 0));
    DocumentSchema *first = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("a first"));
    first->setDate(march);
    // It gets no date, so confirming has to fall back on today for the payment.
    DocumentSchema *second = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("b second"));
    DocumentSchema *kept = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("c kept"));
    kept->setName(QString(QLatin1String("")));
    const QDateTime paidBefore(QDate(2026, 1, 5), QTime(0, 0));
    // Already paid, so the command must leave this date alone.
    kept->setPaymentDate(paidBefore);
    // Not selected, and by title it follows the three that are, so the selection should move here.
    // The document numbered elsewhere sorts later and is confirmed already.
    DocumentSchema *next = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("d next"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    controller.fetch(tavrel::model::Predicate());
    controller.setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("title"), true}});
    controller.setSelectedObjects({first, second, kept});

    commands->doConfirmAndPaid();
    EXPECT_EQ(first->name(), QStringLiteral("R-8"));
    EXPECT_EQ(second->name(), QStringLiteral("R-9"));
    EXPECT_EQ(kept->name(), QString()) << "an empty reference counts as one";
    // Only two numbers were given out; the kept document used none.
    EXPECT_EQ(settings->sReferenceCounter(), 10);
    EXPECT_EQ(first->paymentDate(), march) << "paid on its own date";
    EXPECT_EQ(second->paymentDate(), QDate::currentDate().startOfDay()) << "undated: paid today";
    EXPECT_EQ(kept->paymentDate(), paidBefore);
    EXPECT_EQ(controller.selectedObjects(), QList<DocumentSchema *>{next}) << "on to the next unconfirmed one";
}

} // namespace

namespace {

// Adds nothing to the import fixture; the separate name gives these tests their own suite.
class SyncedSearch : public importtest::ImportLibraryTest
{
};

INSTANTIATE_TEST_SUITE_P(Kinds, SyncedSearch,
                         ::testing::Values(importtest::LibraryKind::plain, importtest::LibraryKind::sealed));

// Runs a search the way a typed text would and returns the titles found. Text that yields no
// predicate gives an empty list, just like a search without hits. The titles are sorted because
// the fetch asks for no order.
QStringList found(tavrel::library::KVTavrelLibrary &library, const QString &text)
{
    const auto moc = library.moc();
    const std::optional<tavrel::model::Predicate> p = SearchPredicateBuilder(moc).predicateFrom(text);
    QStringList titles;
    if (p)
        for (tavrel::model::BaseSchema *r : moc->qzFetch(DocumentSchema::staticEntityName(), *p))
            titles.append(r->title());
    titles.sort();
    return titles;
}

// Texts written by another installation are found as soon as their
// transaction is read here, and a change of them follows.
TEST_P(SyncedSearch, FindsTheTextsOfOtherInstallations)
{
    // A second installation opened on the same library folder, so what it saves reaches the first
    // one only by syncing.
    importtest::ImportInstallation second(name + QStringLiteral("-b"), root, GetParam());
    ASSERT_TRUE(second.opened.library && second.library().isReady());
    const auto theirs = second.library().moc();
    DocumentSchema *doc = DocumentSchema::qzInsert(theirs.get(), QString(), QStringLiteral("from b"));
    doc->setContent(QStringLiteral("Überweisung an die Müller GmbH, Zürich"));
    ASSERT_TRUE(theirs->qzSaveAndHandleError());
    // The save hands its transaction on to be written, so the test waits until that is done before
    // the first installation looks for it.
    second.library().sync()->waitForWrites();
    ASSERT_TRUE(librarytest::syncUntil(first->library(), [&] {
        // Typed in lower case and without the umlaut, the word must still match "Überweisung".
        return found(first->library(), QStringLiteral("uberweisung")) == QStringList{QStringLiteral("from b")};
    }));
    // Both words have to match, one typed with its umlaut and one without. No further sync is
    // needed, as the text came with the same transaction.
    EXPECT_EQ(found(first->library(), QStringLiteral("müller zurich")), QStringList{QStringLiteral("from b")});

    doc->setContent(QStringLiteral("Lastschrift"));
    ASSERT_TRUE(theirs->qzSaveAndHandleError());
    second.library().sync()->waitForWrites();
    ASSERT_TRUE(librarytest::syncUntil(first->library(), [&] {
        return found(first->library(), QStringLiteral("lastschrift")) == QStringList{QStringLiteral("from b")};
    }));
    // The new text replaces the old one in the search, so the earlier word must no longer lead to
    // the document.
    EXPECT_EQ(found(first->library(), QStringLiteral("uberweisung")), QStringList());
    second.library().close();
}

} // namespace
