/*
 * Runs one import from its source to a saved document. main sets up the Work record and a private
 * context, and inside that context's queue mainImport checks for duplicates, loads the source,
 * creates the record, converts the file and fills in values. Steps report failure by throwing;
 * main then has the half-made document removed, or the existing one released. The bytes stay
 * reserved in the duplicates cache while this goes on, and the reservation ends either as the new
 * document's entry or by release. Each run of the pipeline ends with exactly one outcome.
 */
#include "import/importoperation_p.h"

#include "import/importmodules.h"

#include "library/importjournal.h"
#include "library/kvtavrellibrary.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzstrings.h"
#include "model/appworkspace.h"
#include "model/documentschema.h"
#include "model/documenttags.h"
#include "model/documentvalues.h"
#include "model/exchangerateupdater.h"
#include "model/kvprivatemanagedobjectcontext.h"
#include "model/settingsrecords.h"
#include "model/settingsschema.h"

#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace tavrel::import {

using tavrel::model::DocumentSchema;

KVImportOperation::KVImportOperation(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                     std::shared_ptr<const WebContentRenderer> web)
    : m_library(library), m_web(std::move(web))
{
    if (!library) {
        QZ_LOG_ERROR(QStringLiteral("KVImportOperation: Library is nil"));
        throw std::invalid_argument("KVImportOperation: Library is nil");
    }
    setQueuePriority(QueuePriority::veryLow);
}

KVImportOperation::~KVImportOperation() = default;

// A library that no longer exists counts as closing, so waits that poll this end in either case.
bool KVImportOperation::libraryIsClosing() const
{
    const auto library = m_library.lock();
    return !library || library->isClosing() || library->isClosed();
}

// The steps call this between longer pieces of work. The exception unwinds to main, which does the
// tidying up, so a step may stop here without cleaning anything itself.
void KVImportOperation::checkCancelled() const
{
    if (isCancelled() || libraryIsClosing())
        throw ImportError(ImportErrorCode::operationCancelled);
}

void KVImportOperation::main()
{
    // The early returns down to the private context leave before any record exists, and they don't
    // call onOutcome.
    if (isCancelled())
        return;
    Work w;
    w.library = m_library.lock();
    if (!w.library) {
        QZ_LOG_WARNING(QStringLiteral("#import Library is nil, cannot perform import"));
        return;
    }
    if (w.library->isClosing() || w.library->isClosed()) {
        cancel();
        return;
    }
    const auto moc = w.library->moc();
    if (!moc) {
        QZ_LOG_WARNING(QStringLiteral("#import Library moc is nil, cannot perform import"));
        return;
    }
    w.privateMOC = moc->qzNewPrivateContext();
    // The whole pipeline runs on the private context's queue: every record
    // it touches belongs to that context.
    w.privateMOC->performAndWait([&] {
        try {
            mainImport(w);
            handleSuccessfulImport(w);
        } catch (const ImportError &e) {
            // A closing library throws operationCancelled without the operation itself being
            // cancelled. That sets m_stopped too, but takes the error road below, while a real
            // cancellation adds no message to the session.
            m_stopped = isCancelled() || e.code() == ImportErrorCode::operationCancelled;
            if (isCancelled())
                discardIncompleteDocument(w);
            else
                handleImportError(w, e.description());
        } catch (const std::exception &e) {
            handleImportError(w, QString::fromUtf8(e.what()));
        }
        if (m_outcome == ImportOutcome::notRun)
            m_outcome = ImportOutcome::failed;
        // After a successful import the reservation has become the document's entry and must stay.
        // In the other cases it has to go, or a later import of the same bytes would be taken for
        // a duplicate of one still running.
        if (m_outcome != ImportOutcome::imported)
            releaseReservation(w);
        // Reached after failures as well, so an entry stays open only if the process ends before
        // this point.
        if (w.journalUid)
            if (auto *journal = w.library->importJournal())
                journal->end(*w.journalUid);
        // The record belongs to the private context, so the pointer is dropped before that context
        // is released below.
        w.doc = nullptr;
        if (const auto workspace = moc->workspace())
            workspace->titleCache().invalidateAll();
    });
    w.privateMOC.reset();
    QZ_LOG_INFO(QStringLiteral("#import Import operation finished"));
    if (onOutcome)
        onOutcome(m_outcome);
}

void KVImportOperation::mainImport(Work &w)
{
    checkCancelled();
    prepareExistingObject(w);
    prepareDataFromImportData(w);
    prepareDataFromURL(w);
    checkCancelled();
    // Asked before any record is made, so a skipped file leaves no document behind.
    if (isDuplicate(w)) {
        QZ_LOG_INFO(QStringLiteral("#import ") + (name().isEmpty() ? QStringLiteral("unknown") : name()) +
                    QStringLiteral(" is a duplicate, skipping import."));
        // An import that would select its document skips the duplicate silently. Replacing an
        // existing document's file has this flag off, and there the user is asked.
        if (w.selectAfterImport) {
            m_outcome = ImportOutcome::skipped;
            return;
        }
        checkCancelled();
        if (!askDuplicateImport()) {
            // A cancelled question also comes back as "no"; this check makes it count as a
            // cancellation and not as a skipped file.
            checkCancelled();
            m_outcome = ImportOutcome::skipped;
            return;
        }
    }
    // A source that is refused or cannot be read ends the import before a
    // record is made: a placeholder and its removal would otherwise travel
    // to every installation.
    if (w.context.isRemoteURL)
        loadRemoteSource(w);
    else
        loadLocalSource(w);
    checkCancelled();
    if (!libraryIsWritable(*w.library))
        throw ImportError(ImportErrorCode::libraryReadOnly);
    createDocumentRecord(w);
    checkCancelled();
    if (w.context.isRemoteURL)
        importRemoteURL(w);
    else
        importLocalFile(w);
    if (!w.data || w.data->isEmpty())
        throw ImportError(ImportErrorCode::fileHasNoContent);
    extractFeaturesAndText(w);
    checkCancelled();
    applyFoundValues(w);
    checkCancelled();
    finishDocument(w);
    scheduleTrashIfNeeded(w);
}

// Atomic because the operation's thread reads it while another thread may set a new value. The
// default of 2 minutes is stored as 120000 milliseconds.
std::atomic<std::chrono::milliseconds::rep> KVImportOperation::s_duplicateQuestionDeadline{std::chrono::milliseconds(std::chrono::minutes(2)).count()};

void KVImportOperation::setDuplicateQuestionDeadline(std::chrono::milliseconds deadline)
{
    s_duplicateQuestionDeadline = deadline.count();
}

bool KVImportOperation::askDuplicateImport()
{
    // The question is put to the main thread without waiting on it there;
    // this thread waits for the answer at most the deadline, or until the
    // import is cancelled. No answer keeps the file out: a duplicate is
    // imported only when someone said so.
    struct Answer
    {
        std::mutex lock;
        std::condition_variable given;
        std::optional<bool> value;
    };
    // Shared with the block on the main thread, which may still be showing the question after this
    // thread has given up; a late answer then lands in memory that is still valid.
    const auto answer = std::make_shared<Answer>();
    tavrel::foundation::qzRunOnMainAsync([answer] {
        const bool ok = confirmDuplicateImport();
        {
            // Only the assignment is under the lock. The question itself is asked outside it, so
            // the waiting thread can go on checking for cancellation.
            std::lock_guard guard(answer->lock);
            answer->value = ok;
        }
        answer->given.notify_all();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_duplicateQuestionDeadline.load());
    std::unique_lock guard(answer->lock);
    // Cancelling does not signal the condition, so the wait wakes at least every 200 milliseconds
    // to look. The steady clock keeps the deadline unaffected by changes of the system time.
    while (!answer->value && !isCancelled() && !libraryIsClosing() && std::chrono::steady_clock::now() < deadline)
        answer->given.wait_for(guard, std::chrono::milliseconds(200));
    if (!answer->value)
        QZ_LOG_WARNING(QStringLiteral("#import The duplicate question got no answer in time; the file is not imported"));
    return answer->value.value_or(false);
}

bool KVImportOperation::confirmDuplicateImport()
{
    using tavrel::foundation::qzLocalized;
    return tavrel::foundation::qzConfirm(qzLocalized(QStringLiteral("duplicate.title")),
                                         qzLocalized(QStringLiteral("duplicate.message")));
}

void KVImportOperation::handleSuccessfulImport(Work &w)
{
    // A duplicate left out while an existing document's file was to be
    // replaced: that document is as it was, and nothing was imported.
    if (m_outcome == ImportOutcome::skipped)
        return;
    if (!w.doc) {
        QZ_LOG_DEBUG(QStringLiteral("#import doc is nil, no imports?"));
        // No record and no outcome means nothing was imported, which counts as skipped and not as
        // failed.
        if (m_outcome == ImportOutcome::notRun)
            m_outcome = ImportOutcome::skipped;
        return;
    }
    // Busy is cleared before the save, so the parent context receives the document as finished.
    const bool select = w.selectAfterImport;
    w.doc->setBusy(false);
    w.doc->setStatusMessage(QString());
    w.privateMOC->qzSaveToParent();
    const QString uid = w.doc->uid();
    // Set before the identifier is checked: the document is saved by now, so even without one the
    // import counts as done and main keeps the reservation.
    m_outcome = ImportOutcome::imported;
    if (uid.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#import Error during import: could not retrieve docUID"));
        return;
    }
    m_documentUID = uid;
    // The reservation of the source bytes becomes this document's entry at
    // once, not only when the engine has written the change.
    for (const QString &asset : {w.doc->asset(), w.doc->assetOriginal()})
        if (!asset.isEmpty())
            w.library->duplicatesCache().setDuplicate(asset, uid);
    // The block may run after the library has closed, so it holds the library weakly and checks it
    // again. It also looks the record up by its identifier in the main context, because w.doc
    // belongs to the private one.
    const std::weak_ptr<tavrel::library::KVTavrelLibrary> weakLibrary = w.library;
    const ImportSessionPtr session = importSession;
    tavrel::foundation::qzRunOnMainAsync([weakLibrary, session, uid, select] {
        const auto library = weakLibrary.lock();
        if (!library || library->isClosing() || library->isClosed() || !library->moc())
            return;
        if (select) {
            if (DocumentSchema *doc = DocumentSchema::qzGetRecord(library->moc().get(), uid))
                if (const auto updater = library->exchangeRateUpdater())
                    updater->asyncUpdateExchangeRateForDocument(*doc);
        }
        auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
        QVariantMap info;
        info.insert(QStringLiteral("docUID"), uid);
        info.insert(QStringLiteral("session"), session ? QVariant::fromValue(session) : QVariant());
        center.post(tavrel::foundation::qz_didImportItem, QVariant(), info);
        if (ImportModules *modules = ImportModules::of(*library))
            emit modules->importModule().documentImported(uid, select);
    });
}

// The entry reads "title: message". The title comes from the document, then from the file name of
// the address, and is "Unknown" if both are empty. The title has to be read before the record is
// discarded at the end.
void KVImportOperation::handleImportError(Work &w, const QString &message)
{
    QZ_LOG_WARNING(QStringLiteral("Error during import: ") + message);
    QString title;
    if (w.doc)
        title = w.doc->title();
    if (title.isEmpty() && url)
        title = url->fileName();
    const QString entry = (title.isEmpty() ? QStringLiteral("Unknown") : title) + QStringLiteral(": ") + message;
    m_errorEntry = entry;
    m_outcome = ImportOutcome::failed;
    // Reported at once, not from the main loop: the closing step reads the
    // batch after the barrier and must find every failure there.
    if (importSession)
        importSession->addErrorMessage(entry);
    discardIncompleteDocument(w);
}

// Undoes a record that createDocumentRecord marked busy. A new document is deleted; one whose file
// was to be replaced only loses its busy mark. A document that isn't busy is left alone, as when
// an existing one was found but work on it had not begun.
void KVImportOperation::discardIncompleteDocument(Work &w)
{
    if (m_outcome == ImportOutcome::notRun)
        m_outcome = ImportOutcome::failed;
    if (!w.doc || !w.doc->busy())
        return;
    w.doc->setBusy(false);
    if (!w.replacesExisting)
        w.privateMOC->deleteObject(w.doc);
    w.privateMOC->qzSaveToParent();
    w.doc = nullptr;
}

void KVImportOperation::releaseReservation(Work &w)
{
    // The content's size and checksum name the entry, and the reservation says whose it is.
    // Calling this again does nothing, since the reservation is cleared.
    if (w.reservation && w.reservedContent && w.library)
        w.library->duplicatesCache().release(w.reservedContent->size, w.reservedContent->checksum, *w.reservation);
    w.reservation.reset();
}

// ---------------------------------------------------------------- duplicates

bool KVImportOperation::isDuplicate(Work &w)
{
    if (!importSession) {
        QZ_LOG_ERROR(QStringLiteral("Import session is nil in import operation"));
        return false;
    }
    std::optional<tavrel::storage::AssetContent> content;
    // A source that can't be read is not treated as a duplicate here; the error comes up when it
    // is loaded.
    try {
        if (w.assetOriginal)
            content = tavrel::storage::AssetContent::fromFile(*w.assetOriginal);
        else if (w.originalData)
            content = tavrel::storage::AssetContent(*w.originalData, std::nullopt, std::nullopt);
    } catch (const std::exception &) {
        QZ_LOG_WARNING(QStringLiteral("#import findDuplicate could not read the source"));
    }
    if (!content)
        return false;
    // Looking up and reserving are one call, so of two imports with the same bytes the later one
    // can find the earlier.
    const auto lookup = w.library->duplicatesCache().findOrReserve(content->size, content->checksum);
    if (lookup.reservation) {
        w.reservedContent = content;
        w.reservation = lookup.reservation;
    }
    if (!lookup.uid)
        return false;
    const QString uid = *lookup.uid;
    const auto *settings = tavrel::model::qzSettingsSingleton(w.privateMOC.get());
    // With detection switched off a known file is let in again, even if the import it matches is
    // still running.
    if (settings && !settings->sDuplicateDetection()) {
        QZ_LOG_INFO(QStringLiteral("Duplicate detection disabled, allowing import of duplicate: ") + uid);
        return false;
    }
    DocumentSchema *earlier = DocumentSchema::qzGetRecordIncludingDeleted(w.privateMOC.get(), uid);
    // No record: another import of the same bytes is still under way.
    if (!earlier)
        return true;
    // A document the user deleted is not kept against a new import of its
    // file, whichever road the file takes: it comes in again as a new
    // document.
    if (earlier->deleted_().value_or(false)) {
        QZ_LOG_INFO(QStringLiteral("#import earlier document of the file was deleted, importing again"));
        return false;
    }
    // With a source identifier in the session the earlier document is left untouched. Otherwise it
    // is moved into this import's group, and in manual mode taken out of the archive.
    if (importSession->sourceID)
        return true;
    if (earlier->qzIsArchived() && importSession->isManualMode)
        earlier->setQzIsArchived(false);
    earlier->setImportGroupDate(importSession->date());
    earlier->setStatusCode(333);
    w.privateMOC->qzSaveToParent();
    tavrel::foundation::qzRunOnMainAsync(
        [] { tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldUpdateView); });
    return true;
}

// ---------------------------------------------------------------- the record

void KVImportOperation::createDocumentRecord(Work &w)
{
    if (!w.privateMOC)
        throw ImportError(ImportErrorCode::noPrivateMOC);
    // When a file is replaced, prepareExistingObject has already set the record, so its title,
    // notes, date, currency and tags stay as they are.
    if (!w.doc) {
        w.doc = tavrel::model::qzNewDocument(w.privateMOC.get());
        if (!w.doc)
            throw ImportError(ImportErrorCode::documentCreationFailed);
        if (url && !url->fileName().isEmpty())
            w.doc->setTitle(url->fileName());
        // Notes of the session take precedence over the comment read from the file.
        if (importSession && importSession->notes)
            w.doc->setNotes(*importSession->notes);
        else if (w.context.notes)
            w.doc->setNotes(*w.context.notes);
        w.doc->setImportGroupDate(importSession ? importSession->date() : QDateTime::currentDateTimeUtc());
        w.doc->setCurrencyCode(tavrel::model::defaultCurrencyCode(*w.doc));
        tavrel::model::qzSetTags(*w.doc, w.context.tagNames.value_or(QStringList()));
    }
    // From here until success the record counts as incomplete; this mark is what
    // discardIncompleteDocument looks for after an exception.
    w.doc->setBusy(true);
    // Only a source that is not a local file leaves its address, and an address already set is not
    // overwritten.
    if (w.doc->urlString().isEmpty() && !(w.assetOriginal && !w.assetOriginal->isEmpty()) && url)
        w.doc->setUrlString(url->toString(QUrl::FullyEncoded));
    checkCancelled();
    w.privateMOC->qzSaveToParent();
    // Should this run end before the import does, the next opening learns
    // from the journal what to tidy up and what to import again.
    if (auto *journal = w.library->importJournal(); journal && !w.doc->uid().isEmpty()) {
        // Begun only after the save, so the journal names a document that is already in the parent
        // context. w.journalUid lets main end the entry even after the record is gone.
        w.journalUid = w.doc->uid();
        journal->begin(*w.journalUid, url, w.replacesExisting);
    }
}

} // namespace tavrel::import
