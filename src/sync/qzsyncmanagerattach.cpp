#include "sync/qzsyncmanager.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "model/store/recordstore.h"
#include "storage/transactionfile.h"
#include "sync/changeapplier.h"
#include "sync/changeline.h"
#include "sync/damagedfiles.h"
#include "sync/modelrecordstore.h"
#include "sync/synccontract.h"
#include "sync/syncfilestore.h"
#include "sync/syncschema.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QSet>

#include <thread>

// The manager's joining of the record context and its store: what an
// earlier process, a rebuild or a damaged file left unsent goes out before
// anything new (the durability order in qzsyncmanager.h relies on it).

namespace tavrel::sync {

void QzSyncManager::attach(SyncContext &context)
{
    m_context = &context;
    if (!m_ownReplay.empty()) {
        ChangeApplier applier(m_state, context);
        for (const auto &[index, bytes] : m_ownReplay) {
            try {
                const auto transaction = tavrel::storage::parseTransactionFile(bytes, true, fields::isAmount);
                for (const QJsonValue &line : transaction.lines) {
                    const QJsonObject change = line.toObject();
                    const QString uid = change.value(contract::idKey).toString();
                    if (uid.isEmpty())
                        continue;
                    QSet<QString> keys;
                    applier.applySingleChange(change, uid, change.value(contract::versionKey).toInteger(),
                                              transaction.header.t, m_state.config.localClientId, keys);
                }
            } catch (const tavrel::storage::QzTransactionException &) {
                QZ_LOG_WARNING(QStringLiteral("#sync Own file %1 could not be read again").arg(index));
            }
        }
        m_ownReplay.clear();
        context.save(ChangeOrigin::remote);
    }
    sendReplacedJournal(context);
    checkOwnFiles();
    sendJournal();
}

void QzSyncManager::sendReplacedJournal(SyncContext &context)
{
    const std::optional<ReplacedStore> replaced = std::exchange(m_replacedStore, std::nullopt);
    if (!replaced || !QFile::exists(replaced->databasePath))
        return;
    // A process that ended before its first sync left no status that the
    // next opening could trust, and that opening rebuilds: the change sets
    // the old store journalled would go with it.
    const tavrel::model::CoreDataSetupResult setup =
        tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(replaced->databasePath);
    if (!setup) {
        QZ_LOG_WARNING(QStringLiteral("#sync The replaced store could not be read for unsent changes: ")
                       + setup.errorString);
        return;
    }
    std::vector<QJsonObject> lines;
    std::int64_t timestamp = QDateTime::currentSecsSinceEpoch();
    qsizetype sets = 0;
    {
        ModelRecordStore old(setup.context);
        for (ModelRecordStore::JournalEntry &entry : old.journalEntries()) {
            // Noted for a file of the old client that is stored: it went out
            // in it. Without the old client's name the set goes out again;
            // it carries the values that file carried.
            bool stored = false;
            if (entry.mark >= 0 && replaced->clientId) {
                try {
                    stored = m_state.files->readTransactionFile(*replaced->clientId, entry.mark).has_value();
                } catch (const SyncStoreError &) {
                    stored = false;
                }
            }
            if (stored)
                continue;
            std::vector<QJsonObject> more = m_collector->collectLocalChanges(entry.changes, {}, &timestamp);
            lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            ++sets;
        }
    }
    if (const std::shared_ptr<tavrel::model::RecordStore> store = setup.context->persistentStoreCoordinator())
        store->close();
    if (lines.empty())
        return;
    QZ_LOG_INFO(QStringLiteral("#sync Sending %1 change set(s) the replaced store had not sent").arg(sets));
    // This installation's own changes, in the new store as well.
    ChangeApplier applier(m_state, context);
    for (const QJsonObject &line : lines) {
        const QString uid = line.value(contract::idKey).toString();
        QSet<QString> keys;
        applier.applySingleChange(line, uid, line.value(contract::versionKey).toInteger(), timestamp,
                                  m_state.config.localClientId, keys);
    }
    context.save(ChangeOrigin::remote);
    // Stored before the old store is removed; the coordinated storage takes
    // no writes on the main thread. A failed write keeps the lines for the
    // next one.
    std::thread writer([&] { m_collector->writeTransaction(lines, timestamp); });
    writer.join();
}

void QzSyncManager::checkOwnFiles()
{
    if (!m_state.files)
        return;
    // Reading every own file takes a while in a large library: on the write
    // queue, whose storage access the coordinated storage takes, the opening
    // does not wait for it, and the file count it sees is the one writes
    // left.
    m_writeQueue.addOperation([this] {
        std::int64_t localIndex = 0;
        std::optional<QString> localPreviousHash;
        m_state.status.with([&](SyncStatus &s) {
            localIndex = s.localIndex;
            localPreviousHash = s.localPreviousHash;
        });
        std::vector<DamagedFile> damaged =
            checkOwnFilesAtOpening(*m_state.files, m_state.config.localClientId, localIndex, localPreviousHash,
                                   m_state.config.deviceFolderPath + QStringLiteral("/own-files-checked.json"));
        if (damaged.empty())
            return;
        tavrel::foundation::qzRunOnMainAsync(this, [this, damaged = std::move(damaged)] {
            if (!m_shutDown && m_context && !m_state.closing.load())
                restateDamagedOwnFiles(*m_context, damaged);
        });
    });
}

void QzSyncManager::restateDamagedOwnFiles(SyncContext &context, const std::vector<DamagedFile> &damaged)
{
    const QString clientId = m_state.config.localClientId;
    // Which records a damaged file touched is known only from the file
    // itself: what this installation last wrote of every record goes out
    // again. More than the file held, and a reader that has those values
    // already changes nothing. The first restating file carries them for
    // every damaged file; the others only name theirs, and a reader reaches
    // them through the first.
    const QSet<QString> all = context.allUids();
    QStringList uids(all.begin(), all.end());
    uids.sort();
    std::vector<QJsonObject> restated;
    for (const QString &uid : uids)
        if (SyncRecord *record = context.find(uid)) {
            std::vector<QJsonObject> more = m_collector->restateOwnFields(*record);
            restated.insert(restated.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
    // Records removed for good are gone from the store: the status kept
    // their removal lines, which carry their kind, so that a reader that
    // never had the record notes it as removed and does not hold the line
    // as waiting for it.
    const SyncStatus status = m_state.status.copy();
    for (auto it = status.ownPurges.begin(); it != status.ownPurges.end(); ++it)
        restated.push_back(removalLine(it.key(), it->kind, it->version));
    for (const DamagedFile &file : damaged) {
        std::vector<QJsonObject> lines = std::exchange(restated, {});
        // A write that fails leaves the file unrestated: the next opening
        // finds it again.
        m_writeQueue.addOperation([this, lines = std::move(lines), file, clientId] {
            if (!m_collector->writeTransaction(lines, QDateTime::currentSecsSinceEpoch(), {}, file))
                return;
            QZ_LOG_USER_WARNING_HELP(QStringLiteral("Sync: The transaction file %1.%2 of this installation is damaged; "
                                                    "its changes are written again so the other installations can go on.")
                                         .arg(clientId)
                                         .arg(file.index),
                                     "sync");
        });
    }
}

ModelRecordStore *QzSyncManager::journalStore() const
{
    return static_cast<ModelRecordStore *>(m_journalStore.data());
}

void QzSyncManager::sendJournal()
{
    // Once the store is both connected and attached, whichever comes last.
    ModelRecordStore *store = journalStore();
    if (m_journalReplayed || !store || m_context != static_cast<SyncContext *>(store))
        return;
    m_journalReplayed = true;
    // Own files up to here are in the folder (set-up moved past every one
    // found): an entry noted for one of them went out in it.
    const std::int64_t written = m_state.status.copy().localIndex;
    std::vector<std::int64_t> sent;
    std::vector<std::int64_t> unsent;
    std::vector<QJsonObject> lines;
    std::int64_t timestamp = QDateTime::currentSecsSinceEpoch();
    for (ModelRecordStore::JournalEntry &entry : store->journalEntries()) {
        if (entry.mark >= 0 && entry.mark < written) {
            sent.push_back(entry.id);
            continue;
        }
        // Already announced by the installation that saved them.
        std::vector<QJsonObject> more = m_collector->collectLocalChanges(entry.changes, {}, &timestamp);
        lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        unsent.push_back(entry.id);
    }
    if (!sent.empty())
        store->forgetJournal(sent);
    if (unsent.empty()) {
        // Otherwise they leave with the save that stamps the file below.
        if (!sent.empty())
            store->save(ChangeOrigin::remote);
        return;
    }
    QZ_LOG_INFO(QStringLiteral("#sync Sending %1 change set(s) saved but not sent before").arg(unsent.size()));
    queueWrite(std::move(lines), timestamp, std::move(unsent));
}

void QzSyncManager::forgetStoredJournal()
{
    std::vector<std::int64_t> entries;
    {
        std::lock_guard guard(m_journalLock);
        entries.swap(m_journalStored);
    }
    ModelRecordStore *store = journalStore();
    if (store && !entries.empty())
        store->forgetJournal(entries);
}

void QzSyncManager::connectStore(ModelRecordStore &store)
{
    QPointer<QzSyncManager> self(this);
    store.setObserver([self](const ChangeSet &changes) {
        if (self)
            self->handleChangeSet(changes);
    });
    store.setAfterSave([self] {
        if (self)
            self->storeSaved();
    });
    store.setHoldStamps([self] { return self && self->holdsStamps(); });
    m_storeHoldsStamps = true;
    m_journalStore = &store;
    store.enableJournal();
    sendJournal();
}

} // namespace tavrel::sync
