/*
 * Checks when a confirmed document refuses edits and how it is unlocked again. The lock combines
 * the document's confirmation with the mode in the shared settings record, so the tests change
 * that record in the main context, in a child context, in a rebuilt store, or remove it, and ask
 * the lock again. Unlocking takes a reason, withdraws the confirmation and adds an entry to the
 * document's log. The last test follows that entry through a shared folder to a second
 * installation.
 */
#include <gtest/gtest.h>

#include "inspector/documentunlock.h"
#include "barestore.h"
#include "model/context/appworkspace.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/store/qzcoredatamanager.h"
#include "model/store/recordstore.h"
#include "support/libraryfixture.h"
#include "sync/qzsyncmanager.h"

#include <optional>

using tavrel::model::DocumentSchema;
using tavrel::model::ManagedObjectContext;
using tavrel::model::SettingsSchema;

namespace {

using inspectortest::BareStore;

// The confirmation is saved together with the document, so the tests start from a stored state
// with no pending changes.
DocumentSchema *savedDocument(ManagedObjectContext *moc, bool confirmed)
{
    DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
    doc->setTitle(QStringLiteral("Invoice"));
    doc->setConfirmed(confirmed);
    moc->qzSaveAndHandleError();
    return doc;
}

// locked depends on the mode and the confirmation, revisionSafe on the mode alone. A row with mode
// 1 and an unconfirmed document therefore expects false and true. revisionSafe is not checked in a
// row without a stored mode.
struct LockRow
{
    const char *name;
    std::optional<int> storedMode;  // nothing: no settings record at all
    bool confirmed;
    bool locked;
    bool revisionSafe;
};

class LockByMode : public ::testing::TestWithParam<LockRow>
{
};

} // namespace

TEST_P(LockByMode, FollowsTheStoredModeAndTheConfirmation)
{
    const LockRow &row = GetParam();
    BareStore store;
    ASSERT_TRUE(store.moc);
    if (row.storedMode) {
        tavrel::model::qzSettingsSingleton(store.moc.get())->setSRevisionSafetyMode(qint16(*row.storedMode));
        store.moc->qzSaveAndHandleError();
    }
    DocumentSchema *doc = savedDocument(store.moc.get(), row.confirmed);
    if (!row.storedMode) {
        // A new document may read the settings for its defaults; this device
        // is one whose shared settings have not arrived yet.
        for (auto *settings : store.moc->qzFetch(u"SettingsSchema"))
            store.moc->deleteObject(settings);
        store.moc->qzSaveAndHandleError();
        // The record must really be gone before the lock is asked, or the count at the end could
        // not show that asking created none.
        ASSERT_EQ(store.settingsRecords(), 0);
    }
    EXPECT_EQ(tavrel::model::qzIsLocked(*doc), row.locked);
    EXPECT_EQ(tavrel::model::qzIsNotLocked(*doc), !row.locked);
    if (row.storedMode) {
        // qzSettingsSingleton makes the record when there is none, so the check reads it by its
        // uid and leaves the count below meaningful.
        const SettingsSchema *settings =
            SettingsSchema::qzGetRecordIncludingDeleted(store.moc.get(), tavrel::model::qzSharedSettingsUid());
        EXPECT_EQ(tavrel::model::qzRevisionSafe(*settings), row.revisionSafe);
    }
    EXPECT_EQ(store.settingsRecords(), row.storedMode ? 1 : 0)
        << "asking the lock never makes the settings record: a device that has not synced spreads no mode";
}

// Mode 0 and no settings record both leave a confirmed document open: a store that can be read but
// holds no mode counts as off.
INSTANTIATE_TEST_SUITE_P(
    Lock, LockByMode,
    ::testing::Values(LockRow{"modeOnConfirmed", 1, true, true, true}, LockRow{"modeOffConfirmed", 0, true, false, false},
                      LockRow{"modeOnUnconfirmed", 1, false, false, true},
                      // A mode other than 0 and 1 locks, and the switch reads it as on.
                      LockRow{"modeTwoConfirmed", 2, true, true, true},
                      LockRow{"noSettingsYetConfirmed", std::nullopt, true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Lock, AConfirmedDocumentWhoseLibraryCannotBeToldIsLocked)
{
    // Neither a context that lost its store nor a closed store can tell the
    // mode: refusing the edit is the safe answer for a confirmed document;
    // an unconfirmed one is never locked.
    for (const bool closeTheStore : {false, true}) {
        // The store is made anew in each pass because the pass takes it away. Both documents have
        // to be saved before that happens.
        BareStore store;
        DocumentSchema *confirmed = savedDocument(store.moc.get(), true);
        DocumentSchema *open = savedDocument(store.moc.get(), false);
        if (closeTheStore)
            store.moc->persistentStoreCoordinator()->close();
        else
            store.moc->setPersistentStoreCoordinator(nullptr);
        EXPECT_TRUE(tavrel::model::qzIsLocked(*confirmed)) << (closeTheStore ? "closed store" : "no store");
        EXPECT_FALSE(tavrel::model::qzIsLocked(*open));
    }
}

TEST(Lock, FollowsTheModeSavedInTheContextAndInAChildContext)
{
    BareStore store;
    DocumentSchema *doc = savedDocument(store.moc.get(), true);
    ASSERT_FALSE(tavrel::model::qzIsLocked(*doc));  // read once: now cached

    // The lock has just answered with no mode set, so the next check fails if that cached answer
    // outlives the change.
    SettingsSchema *settings = tavrel::model::qzSettingsSingleton(store.moc.get());
    settings->setSRevisionSafetyMode(1);
    EXPECT_TRUE(tavrel::model::qzIsLocked(*doc)) << "an unsaved change of the mode is seen at once";
    store.moc->qzSaveAndHandleError();
    EXPECT_TRUE(tavrel::model::qzIsLocked(*doc));

    // A background context switches it off and saves through the main one.
    auto child = store.moc->qzNewPrivateContext();
    // The child's save goes only as far as the main context. The store still holds mode 1 at this
    // point, so an answer taken from the store would be wrong here.
    child->performAndWait([&] {
        tavrel::model::qzSettingsSingleton(child.get())->setSRevisionSafetyMode(0);
        child->save();
    });
    EXPECT_FALSE(tavrel::model::qzIsLocked(*doc)) << "saved into the main context, not yet into the store";
    store.moc->qzSaveAndHandleError();
    EXPECT_FALSE(tavrel::model::qzIsLocked(*doc));
    // The record fetched before the child's save is used again and now stands at 0. Going to 2
    // shows that the lock returns for a mode other than 1 too.
    settings->setSRevisionSafetyMode(2);
    store.moc->qzSaveAndHandleError();
    EXPECT_TRUE(tavrel::model::qzIsLocked(*doc));
}

TEST(Lock, ARebuiltStoreOfTheLibraryIsAskedAnew)
{
    // A library rebuilding its store keeps its workspace and gets a new main
    // context: the mode cached for the old one must not answer for it.
    const auto workspace = std::make_shared<tavrel::model::AppWorkspace>(nullptr);
    // Both calls share the workspace but use a folder and a store of their own, so the workspace
    // is the only thing that could carry the old mode over.
    const auto open = [&](const char *name, qint16 mode) {
        auto moc = tavrel::model::QzCoreDataManager(nullptr)
                       .qzSetupCoreDataStack(testsupport::freshDir(QString::fromLatin1(name)) + QStringLiteral("/store.sqlite"),
                                             workspace)
                       .context;
        tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(mode);
        moc->qzSaveAndHandleError();
        return moc;
    };
    auto before = open("lock-before-rebuild", 1);
    // Asking the lock is part of the setup, as it gets mode 1 read for the old context.
    ASSERT_TRUE(tavrel::model::qzIsLocked(*savedDocument(before.get(), true)));
    // The old context is released before the new one is made, so the new one may even get the same
    // address. Recognising a context by its address alone would not be enough to drop the cached
    // mode.
    before.reset();
    auto rebuilt = open("lock-after-rebuild", 0);
    EXPECT_FALSE(tavrel::model::qzIsLocked(*savedDocument(rebuilt.get(), true)));
}

TEST(Unlock, NeedsALockedDocumentAndAReason)
{
    BareStore store;
    tavrel::model::qzSettingsSingleton(store.moc.get())->setSRevisionSafetyMode(1);
    DocumentSchema *doc = savedDocument(store.moc.get(), true);
    DocumentSchema *open = savedDocument(store.moc.get(), false);

    // A reason of nothing but white space counts as missing, and the document stays confirmed.
    EXPECT_EQ(tavrel::inspector::qzUnlockDocument(*doc, QStringLiteral("  \n"), QStringLiteral("dev")),
              tavrel::inspector::UnlockResult::reasonMissing);
    EXPECT_TRUE(doc->confirmed());
    EXPECT_EQ(tavrel::inspector::qzUnlockDocument(*open, QStringLiteral("typo"), QStringLiteral("dev")),
              tavrel::inspector::UnlockResult::notLocked);
    // A refused attempt leaves no entry in the log.
    EXPECT_TRUE(tavrel::inspector::qzUnlockLog(*open).isEmpty());

    EXPECT_EQ(tavrel::inspector::qzUnlockDocument(*doc, QStringLiteral(" wrong gross "), QStringLiteral("dev")),
              tavrel::inspector::UnlockResult::unlocked);
    EXPECT_FALSE(doc->confirmed());
    // The unlock saves by itself, so the withdrawn confirmation and its reason do not wait for a
    // later save.
    EXPECT_FALSE(store.moc->hasChanges()) << "saved at once";
    const auto log = tavrel::inspector::qzUnlockLog(*doc);
    // The earlier attempt without a reason on this same document must not count, so there is
    // exactly one entry. Its reason is stored without the spaces around it.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].reason, QStringLiteral("wrong gross"));
    EXPECT_EQ(log[0].deviceId, QStringLiteral("dev"));
    EXPECT_FALSE(log[0].deviceTitle.isEmpty());
    // Both times are compared in seconds, with a minute of tolerance for a slow run.
    EXPECT_LE(qAbs(log[0].date.secsTo(QDateTime::currentDateTimeUtc())), 60);
}

TEST(Unlock, TheReasonReachesTheOtherInstallation)
{
    using namespace librarytest;
    Device deviceA(QStringLiteral("unlockA"));
    Device deviceB(QStringLiteral("unlockB"));
    const QString root = makeLibraryFolder(QStringLiteral("unlock-shared"));
    OpenedLibrary a = openLibrary(deviceA, root);
    ASSERT_TRUE(a.library->isReady());
    ManagedObjectContext *mocA = a.library->moc().get();
    // The mode is set in the library of the first device only, and the document is confirmed after
    // it was added, which together lock it.
    tavrel::model::qzSettingsSingleton(mocA)->setSRevisionSafetyMode(1);
    const QString uid = addDocument(*a.library, QStringLiteral("locked invoice"));
    DocumentSchema *doc = DocumentSchema::qzGetRecord(mocA, uid);
    doc->setConfirmed(true);
    mocA->qzSaveAndHandleError();
    ASSERT_TRUE(tavrel::model::qzIsLocked(*doc));
    ASSERT_EQ(tavrel::inspector::qzUnlockDocument(*doc, QStringLiteral("Reference mistyped"), a.library->deviceId()),
              tavrel::inspector::UnlockResult::unlocked);
    // Unlocking saves to the local store, while the shared folder is written separately. Waiting
    // here makes sure the second installation finds the entry.
    a.library->sync()->waitForWrites();

    OpenedLibrary b = openLibrary(deviceB, root);
    ASSERT_TRUE(b.library->isReady());
    DocumentSchema *seen = nullptr;
    ASSERT_TRUE(syncUntil(*b.library, [&] {
        // The record is fetched again on each try, since it may not have arrived yet. Waiting for
        // the log and not just for the document matters because an earlier state of the document
        // could come in first.
        seen = DocumentSchema::qzGetRecord(b.library->moc().get(), uid);
        return seen && !tavrel::inspector::qzUnlockLog(*seen).isEmpty();
    }));
    EXPECT_FALSE(seen->confirmed());
    const auto log = tavrel::inspector::qzUnlockLog(*seen);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].reason, QStringLiteral("Reference mistyped"));
    // The entry names the device that unlocked the document, not the one reading the log.
    EXPECT_EQ(log[0].deviceId, deviceA.deviceId);
    a.library->close();
    b.library->close();
}
