/*
 * Builds the sidebar's context menu, decides which items are enabled or checked, and carries out
 * commands on records looked up by uid. Title, archive and delete changes go through
 * Private::write(), which waits for the record-store holder's context. The journal period and the
 * passes that archive empty records work on the session's store context and save it themselves.
 * Deletion takes two steps: confirmDelete() asks, and a positive answer leads to performDelete().
 */
#include "sidebar/treecommands.h"

#include "sidebar/kvdragdestinationtreeobject.h"

#include "foundation/log.h"
#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"
#include "library/librarysession.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"

#include <QCoreApplication>
#include <QSet>

namespace tavrel::sidebar {

using tavrel::model::BaseSchema;
using tavrel::model::ManagedObjectContext;
using tavrel::model::Predicate;

struct TreeCommands::Private
{
    tavrel::library::SessionLink library;
    tavrel::foundation::QzUserDefaults *defaults = nullptr;
    std::shared_ptr<DeleteConfirmation> confirmation;
    // Held weakly by answers that arrive after the commands are gone.
    std::shared_ptr<TreeCommands *> self;

    tavrel::foundation::QzUserDefaults &userDefaults() const
    {
        return defaults ? *defaults : tavrel::foundation::QzUserDefaults::standard();
    }

    // Runs body on the record-store holder's context and saves it; nothing
    // while the library, its store or the holder is missing or closed.
    bool write(const std::function<void(ManagedObjectContext &)> &body) const
    {
        // lib keeps the session alive until the wait is over. Since the call blocks, body may
        // capture the caller's locals by reference.
        const auto lib = library.session();
        if (!lib || !lib->core() || lib->core()->closed())
            return false;
        return lib->core()
            ->performDirectAndWait([&](ManagedObjectContext &moc) {
                body(moc);
                return true;
            })
            .has_value();
    }

    // Plain copies of the settings, so the menu code can use them after leaving the context's
    // block without touching the record.
    struct MenuSettings
    {
        bool showContact = false;
        bool showCategory = false;
        bool showTag = false;
        // Compared with the tag of a "doJournalView:" item, for example 3 for Quarter; 0 matches
        // none of the menu's entries.
        int journal = 0;
        double importDateRecent = 0;
        bool paymentDateSignificant = false;
    };
    // Read only: a menu that opens must not save the context or make the
    // settings record, which would start a sync of nothing.
    std::optional<MenuSettings> menuSettings() const
    {
        const auto lib = library.session();
        if (!lib || !lib->core() || lib->core()->closed() || !lib->storeContext())
            return std::nullopt;
        const auto moc = lib->storeContext();
        return moc->performAndWaitResult([&]() -> std::optional<MenuSettings> {
            const auto *s = tavrel::model::SettingsSchema::qzGetRecordIncludingDeleted(
                moc.get(), tavrel::model::qzSharedSettingsUid());
            if (!s)
                return std::nullopt;
            // Filled by position: the order must follow the members above, and two swapped bools
            // would still compile.
            return MenuSettings{s->sShowContact(), s->sShowCategory(), s->sShowTag(), s->sJournalViewPerYear(), s->sImportDateRecent(),
                                s->sPaymentDateSignificant()};
        });
    }

    // Archives the records that no active document refers to. key is the document field compared
    // with the record's uid; noun only words the log line. The block keeps both as bare pointers
    // and may run after this returns, so pass string literals.
    template <class Record>
    void archiveUnused(const char *key, const char *noun)
    {
        const auto lib = library.session();
        if (!lib || !lib->storeContext())
            return;
        const auto moc = lib->storeContext();
        // The block holds its own reference to the context and nothing of Private, so it can still
        // run once the commands are gone.
        moc->perform([moc, key, noun] {
            const QList<Record *> records = moc->qzFetchRecords<Record>(tavrel::model::qzPredicateActive());
            if (records.isEmpty())
                return;
            int archived = 0;
            for (Record *record : records) {
                if (record->uid().isEmpty())
                    continue;
                // With key "contact" and uid "c1" this matches active documents whose contact is
                // "c1". A count of 0 archives the record, even if documents outside the active
                // predicate still name it. Each record costs one count query.
                const Predicate used = tavrel::model::qzPredicateActive().qzAndPredicate(
                    Predicate::format(QString::fromLatin1(key) + QStringLiteral(" == %@"), {record->uid()}));
                if (moc->qzCount(tavrel::model::DocumentSchema::staticEntityName(), used) == 0) {
                    record->setQzIsArchived(true);
                    ++archived;
                }
            }
            if (archived > 0) {
                QZ_LOG_INFO(QStringLiteral("Archived ") + QString::number(archived) + QStringLiteral(" empty ")
                            + QString::fromLatin1(noun));
                moc->qzSaveAndHandleError();
            }
        });
    }
};

TreeCommands::TreeCommands(tavrel::library::SessionLink library,
                           tavrel::foundation::QzUserDefaults *defaults)
    : d(std::make_unique<Private>())
{
    d->library = std::move(library);
    d->defaults = defaults;
    // Private holds the one lasting reference, so weak copies expire with the commands. The bare
    // pointer stays right because the class can be neither copied nor moved.
    d->self = std::make_shared<TreeCommands *>(this);
}

TreeCommands::~TreeCommands() = default;

void TreeCommands::setDeleteConfirmation(std::shared_ptr<DeleteConfirmation> confirmation)
{
    d->confirmation = std::move(confirmation);
}

// Each section has its own test, so a node can collect several. A tag node with an editable title
// and a live record gets Archive, Rename, Delete, a separator, New Tag, a separator and Archive
// empty tags.
QList<TreeMenuEntry> TreeCommands::contextMenu(const TreeNodePtr &node) const
{
    QList<TreeMenuEntry> menu;
    if (!node)
        return menu;
    const QString uid = node->uid();
    const auto item = [&](const char *title, const char *action, int tag = 0) {
        menu.append({QString::fromLatin1(title), QString::fromLatin1(action), tag, false});
    };
    const auto separator = [&] { menu.append({QString(), QString(), 0, true}); };
    if (uid == QLatin1String("trash"))
        item("Empty Trash", "doEmptyTrash:");
    if (uid == QLatin1String("filter/recent")) {
        item("Reset List", "doResetRecentList:");
        item("Last 24h group", "doResetRecentList24h:");
    }
    if (node->editableTitle()) {
        std::optional<bool> archived;
        if (const auto lib = d->library.session(); lib && lib->storeContext()) {
            const auto moc = lib->storeContext();
            // Without a record the result stays empty and the archive item is left out, while
            // Rename and Delete still appear.
            archived = moc->performAndWaitResult([&]() -> std::optional<bool> {
                if (const BaseSchema *record = BaseSchema::qzGetRecord(moc.get(), uid))
                    return record->qzIsArchived();
                return std::nullopt;
            });
        }
        if (archived)
            item(*archived ? "Unarchive" : "Archive", "doToggleArchive:");
        item("Rename", "doRenameFromMenu:");
        item("Delete", "doDeleteFromContextMenu:");
        separator();
    }
    if (uid == QLatin1String("journal") || uid.startsWith(QLatin1String("journal/"))) {
        item("Show by document date", "doShowByDocumentDate:");
        item("Show by payment date", "doShowByPaymentDate:");
        separator();
        // These tags are the values setJournalView() accepts and validate() compares with the
        // stored period, so change all three places together.
        item("Month", "doJournalView:", 1);
        item("Quarter", "doJournalView:", 3);
        item("Trimester", "doJournalView:", 4);
        item("Semester", "doJournalView:", 6);
        item("s.journalPerWeek", "doJournalView:", 52);
    }
    if (uid == QLatin1String("contacts") || node->kind() == TreeNodeKind::contact) {
        item("New Contact", "doAddSender:");
        separator();
        item("Archive empty contacts", "doArchiveContacts:");
    }
    if (uid == QLatin1String("categories") || node->kind() == TreeNodeKind::category) {
        item("New Category", "doAddCategory:");
        separator();
        item("Archive empty categories", "doArchiveCategories:");
    }
    if (uid == QLatin1String("tags") || node->kind() == TreeNodeKind::tag) {
        item("New Tag", "doAddTag:");
        separator();
        item("Archive empty tags", "doArchiveTags:");
    }
    return menu;
}

std::optional<TreeMenuValidation> TreeCommands::validate(const QString &action, int tag) const
{
    if (action.isEmpty())
        return TreeMenuValidation{};
    if (action == QLatin1String("paste:"))
        return std::nullopt;
    if (action == QLatin1String("doUpdateViewMode:"))
        return TreeMenuValidation{true, tag == d->userDefaults().integerForKey(QStringLiteral("ViewMode"))};
    // Reading the settings waits for the context, so the cases that need none are answered above.
    // Without settings the three add items are disabled and the others fall back to a default.
    const auto s = d->menuSettings();
    if (action == QLatin1String("doAddSender:"))
        return TreeMenuValidation{s && s->showContact, std::nullopt};
    if (action == QLatin1String("doAddCategory:"))
        return TreeMenuValidation{s && s->showCategory, std::nullopt};
    if (action == QLatin1String("doAddTag:"))
        return TreeMenuValidation{s && s->showTag, std::nullopt};
    if (action == QLatin1String("doJournalView:"))
        return TreeMenuValidation{true, tag == (s ? s->journal : 0)};
    // This item and the 24h one exclude each other: a stored 0 checks the 24h item, any other
    // value this one, and missing settings count as 0. The two date items below pair up likewise,
    // with document date as the default.
    if (action == QLatin1String("doResetRecentList:"))
        return TreeMenuValidation{true, s && s->importDateRecent != 0};
    if (action == QLatin1String("doResetRecentList24h:"))
        return TreeMenuValidation{true, !s || s->importDateRecent == 0};
    if (action == QLatin1String("doShowByDocumentDate:"))
        return TreeMenuValidation{true, !s || !s->paymentDateSignificant};
    if (action == QLatin1String("doShowByPaymentDate:"))
        return TreeMenuValidation{true, s && s->paymentDateSignificant};
    return TreeMenuValidation{};
}

void TreeCommands::setJournalView(int value)
{
    const auto lib = d->library.session();
    if (!lib || !lib->storeContext())
        return;
    tavrel::model::SettingsSchema *settings = lib->settingsShare();
    if (!settings)
        return;
    // Testing the list first also ensures that the value fits qint16. Any other value leaves the
    // period as it was; the save below runs either way.
    if (value == 1 || value == 3 || value == 4 || value == 6 || value == 52)
        settings->setSJournalViewPerYear(qint16(value));
    lib->storeContext()->qzSaveAndHandleError();
}

void TreeCommands::setViewMode(int mode) { d->userDefaults().setValue(QStringLiteral("ViewMode"), mode); }

void TreeCommands::performSetTreeNodeTitle(const TreeNodePtr &node)
{
    if (!node) {
        QZ_LOG_WARNING(QStringLiteral("Invalid notification object for handleUpdateTreeNodeTitle"));
        return;
    }
    const auto lib = d->library.session();
    if (!lib || !lib->core()) {
        QZ_LOG_WARNING(QStringLiteral("No moc in library for handleUpdateTreeNodeTitle"));
        return;
    }
    // Uid and title are taken before the write, so the block on the holder's context needs nothing
    // from the node.
    const QString uid = node->uid();
    const QString title = node->title();
    d->write([&](ManagedObjectContext &moc) {
        BaseSchema *record = BaseSchema::qzGetRecord(&moc, uid);
        if (record && record->title() != title)
            record->setTitle(title);
    });
}

void TreeCommands::performToggleArchive(const TreeNodePtr &node)
{
    if (!node)
        return;
    const QString uid = node->uid();
    d->write([&](ManagedObjectContext &moc) {
        // Flips the state found at the time of writing, not the one the menu showed, so two calls
        // cancel out.
        if (BaseSchema *record = BaseSchema::qzGetRecord(&moc, uid))
            record->setQzIsArchived(!record->qzIsArchived());
    });
}

void TreeCommands::confirmDelete(const TreeNodePtr &node)
{
    if (!node)
        return;
    const auto lib = d->library.session();
    if (!lib || !lib->core() || !lib->storeContext())
        return;
    const QString uid = node->uid();
    const auto moc = lib->storeContext();
    const std::optional<QString> title = moc->performAndWaitResult([&]() -> std::optional<QString> {
        if (const BaseSchema *record = BaseSchema::qzGetRecord(moc.get(), uid))
            return record->title().isNull() ? QString(QLatin1String("")) : record->title();
        return std::nullopt;
    });
    // Empty only when no record was found; an untitled record is still asked about.
    if (!title)
        return;
    if (!d->confirmation) {
        // Deleting is confirmed or not done: a caller without a window to
        // ask on must not delete unasked.
        QZ_LOG_WARNING(QStringLiteral("#tree delete of ") + uid + QStringLiteral(" not confirmed: nobody to ask"));
        return;
    }
    // The title replaces each %@ in the localized text. For a record titled Bills the fallback
    // reads: Do you want to delete “Bills”?
    const QString message = tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("dialog.deleteMessage"))
                                .value_or(QStringLiteral("Do you want to delete \u201C%@\u201D?"))
                                .replace(QStringLiteral("%@"), *title);
    // The answer carries the uid rather than the node, so it stays usable if the tree is rebuilt
    // while the question is open.
    d->confirmation->askToDelete(message, [weak = std::weak_ptr<TreeCommands *>(d->self), uid](bool confirmed) {
        if (!confirmed)
            return;
        QCoreApplication *app = QCoreApplication::instance();
        // The lock is tried when this runs, not when the answer arrives: commands destroyed in
        // between leave nothing to call.
        const auto run = [weak, uid] {
            if (const auto self = weak.lock())
                (*self)->performDelete(uid);
        };
        // Queued, so the delete and its blocking write start from the event loop, after the code
        // that delivered the answer has returned. Without an application object it runs at once.
        if (app)
            QMetaObject::invokeMethod(app, run, Qt::QueuedConnection);
        else
            run();
    });
}

// Sets the deleted flag and leaves the record in place; a uid without a record changes nothing. It
// asks nobody, so the caller must have the user's consent.
void TreeCommands::performDelete(const QString &uid)
{
    d->write([&](ManagedObjectContext &moc) {
        if (BaseSchema *record = BaseSchema::qzGetRecord(&moc, uid))
            record->setQzIsDeleted(true);
    });
}

void TreeCommands::performArchiveContacts()
{
    d->archiveUnused<tavrel::model::ContactSchema>("contact", "contacts");
}

void TreeCommands::performArchiveCategories()
{
    d->archiveUnused<tavrel::model::CategorySchema>("category", "categories");
}

// A document carries its tags as a list of uids, so there is no single field to compare as
// archiveUnused() does. One walk over the active documents collects the uids in use, and tags
// outside that set are archived.
void TreeCommands::performArchiveTags()
{
    const auto lib = d->library.session();
    if (!lib || !lib->storeContext())
        return;
    const auto moc = lib->storeContext();
    moc->perform([moc] {
        QSet<QString> used;
        for (const tavrel::model::DocumentSchema *doc :
             moc->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateActive()))
            for (const QString &uid : tavrel::model::qzTagsUIDList(*doc))
                used.insert(uid);
        const QList<tavrel::model::TagSchema *> tags =
            moc->qzFetchRecords<tavrel::model::TagSchema>(tavrel::model::qzPredicateActive());
        if (tags.isEmpty())
            return;
        int archived = 0;
        for (tavrel::model::TagSchema *tag : tags) {
            // With documents tagged [a, b] and [b] the set is {a, b}, so of the tags a, b and c
            // only c is archived. A tag without a uid cannot be matched and is left alone.
            if (tag->uid().isEmpty() || used.contains(tag->uid()))
                continue;
            tag->setQzIsArchived(true);
            ++archived;
        }
        if (archived > 0) {
            QZ_LOG_INFO(QStringLiteral("Archived ") + QString::number(archived) + QStringLiteral(" empty tags"));
            moc->qzSaveAndHandleError();
        }
    });
}

} // namespace tavrel::sidebar
