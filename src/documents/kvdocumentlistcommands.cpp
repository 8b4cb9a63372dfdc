/*
 * Runs the list's commands on the documents selected in the array controller: a command reads the
 * selection, changes the records in the library's main context and saves. The session, its context
 * and the array controller can each be absent, so they are looked up when used, and without them a
 * command has little or nothing to do. Deleting for good and merging take two steps: the question
 * is asked with uids in hand, and the work follows in the answer's callback. A confirmed merge
 * runs as an operation on the import queue and posts its report back to this object's thread.
 */
#include "documents/kvdocumentlistcommands.h"

#include <QDateTime>

#include "documents/documentmerge.h"
#include "documents/kvdocumentarraycontroller.h"
#include "foundation/log.h"
#include "foundation/qzjsonvalue.h"
#include "foundation/qzmodifierkeys.h"
#include "foundation/userdefaults.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/operation/kvimportoperation.h"
#include "library/librarysession.h"
#include "model/records/documentcontacts.h"
#include "model/json/documentjsonreader.h"
#include "model/json/documentjsonwriter.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"

namespace tavrel::documents {

using tavrel::model::DocumentSchema;

namespace {

// These keys are what the stored sort choice is found under; with another text here, a choice
// stored earlier would no longer be read.
const QString kSortByField = QStringLiteral("sortByField");
const QString kSortAscending = QStringLiteral("sortAscending");

// A document in the trash: put there, not deleted for good.
bool isInTrash(const DocumentSchema &doc)
{
    // An archived value that was never set counts as not archived. Once the deleted mark is set
    // the document no longer counts as in the trash, although archived stays true.
    return doc.archived().value_or(false) && !doc.qzIsDeleted();
}

} // namespace

KVDocumentListCommands::KVDocumentListCommands(tavrel::library::SessionLink library,
                                               const tavrel::foundation::QzModifierKeySource &keys,
                                               KVDocumentArrayController *arrayController, QObject *parent)
    : QObject(parent), m_library(std::move(library)), m_keys(keys), m_arrayController(arrayController)
{
}

KVDocumentListCommands::~KVDocumentListCommands() = default;

// Null while no session is open, so callers test the result before they touch a record.
std::shared_ptr<tavrel::model::ManagedObjectContext> KVDocumentListCommands::moc() const
{
    const auto library = m_library.session();
    return library ? library->storeContext() : nullptr;
}

// The controller is held by a QPointer: once it is destroyed this gives an empty list, and the
// loops of the commands do nothing.
QList<DocumentSchema *> KVDocumentListCommands::selectedDocs() const
{
    return m_arrayController ? m_arrayController->selectedObjects() : QList<DocumentSchema *>();
}

// Decided anew at each call, so defaults set later with setDefaults count from the next read or
// write of the sort choice.
tavrel::foundation::QzUserDefaults &KVDocumentListCommands::defaults() const
{
    return m_defaults ? *m_defaults : tavrel::foundation::QzUserDefaults::standard();
}

void KVDocumentListCommands::save()
{
    if (const auto context = moc())
        context->qzSaveAndHandleError();
}

// Makes one document and files it under the listed node when that node stands for a single record.
// Gives nullopt, and emits nothing, when there is no context.
std::optional<QString> KVDocumentListCommands::doNewEntry()
{
    const auto context = moc();
    if (!context)
        return std::nullopt;
    DocumentSchema *doc = tavrel::model::qzNewDocument(context.get());
    // Read once, so that the document's date and its import group date are exactly equal.
    const QDateTime now = QDateTime::currentDateTime();
    doc->setDate(now);
    doc->setImportGroupDate(now);
    doc->setBusy(false);
    // A uid alone is not enough: nodes such as "all" carry one too, and assigning that as a
    // category, contact or tag would name no record. The switch dereferences the uid on the
    // strength of this test.
    const bool oneRecord = m_node.uid && m_node.editableTitle;
    if (oneRecord) {
        switch (m_node.kind) {
        case ListNode::Kind::category:
            tavrel::model::qzAssignCategory(*doc, m_node.uid);
            break;
        case ListNode::Kind::contact:
            tavrel::model::qzAssignContact(*doc, m_node.uid);
            break;
        case ListNode::Kind::tag:
            tavrel::model::qzSetTag(*doc, *m_node.uid,
                                    m_keys.option() || m_keys.shift());
            break;
        case ListNode::Kind::other:
            break;
        }
    }
    // Saved before the signal, as whoever receives documentMade looks for the document by this
    // uid.
    context->qzSaveAndHandleError();
    emit documentMade(doc->uid());
    return doc->uid();
}

// Copies each selected document by way of its JSON form and saves once after the loop. Only the
// last copy is announced and returned: with A, B and C selected, that is the copy of C.
std::optional<QString> KVDocumentListCommands::doDuplicateEntry()
{
    const QList<DocumentSchema *> selected = selectedDocs();
    const auto context = moc();
    if (selected.isEmpty() || !context)
        return std::nullopt;
    std::optional<QString> last;
    for (DocumentSchema *source : selected) {
        const tavrel::foundation::QzJSONValue::Object form = tavrel::model::toJSONObject(*source);
        DocumentSchema *copy = tavrel::model::qzNewDocument(context.get());
        tavrel::model::fromJSONObject(*copy, form, false);
        // Has to follow fromJSONObject: the form is taken from the source and may bring its
        // confirmed state along.
        copy->setConfirmed(false);
        last = copy->uid();
    }
    context->qzSaveAndHandleError();
    if (last)
        emit documentMade(*last);
    return last;
}

// The modifier marks receipts as paid only while the settings show payments; doConfirmAndPaid asks
// for neither.
void KVDocumentListCommands::doConfirm()
{
    const auto library = m_library.session();
    tavrel::model::SettingsSchema *settings = library ? library->settingsShare() : nullptr;
    confirmSelectedDocuments(settings && settings->sShowPayment() && m_keys.option());
}

void KVDocumentListCommands::doConfirmAndPaid()
{
    confirmSelectedDocuments(true);
}

// Confirms the selection, saves, then moves the selection on to a document still to be confirmed,
// so that confirming repeatedly walks through the list.
void KVDocumentListCommands::confirmSelectedDocuments(bool paid)
{
    // Taken before commitEditing, so the documents confirmed are those selected when the command
    // was given, even if committing an edit rearranges the list.
    const QList<DocumentSchema *> selected = selectedDocs();
    if (m_questions)
        m_questions->commitEditing();
    const auto library = m_library.session();
    tavrel::model::SettingsSchema *settings = library ? library->settingsShare() : nullptr;
    // A payment date already set is kept. Otherwise the document's own date is used, and today's
    // start of day only when it has none: a receipt dated 3 March and confirmed as paid on 10
    // March gets 3 March.
    for (DocumentSchema *doc : selected) {
        // Paid is what the button says: receipts only, never a plain
        // document confirmed with the modifier held.
        if (paid && tavrel::model::qzReadIsReceipt(*doc) && doc->paymentDate().isNull())
            doc->setPaymentDate(!doc->date().isNull() ? doc->date() : QDate::currentDate().startOfDay());
        doc->setConfirmed(true);
        // The library hands out the next number none of its documents holds,
        // including those another installation numbered and synced already.
        if (doc->name().isNull() && settings && settings->sShowReference()) {
            // Settings come only from an open session, so the library is not null here. The number
            // is moved on within the loop, after the name is set, because the next unnamed
            // document of the same selection asks for its number in the next round.
            doc->setName(library->nextReferenceNumber());
            library->updateNextReferenceNumber();
        }
    }
    save();
    if (selected.isEmpty() || !m_arrayController)
        return;
    // List and selection are read again after the save, since confirmed documents may have left a
    // filtered list by then.
    const QList<DocumentSchema *> arranged = m_arrayController->arrangedObjects();
    if (arranged.isEmpty())
        return;
    const QList<DocumentSchema *> current = m_arrayController->selectedObjects();
    // Starts at the row of the last document still selected, or at row 0 when none is selected or
    // it is not listed (indexOf gives -1). With rows 1 and 2 just confirmed, row 3 confirmed
    // earlier and row 4 not, the search starts at 2 and finds 4.
    const qsizetype start = current.isEmpty() ? 0 : std::max<qsizetype>(0, arranged.indexOf(current.back()));
    DocumentSchema *next = nullptr;
    for (qsizetype i = start; i < arranged.size() && !next; ++i)
        if (!arranged[i]->confirmed())
            next = arranged[i];
    // Wraps round to the top when nothing unconfirmed follows. If every listed document is
    // confirmed, next stays null and the selection is left alone.
    for (qsizetype i = 0; i < arranged.size() && !next; ++i)
        if (!arranged[i]->confirmed())
            next = arranged[i];
    if (next)
        m_arrayController->setSelectedObjects({next});
}

void KVDocumentListCommands::doUnconfirm()
{
    for (DocumentSchema *doc : selectedDocs())
        if (!tavrel::model::qzIsLocked(*doc))
            doc->setConfirmed(false);
    save();
}

void KVDocumentListCommands::doFlag()
{
    // Each document is switched on its own, so a mixed selection swaps: starred ones lose the star
    // and the others gain it.
    for (DocumentSchema *doc : selectedDocs())
        doc->setStar(!doc->star());
    save();
}

QString KVDocumentListCommands::sortByField() const
{
    // With nothing stored the list sorts by date.
    return defaults().stringForKey(kSortByField).value_or(QStringLiteral("date"));
}

bool KVDocumentListCommands::sortAscending() const
{
    return defaults().boolForKey(kSortAscending);
}

void KVDocumentListCommands::setSortByField(const QString &field)
{
    // Compared with the effective field: choosing "date" while nothing is stored neither writes a
    // value nor arranges the list again.
    if (field == sortByField())
        return;
    defaults().setValue(kSortByField, field);
    applySortDescriptors();
}

void KVDocumentListCommands::setSortAscending(bool ascending)
{
    if (ascending == sortAscending())
        return;
    defaults().setValue(kSortAscending, ascending);
    applySortDescriptors();
}

void KVDocumentListCommands::applySortDescriptors()
{
    // The stored field name is used directly as the sort key, so what setSortByField stores must
    // be a key the documents can be sorted by.
    if (m_arrayController)
        m_arrayController->setSortDescriptors({tavrel::model::SortDescriptor{sortByField(), sortAscending()}});
}

// Moves the unlocked documents of the selection to the trash and first cancels an import still
// working on one of them. A locked document is passed over entirely, its import included.
void KVDocumentListCommands::doTrash()
{
    if (m_questions)
        m_questions->commitEditing();
    const auto library = m_library.session();
    tavrel::import::ImportModules *modules = library ? tavrel::import::ImportModules::of(*library) : nullptr;
    for (DocumentSchema *doc : selectedDocs()) {
        if (tavrel::model::qzIsLocked(*doc))
            continue;
        if (modules && !doc->uid().isEmpty()) {
            // The queue also holds operations of other kinds, such as merges, which the cast
            // leaves out. An import may know its document by either uid, and the first one that
            // matches ends the search.
            for (const auto &operation : modules->importModule().importQueue().operations()) {
                auto import = std::dynamic_pointer_cast<tavrel::import::KVImportOperation>(operation);
                if (import && (import->objectUID == doc->uid() || import->documentUID() == doc->uid())) {
                    doc->setBusy(false);
                    import->cancel();
                    break;
                }
            }
        }
        doc->setQzIsArchived(true);
    }
    save();
}

void KVDocumentListCommands::doTrashRestore()
{
    for (DocumentSchema *doc : selectedDocs())
        doc->setQzIsArchived(false);
    save();
}

void KVDocumentListCommands::doTrashDeletePermanently()
{
    // Filtered before asking, so the number in the question counts only what can go: five
    // selected, one of them locked and one not in the trash, asks about three.
    QList<DocumentSchema *> captured;
    for (DocumentSchema *doc : selectedDocs())
        if (isInTrash(*doc) && !tavrel::model::qzIsLocked(*doc))
            captured.append(doc);
    if (captured.isEmpty())
        return;
    // Deleting for good cannot be undone: without a window to ask in, nothing goes.
    if (!m_questions) {
        QZ_LOG_INFO(QStringLiteral("trash.deletePermanently not asked: no window"));
        return;
    }
    QStringList uids;
    for (DocumentSchema *doc : captured)
        uids.append(doc->uid());
    // The answer may come after this object is gone; the callback then finds self null and leaves
    // the records as they are.
    QPointer<KVDocumentListCommands> self(this);
    m_questions->confirmDeletePermanently(int(captured.size()), [self, uids](bool remove) {
        if (!remove || !self)
            return;
        const auto context = self->moc();
        if (!context)
            return;
        // Found again by uid: the records may have changed while the question was open.
        for (const QString &uid : uids) {
            // Trash and lock are tested a second time, because a document may have been put back
            // or locked in the meantime. Deleting sets a mark on the record here and does not
            // remove it.
            DocumentSchema *doc = DocumentSchema::qzGetRecord(context.get(), uid);
            if (doc && isInTrash(*doc) && !tavrel::model::qzIsLocked(*doc))
                doc->setQzIsDeleted(true);
        }
        context->qzSaveAndHandleError();
    });
}

void KVDocumentListCommands::doMergeDocuments(DocumentSchema *target)
{
    if (!target) {
        QZ_LOG_WARNING(QStringLiteral("merge.noTarget"));
        return;
    }
    if (tavrel::model::qzIsLocked(*target)) {
        QZ_LOG_INFO(QStringLiteral("merge.targetLocked"));
        return;
    }
    QStringList sources;
    // The target may be part of the selection and must not be merged into itself. With A, B and C
    // selected and A the target, the sources are B and C and the question says 2.
    for (DocumentSchema *doc : selectedDocs())
        if (doc != target && !tavrel::model::qzIsLocked(*doc) && !doc->uid().isEmpty())
            sources.append(doc->uid());
    if (sources.isEmpty()) {
        QZ_LOG_INFO(QStringLiteral("merge.noSources"));
        return;
    }
    if (!m_questions)
        return;
    MergeQuestion question{target->uid(), target->title(), int(sources.size())};
    QPointer<KVDocumentListCommands> self(this);
    // The callback keeps uids, not record pointers, since the records may change before the answer
    // arrives.
    const QString targetUid = target->uid();
    m_questions->confirmMerge(question, [self, targetUid, sources](bool merge) {
        if (merge && self)
            self->performMerge(targetUid, sources);
    });
}

// Called once the merge was agreed to. It only queues the work and returns; the outcome arrives
// later through mergeEnded.
void KVDocumentListCommands::performMerge(const QString &targetUid, const QStringList &sourceUids)
{
    const auto library = m_library.session();
    if (!library || targetUid.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("merge.noLibraryOrUID"));
        return;
    }
    tavrel::import::ImportModules *modules = tavrel::import::ImportModules::of(*library);
    if (!modules)
        return;
    QPointer<KVDocumentListCommands> self(this);
    // Held weakly, so that a merge waiting in the queue does not keep a closed library's session
    // alive.
    std::weak_ptr<tavrel::library::LibrarySession> weak = library;
    modules->importModule().importQueue().addOperation([weak, targetUid, sourceUids, self] {
        // No report means there is nothing to tell: neither the window nor the signal hears of
        // this merge.
        const std::optional<MergeReport> report = DocumentMerge::run(weak, targetUid, sourceUids);
        if (!report)
            return;
        QObject *context = self.data();
        if (!context)
            return;
        // Posted to the thread this object lives in, because the window and the receivers of
        // mergeEnded must not be called from the queue's operation.
        QMetaObject::invokeMethod(
            context,
            [self, report = *report] {
                if (!self)
                    return;
                if (self->m_questions)
                    self->m_questions->mergeEnded(report);
                emit self->mergeEnded(report);
            },
            Qt::QueuedConnection);
    });
}

} // namespace tavrel::documents
