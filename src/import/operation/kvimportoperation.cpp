#include "import/operation/kvimportoperation.h"
#include "import/operation/importfile.h"
#include "import/operation/importload.h"
#include "import/operation/earlyasset.h"
#include "import/operation/importassets.h"
#include "import/importcontract.h"


#include "library/importjournal.h"
#include "library/duplicatecache.h"
#include "library/librarysession.h"

#include "foundation/librarychanges.h"
#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzstrings.h"
#include "model/context/appworkspace.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documentvalues.h"
#include "model/context/exchangerateupdater.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "storage/qzlibraryassets.h"

#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace tavrel::import {

using tavrel::model::DocumentSchema;

KVImportOperation::KVImportOperation(std::shared_ptr<tavrel::library::LibrarySession> session,
                                     std::shared_ptr<const WebContentRenderer> web)
    : m_session(std::move(session)), m_web(std::move(web))
{
    if (!m_session) {
        QZ_LOG_ERROR(QString(contract::logLibraryMissing));
        throw std::invalid_argument(contract::logLibraryMissing.data());
    }
    setQueuePriority(QueuePriority::veryLow);
}

KVImportOperation::~KVImportOperation() = default;

bool KVImportOperation::libraryIsClosing() const
{
    return !m_session->isOpen();
}

const tavrel::model::SettingsSchema *KVImportOperation::settings(tavrel::model::KVPrivateManagedObjectContext &moc) const
{
    if (!m_settings)
        m_settings = tavrel::model::qzSettingsSingleton(&moc);
    return *m_settings;
}

void KVImportOperation::checkCancelled() const
{
    if (isCancelled() || libraryIsClosing())
        throw ImportError(ImportErrorCode::operationCancelled);
}

int importWorkers()
{
    return std::clamp(QThread::idealThreadCount(), 4, 8);
}

namespace {

const QString kIsReady = QStringLiteral("isReady");
const QString kIsExecuting = QStringLiteral("isExecuting");
const QString kIsFinished = QStringLiteral("isFinished");

// The threads that run the imports' work, shared by every library's queue
// and never deleted: each keeps its script context for the next import
// (scriptcontextpool.h), and a pool going away would wait for work that
// may be waiting for the main thread.
QThreadPool &importThreads()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(importWorkers());
        return threads;
    }();
    return *pool;
}

// The document an import just saved, as the main context holds it since the
// save: taken by its row, not looked up by its uid in the store again.
DocumentSchema *keptDocument(tavrel::model::ManagedObjectContext &moc, const tavrel::model::ObjectID &id,
                             const QString &uid)
{
    auto *doc = dynamic_cast<DocumentSchema *>(moc.existingObject(id));
    if (!doc || doc->qzIsDeleted() || doc->uid() != uid)
        return DocumentSchema::qzGetRecord(&moc, uid);
    return doc;
}

} // namespace

// One run of the pipeline, carried from its work to its end, which comes on
// another thread when the run waited for its save.
struct KVImportOperation::Run
{
    std::shared_ptr<tavrel::model::ManagedObjectContext> mainContext;
    std::shared_ptr<tavrel::model::KVPrivateManagedObjectContext> moc;
    ImportFile file;
    ImportOutcome outcome = ImportOutcome::failed;
    std::optional<QString> failure;
};

bool KVImportOperation::isExecuting() const
{
    return m_state.load() == RunState::executing;
}

bool KVImportOperation::isFinished() const
{
    return m_state.load() == RunState::finished;
}

void KVImportOperation::setRunState(RunState next)
{
    const auto keyOf = [](RunState state) {
        return state == RunState::ready ? kIsReady : state == RunState::executing ? kIsExecuting : kIsFinished;
    };
    announceStateChange(keyOf(m_state.load()), keyOf(next), [&] { m_state = next; });
}

void KVImportOperation::start()
{
    // A second start (by a caller and a queue, say) must not run the work twice.
    if (m_begun.exchange(true))
        return;
    if (isCancelled()) {
        setRunState(RunState::finished);
        return;
    }
    setRunState(RunState::executing);
    const auto self = std::static_pointer_cast<KVImportOperation>(shared_from_this());
    importThreads().start([self] { self->work(); });
}

void KVImportOperation::attempt(Run &run, const std::function<ImportOutcome()> &step)
{
    run.outcome = ImportOutcome::failed;
    try {
        run.outcome = step();
    } catch (const ImportError &e) {
        m_stopped = isCancelled() || e.code() == ImportErrorCode::operationCancelled;
        // A cancelled import leaves no entry in its batch.
        if (!isCancelled())
            run.failure = e.description();
    } catch (const std::exception &e) {
        run.failure = QString::fromUtf8(e.what());
    }
}

void KVImportOperation::work()
{
    if (isCancelled() || libraryIsClosing()) {
        cancel();
        setRunState(RunState::finished);
        return;
    }
    const auto self = std::static_pointer_cast<KVImportOperation>(shared_from_this());
    const auto run = std::make_shared<Run>();
    run->mainContext = m_session->context();
    run->moc = run->mainContext->qzNewPrivateContext();
    bool saving = false;
    // The whole pipeline runs on the private context's queue: every record
    // it touches belongs to that context.
    run->moc->performAndWait([&] {
        attempt(*run, [&] { return runPipeline(run->file, *run->moc); });
        if (run->outcome != ImportOutcome::imported) {
            settle(*run);
            return;
        }
        // The document is kept only once the store holds it; this thread
        // takes the next file meanwhile instead of waiting for the main
        // thread's write. The operation stays executing until the end, so
        // the queue's count, its barriers and the batch's end still come
        // after the save.
        saving = true;
        // The file's bytes are not needed after the save: a queue's worth of
        // imports waiting for theirs holds no more than their records.
        run->file.source = {};
        run->file.content = {};
        run->moc->qzSaveToParentThen([self, run](bool saved) {
            // Told on the main thread, in the middle of its write. The store
            // holds the document from here on: a close before the rest has
            // run must not hand its file over again at the next opening.
            if (saved && self->importSession && self->url)
                self->importSession->noteSettled(*self->url);
            tavrel::foundation::qzOperationThreadPool().start([self, run, saved] { self->afterSave(run, saved); });
        });
    });
    if (!saving)
        end(run);
}

void KVImportOperation::afterSave(const std::shared_ptr<Run> &run, bool saved)
{
    run->moc->performAndWait([&] {
        attempt(*run, [&] { return keep(run->file, saved); });
        settle(*run);
    });
    end(run);
}

void KVImportOperation::settle(Run &run)
{
    ImportFile &file = run.file;
    tavrel::model::KVPrivateManagedObjectContext &moc = *run.moc;
    bool endStored = true;
    if (run.outcome != ImportOutcome::imported) {
        run.outcome = run.failure || isCancelled() ? ImportOutcome::failed : run.outcome;
        if (run.failure) {
            QZ_LOG_WARNING(contract::logErrorDuringImport + *run.failure);
            m_errorEntry = errorEntryFor(file, *run.failure);
            // Reported at once, not from the main loop: the closing step
            // reads the batch after the barrier and must find every
            // failure there.
            if (importSession)
                importSession->addErrorMessage(*m_errorEntry);
        }
        endStored = discardIncompleteDocument(file.record, moc);
        releaseReservation(file);
    }
    // Cut off by the close before its end reached the store, the import
    // keeps its journal entry: the next opening removes what it left
    // and hands its source to the import again.
    if (file.record.journalUid && (endStored || !libraryIsClosing()))
        m_session->importJournal().end(*file.record.journalUid);
    file.record.doc = nullptr;
    if (const auto workspace = run.mainContext->workspace())
        workspace->titleCache().invalidateAll();
}

void KVImportOperation::end(const std::shared_ptr<Run> &run)
{
    const ImportOutcome outcome = run->outcome;
    run->moc.reset();
    run->mainContext.reset();
    m_outcome = outcome;
    QZ_LOG_INFO(QString(contract::logOperationFinished));
    if (onOutcome)
        onOutcome(m_outcome);
    setRunState(RunState::finished);
}

ImportOutcome KVImportOperation::runPipeline(ImportFile &file, tavrel::model::KVPrivateManagedObjectContext &moc)
{
    checkCancelled();
    file.record = prepareExistingObject(moc);
    file.source = locateSource();
    checkCancelled();
    Duplicate duplicate = findDuplicate(file.source, moc);
    file.reservation = std::move(duplicate.reservation);
    if (duplicate.found) {
        QZ_LOG_INFO(contract::logTopic + (name().isEmpty() ? QString(contract::logUnnamed) : name()) + contract::logIsDuplicate);
        if (!file.record.replacesExisting)
            return ImportOutcome::skipped;
        checkCancelled();
        // Left out, an existing document stays as it was.
        if (!askDuplicateImport()) {
            checkCancelled();
            return ImportOutcome::skipped;
        }
    }
    // A source that is refused or cannot be read ends the import before a
    // record is made: a placeholder and its removal would otherwise travel
    // to every installation.
    readSource(file.source);
    checkCancelled();
    if (!libraryIsWritable(librarySession()))
        throw ImportError(ImportErrorCode::libraryReadOnly);
    createDocumentRecord(file.source, file.record, moc);
    checkCancelled();
    file.content = convert(file.source, file.record);
    if (file.content.data.isEmpty())
        throw ImportError(ImportErrorCode::fileHasNoContent);
    EarlyAsset early;
    startStoringAsset(file.source, file.content, file.record, early);
    const std::optional<QVariantMap> features = recognise(file.content, file.record, moc);
    checkCancelled();
    if (features)
        applyFoundValues(*features, file.content, file.record, moc);
    checkCancelled();
    if (!file.source.isRemote && file.record.doc->urlString().isEmpty() && file.source.path)
        file.record.doc->setUrlString(QUrl::fromLocalFile(*file.source.path).toString(QUrl::FullyEncoded));
    storeAssets(file.source, file.content, file.record, early);
    scheduleTrashIfNeeded(file.source);
    // Saved by the caller, which keeps it (keep()) once the store holds it.
    file.record.doc->setBusy(false);
    file.record.doc->setStatusMessage(QString());
    return ImportOutcome::imported;
}

std::atomic<std::chrono::milliseconds::rep> KVImportOperation::s_duplicateQuestionDeadline{std::chrono::milliseconds(std::chrono::minutes(2)).count()};

void KVImportOperation::setDuplicateQuestionDeadline(std::chrono::milliseconds deadline)
{
    s_duplicateQuestionDeadline = deadline.count();
}

bool KVImportOperation::askDuplicateImport() const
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
    const auto answer = std::make_shared<Answer>();
    tavrel::foundation::qzRunOnMainAsync([answer, alerts = m_session->alerts()] {
        const bool ok = confirmDuplicateImport(*alerts);
        {
            std::lock_guard guard(answer->lock);
            answer->value = ok;
        }
        answer->given.notify_all();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_duplicateQuestionDeadline.load());
    std::unique_lock guard(answer->lock);
    while (!answer->value && !isCancelled() && !libraryIsClosing() && std::chrono::steady_clock::now() < deadline)
        answer->given.wait_for(guard, std::chrono::milliseconds(200));
    if (!answer->value)
        QZ_LOG_WARNING(QStringLiteral("#import The duplicate question got no answer in time; the file is not imported"));
    return answer->value.value_or(false);
}

bool KVImportOperation::confirmDuplicateImport(tavrel::foundation::QzAlertPresenter &alerts)
{
    using tavrel::foundation::qzLocalized;
    return tavrel::foundation::qzConfirm(alerts, qzLocalized(QString(contract::duplicateTitleKey)),
                                         qzLocalized(QString(contract::duplicateMessageKey)));
}

ImportOutcome KVImportOperation::keep(ImportFile &file, bool saved)
{
    DocumentSchema *doc = file.record.doc;
    const bool select = !file.record.replacesExisting;
    if (!saved) {
        // Nothing of this import lasts: either the close let the store go
        // first, or the store refused the document (a full data disk). Left
        // in the main context it would be listed as imported while the
        // answer says it was not saved, and its files would outlive it; it
        // is taken back with them instead.
        doc->setBusy(true);
        throw ImportError(libraryIsClosing() ? ImportErrorCode::operationCancelled : ImportErrorCode::documentNotSaved);
    }
    const QString uid = doc->uid();
    if (uid.isEmpty()) {
        QZ_LOG_WARNING(QString(contract::logNoDocumentUid));
        return ImportOutcome::imported;
    }
    m_documentUID = uid;
    // The reservation of the source bytes becomes this document's entry at
    // once, not only when the engine has written the change.
    for (const QString &asset : {doc->asset(), doc->assetOriginal()})
        if (!asset.isEmpty())
            m_session->duplicates().setDuplicate(asset, uid);
    const std::weak_ptr<tavrel::library::LibrarySession> weakLibrary = m_session;
    const ImportSessionPtr session = importSession;
    const tavrel::model::ObjectID id = doc->objectID();
    tavrel::foundation::qzRunOnMainAsync([weakLibrary, session, uid, id, select, imported = onDocumentImported] {
        const auto library = weakLibrary.lock();
        if (!library || !library->isOpen())
            return;
        if (select) {
            if (DocumentSchema *doc = keptDocument(*library->context(), id, uid))
                if (const auto &updater = library->exchangeRates())
                    updater->asyncUpdateExchangeRateForDocument(*doc);
        }
        auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
        QVariantMap info;
        info.insert(QString(contract::keyDocumentUid), uid);
        info.insert(QString(contract::keySession), session ? QVariant::fromValue(session) : QVariant());
        center.post(tavrel::foundation::qz_didImportItem, QVariant(), info);
        if (imported)
            imported(uid, select, !session || (!session->sourceID && session->claimShownDocument()));
    });
    return ImportOutcome::imported;
}

QString KVImportOperation::errorEntryFor(const ImportFile &file, const QString &message) const
{
    QString title;
    if (file.record.doc)
        title = file.record.doc->title();
    if (title.isEmpty() && url)
        title = url->fileName();
    return (title.isEmpty() ? QString(contract::untitledEntry) : title) + contract::entrySeparator + message;
}

bool KVImportOperation::discardIncompleteDocument(ImportRecord &record, tavrel::model::KVPrivateManagedObjectContext &moc) const
{
    if (!record.doc || !record.doc->busy())
        return true;
    record.doc->setBusy(false);
    if (!record.replacesExisting) {
        // A new document's files are this import's own: no other document
        // names them.
        if (const auto &assets = m_session->libraryAssets())
            for (const QString &asset : {record.doc->asset(), record.doc->assetOriginal()})
                if (!asset.isEmpty())
                    assets->discardUnreferencedAsset(asset);
        moc.deleteObject(record.doc);
    }
    const bool stored = moc.qzSaveToParent();
    record.doc = nullptr;
    return stored;
}

void KVImportOperation::releaseReservation(ImportFile &file) const
{
    if (file.reservation)
        m_session->duplicates().release(file.reservation->content.size, file.reservation->content.checksum,
                                               file.reservation->token);
    file.reservation.reset();
}

// ---------------------------------------------------------------- duplicates

Duplicate KVImportOperation::findDuplicate(ImportSource &source, tavrel::model::KVPrivateManagedObjectContext &moc) const
{
    Duplicate result;
    if (!importSession) {
        QZ_LOG_ERROR(QStringLiteral("Import session is nil in import operation"));
        return result;
    }
    // Only the size and the checksum of the content are asked for here.
    std::optional<tavrel::storage::AssetContent> content;
    try {
        if (source.path && localFileIsHere(*source.path)) {
            // Read as the import reads it, once: what this check hashes is
            // what is imported. A file that cannot be read now is read
            // again, and its failure reported, when the import reads its
            // source.
            source.fileBytes = readImportFile(*source.path);
            content = tavrel::storage::AssetContent(*source.fileBytes, std::nullopt, std::nullopt);
            source.checksum = ImportSource::Checksum{*source.fileBytes, content->checksum};
        } else if (source.path) {
            content = tavrel::storage::AssetContent::fromFile(*source.path);
        } else if (source.bytes) {
            content = tavrel::storage::AssetContent(*source.bytes, std::nullopt, std::nullopt);
            source.checksum = ImportSource::Checksum{*source.bytes, content->checksum};
        }
    } catch (const std::exception &) {
        QZ_LOG_WARNING(QStringLiteral("#import findDuplicate could not read the source"));
    }
    if (!content)
        return result;
    const auto lookup = m_session->duplicates().findOrReserve(content->size, content->checksum);
    if (lookup.reservation)
        result.reservation = ImportReservation{*content, *lookup.reservation};
    if (!lookup.uid)
        return result;
    const QString uid = *lookup.uid;
    const auto *settings = this->settings(moc);
    if (settings && !settings->sDuplicateDetection()) {
        QZ_LOG_INFO(QStringLiteral("Duplicate detection disabled, allowing import of duplicate: ") + uid);
        return result;
    }
    DocumentSchema *earlier = DocumentSchema::qzGetRecordIncludingDeleted(&moc, uid);
    // No record: another import of the same bytes is still under way.
    result.found = true;
    if (!earlier)
        return result;
    // A document the user deleted is not kept against a new import of its
    // file, whichever road the file takes: it comes in again as a new
    // document.
    if (earlier->deleted_().value_or(false)) {
        QZ_LOG_INFO(QStringLiteral("#import earlier document of the file was deleted, importing again"));
        result.found = false;
        return result;
    }
    if (importSession->sourceID)
        return result;
    tavrel::foundation::LibraryChanges found;
    found.source = tavrel::foundation::LibraryChanges::Source::import;
    tavrel::foundation::LibraryChanges::Record record{uid, DocumentSchema::staticEntityName(),
                                                     tavrel::foundation::LibraryChanges::Kind::updated,
                                                     {QStringLiteral("importGroupDate"), QStringLiteral("statusCode")}};
    if (earlier->qzIsArchived() && importSession->isManualMode) {
        earlier->setQzIsArchived(false);
        record.keys << QStringLiteral("archived");
    }
    earlier->setImportGroupDate(importSession->date());
    earlier->setStatusCode(contract::statusFoundAgain);
    moc.qzSaveToParent();
    // The windows show it at once where it belongs now; the store's save
    // announces it again later.
    found.records.push_back(std::move(record));
    tavrel::foundation::qzRunOnMainAsync([found = std::move(found)] {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didUpdateRecords,
                                                                       QVariant::fromValue(found));
    });
    return result;
}

// ---------------------------------------------------------------- the record

void KVImportOperation::createDocumentRecord(const ImportSource &source, ImportRecord &record,
                                             tavrel::model::KVPrivateManagedObjectContext &moc) const
{
    if (!record.doc) {
        record.doc = tavrel::model::qzNewDocument(&moc, settings(moc));
        if (!record.doc)
            throw ImportError(ImportErrorCode::documentCreationFailed);
        DocumentSchema &doc = *record.doc;
        if (url && !url->fileName().isEmpty())
            doc.setTitle(url->fileName());
        if (importSession && importSession->notes)
            doc.setNotes(*importSession->notes);
        else if (source.notes)
            doc.setNotes(*source.notes);
        doc.setImportGroupDate(importSession ? importSession->date() : QDateTime::currentDateTimeUtc());
        doc.setCurrencyCode(tavrel::model::defaultCurrencyCode(doc));
        tavrel::model::qzSetTags(doc, source.tagNames.value_or(QStringList()));
    }
    record.doc->setBusy(true);
    if (record.doc->urlString().isEmpty() && !(source.path && !source.path->isEmpty()) && url)
        record.doc->setUrlString(url->toString(QUrl::FullyEncoded));
    checkCancelled();
    // Should this run end before the import does, the next opening learns
    // from the journal what to tidy up and what to import again. Noted
    // before the busy document reaches the store: a run killed between the
    // two would leave a document of a title only that no entry names.
    if (!record.doc->uid().isEmpty()) {
        record.journalUid = record.doc->uid();
        librarySession().importJournal().begin(*record.journalUid, url, record.replacesExisting);
    }
    // Nothing here depends on this save's outcome (a failed write leaves the
    // busy document in the main context for the next one): the import goes
    // on at once, while the main thread takes the busy document in and
    // writes it.
    moc.qzHandToParent();
}

} // namespace tavrel::import
