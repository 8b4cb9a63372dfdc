#include "sync/transactionreader.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "storage/qzconflictversions.h"
#include "sync/damagedfiles.h"
#include "sync/synccontract.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tavrel::sync {

namespace {

// One transaction file as reading leaves it for applying: read, checked
// against its "s" and "c", parsed, its object lines in applying order.
struct ReadFile
{
    std::int64_t index = 0;
    bool missing = false; // not here, or the store could not read it
    bool unopenable = false; // here, but the store could not read or open it
    std::optional<SyncTransactionError> error;
    QString storedHash;
    SyncTransactionDescription transaction;
    std::vector<QJsonObject> ordered;
    int notObjects = 0;
};

ReadFile readFile(SyncFileStore &files, const QString &clientId, std::int64_t index)
{
    ReadFile out;
    out.index = index;
    std::optional<std::pair<QByteArray, QString>> file;
    try {
        file = files.readTransactionFile(clientId, index);
    } catch (const SyncStoreError &) {
        file.reset();
        out.unopenable = true;
    }
    if (!file) {
        out.missing = true;
        return out;
    }
    out.storedHash = std::move(file->second);
    try {
        out.transaction = tavrel::storage::parseTransactionFile(file->first, true, fields::isAmount);
    } catch (const tavrel::storage::QzTransactionException &e) {
        out.error = e.error();
        return out;
    }
    // Kinds other than documents first, so a document line finds the
    // category, contact and tax values of its own file.
    std::vector<QJsonObject> documents;
    out.ordered.reserve(out.transaction.lines.size());
    for (const QJsonValue &line : out.transaction.lines) {
        if (!line.isObject()) {
            ++out.notObjects;
            continue;
        }
        QJsonObject object = line.toObject();
        (object.value(contract::typeKey).toString() == contract::type::document ? documents : out.ordered)
            .push_back(std::move(object));
    }
    out.ordered.insert(out.ordered.end(), std::make_move_iterator(documents.begin()),
                       std::make_move_iterator(documents.end()));
    out.transaction.lines.clear();
    return out;
}

// Hands out one client's files in chain order. Ahead, a thread reads and
// parses the next few files while the caller applies the current one; the
// caller alone applies, logs and moves the client's progress, so all of that
// happens in file order as without it. The thread stops after a file that
// ends the walk (missing or unreadable) and when the walk is left early.
class FileReadAhead
{
public:
    FileReadAhead(SyncFileStore &files, QString clientId, std::int64_t first, bool ahead)
        : m_files(files), m_clientId(std::move(clientId)), m_next(first)
    {
        if (ahead)
            m_thread = std::thread([this] { produce(); });
    }
    ~FileReadAhead()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_roomLeft.notify_all();
        m_thread.join();
    }
    FileReadAhead(const FileReadAhead &) = delete;
    FileReadAhead &operator=(const FileReadAhead &) = delete;

    // The next file in order; call no further once one is missing or failed.
    ReadFile next()
    {
        if (!m_thread.joinable())
            return readFile(m_files, m_clientId, m_next++);
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_queue.empty(); });
        ReadFile file = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        m_roomLeft.notify_one();
        return file;
    }

private:
    // A few files: enough to keep reading ahead of applying, little memory.
    static constexpr std::size_t kAhead = 4;

    void produce()
    {
        for (std::int64_t index = m_next;; ++index) {
            ReadFile file = readFile(m_files, m_clientId, index);
            const bool last = file.missing || file.error;
            {
                std::unique_lock lock(m_mutex);
                m_roomLeft.wait(lock, [&] { return m_stop || m_queue.size() < kAhead; });
                if (m_stop)
                    return;
                m_queue.push_back(std::move(file));
            }
            m_ready.notify_one();
            if (last)
                return;
        }
    }

    SyncFileStore &m_files;
    const QString m_clientId;
    std::int64_t m_next;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_roomLeft;
    std::deque<ReadFile> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

TransactionReader::TransactionReader(SyncState &state, SyncContext &context)
    : m_state(state), m_context(context), m_applier(state, context)
{
}

int TransactionReader::applyRemoteChanges(const std::function<void()> &saveApplied)
{
    m_saveApplied = saveApplied;
    m_appliedChanges = 0;
    m_appliedAtSave = 0;
    m_reports.clear();
    m_applier.clearRecordCaches();
    if (m_state.freshBuild)
        QZ_LOG_INFO(QStringLiteral("#sync #read Fresh build starting"));

    // A cloud drive's conflict copies may hold files this pass is to read.
    QString libraryUrl;
    m_state.status.with([&](SyncStatus &s) { libraryUrl = s.libraryUrl; });
    if (const QUrl url(libraryUrl); url.isLocalFile())
        tavrel::storage::resolveConflictsAt(url.toLocalFile());

    std::map<QString, std::vector<PendingChangeData>> pending;
    m_state.status.with([&](SyncStatus &s) {
        for (auto it = s.pendingChanges.begin(); it != s.pendingChanges.end(); ++it)
            pending[it.key()] = it.value();
    });

    QStringList clients;
    if (m_state.files) {
        try {
            clients = m_state.files->clientIds();
        } catch (const SyncStoreError &) {
            clients.clear();
        }
    }
    for (const QString &clientId : clients) {
        if (clientId == m_state.config.localClientId)
            continue;
        if (m_state.closing.load()) {
            QZ_LOG_INFO(QStringLiteral("#sync #read Aborting applyRemoteChanges: library is closing"));
            break;
        }
        processRemoteClient(clientId, pending);
    }
    m_state.status.with([&](SyncStatus &s) {
        s.pendingChanges.clear();
        for (const auto &[uid, list] : pending)
            if (!list.empty())
                s.pendingChanges.insert(uid, list);
    });
    processPendingChanges();

    if (m_appliedChanges > 0) {
        QZ_LOG_INFO(QStringLiteral("#sync #read Applied %1 remote changes").arg(m_appliedChanges));
        QZ_LOG_USER_INFO(QStringLiteral("Applied %1 remote changes.").arg(m_appliedChanges));
    }
    return m_appliedChanges;
}

void TransactionReader::processRemoteClient(const QString &clientId,
                                            std::map<QString, std::vector<PendingChangeData>> &pending)
{
    SyncFileStore *files = m_state.files;
    ClientReport &report = m_reports[clientId];
    std::int64_t apiVersion = 5;
    std::int64_t index = 0;
    std::optional<QString> expectedPreviousHash;
    m_state.status.with([&](SyncStatus &s) {
        apiVersion = s.apiVersion;
        index = s.remoteClientIndex.value(clientId, 0);
        if (index != 0 && s.remoteClientHash && s.remoteClientHash->contains(clientId))
            expectedPreviousHash = s.remoteClientHash->value(clientId);
    });
    if (!expectedPreviousHash)
        expectedPreviousHash = files->infoFileChecksum();
    const std::int64_t totalFiles = m_state.freshBuild ? files->countTransactionFiles(clientId) : 0;
    const QString fileName = clientId + QLatin1Char('.');
    // A rebuild reads every file there is: reading runs ahead of applying.
    // A usual pass reads a new file or two, not worth a thread.
    std::optional<FileReadAhead> reader;
    reader.emplace(*files, clientId, index, m_state.freshBuild);

    while (true) {
        if (m_state.closing.load()) {
            QZ_LOG_INFO(QStringLiteral("#sync #read Aborting processRemoteClient: library is closing"));
            break;
        }
        ReadFile file = reader->next();
        // Damaged after it was stored (a sealed box that does not open, a body
        // that does not match its header), and its writer has restated it:
        // read on from the file after it, anchored at its original hash.
        if (file.unopenable || file.error) {
            if (const std::optional<Restatement> restated = findRestatingFile(*files, clientId, index)) {
                reportRestatedFile(clientId, index, restated->restatingIndex);
                ++index;
                ++report.filesRead;
                expectedPreviousHash = restated->originalHash;
                reader.reset();
                reader.emplace(*files, clientId, index, m_state.freshBuild);
                continue;
            }
        }
        if (file.missing) {
            files->startDownloading(transactionPath(clientId, index, files->fileExtension()));
            // Read again at each run all the same, in case the sync client
            // brings the right bytes after all.
            if (file.unopenable && isSupersededUnopenableFile(*files, clientId, index)) {
                reportDamagedFile(clientId, index);
                report.damagedFile = true;
            } else {
                report.waitingForFile = true;
            }
            break;
        }
        if (file.error) {
            const SyncTransactionError error = *file.error;
            if (error == SyncTransactionError::dataCorruption) {
                // Not the size its header names: cut short by the sync
                // client, the rest is still on its way.
                QZ_LOG_INFO(QStringLiteral("#sync #read %1%2 is not complete yet (%3), trying again later")
                                .arg(fileName)
                                .arg(index)
                                .arg(describe(error)));
                files->startDownloading(transactionPath(clientId, index, files->fileExtension()));
                report.waitingForFile = true;
            } else if (error == SyncTransactionError::invalidChecksum) {
                // Whole in size, yet the body is not what its checksum says:
                // bytes were changed on the way. Waiting does not mend that,
                // and every later file of the client waits behind it, so the
                // user learns of it. It is still read again at each run, in
                // case the sync client brings the right bytes after all.
                reportDamagedFile(clientId, index);
                files->startDownloading(transactionPath(clientId, index, files->fileExtension()));
                report.damagedFile = true;
            } else {
                QZ_LOG_USER_WARNING(QStringLiteral("Sync: Failed to process sync data for %1%2.").arg(fileName).arg(index));
                ++report.filesRead;
            }
            break;
        }
        const SyncTransactionDescription &transaction = file.transaction;
        const auto &header = transaction.header;

        // The chain link, checked before anything of the file is used.
        const std::optional<QString> &p = header.p;
        if (apiVersion < 5) {
            if (p && expectedPreviousHash && *p != *expectedPreviousHash)
                QZ_LOG_INFO(QStringLiteral("Sync: Previous hash mismatch for %1%2. This may indicate data corruption.")
                                .arg(fileName)
                                .arg(index));
        } else {
            QString problem;
            if (!p) {
                problem = QStringLiteral("missing required previous hash");
            } else if (!expectedPreviousHash) {
                problem = QStringLiteral("missing expected previous hash");
            } else if (*p != *expectedPreviousHash) {
                QZ_LOG_WARNING(QStringLiteral("Sync: Previous hash mismatch for %1. Expected %2, got %3.")
                                   .arg(fileName + QString::number(index), *expectedPreviousHash, *p));
                problem = QStringLiteral("hash mismatch");
            }
            if (!problem.isEmpty()) {
                QZ_LOG_USER_WARNING_HELP(
                    QStringLiteral("Sync inconsistency for %1: %2.").arg(fileName + QString::number(index), problem),
                    "sync");
                QZ_LOG_WARNING(QStringLiteral("#sync #read Reading of %1 stops at %2 until the library is repaired")
                                   .arg(clientId, QString::number(index)));
                report.chainBroken = true;
                break;
            }
        }
        if (header.did) {
            const QString did = *header.did;
            m_state.status.with([&](SyncStatus &s) {
                if (!s.clientToDeviceId)
                    s.clientToDeviceId.emplace();
                s.clientToDeviceId->insert(clientId, did);
            });
        }
        for (const int bad : transaction.unreadableLines)
            QZ_LOG_WARNING(QStringLiteral("#sync #read Skipping unreadable line %1 of %2%3").arg(bad).arg(fileName).arg(index));

        for (int i = 0; i < file.notObjects; ++i)
            QZ_LOG_WARNING(QStringLiteral("#sync #read Skipping a line that is not an object in %1%2").arg(fileName).arg(index));
        const std::vector<QJsonObject> &ordered = file.ordered;
        if (m_state.freshBuild && report.filesRead == 0) {
            // A client's files hold about as many lines each: with its first
            // file read, the whole client's records can have room at once.
            // Capped: a first file far larger than the rest must not claim
            // memory the whole client never needs.
            constexpr std::int64_t kMostReserved = 1 << 22;
            const std::int64_t estimate = std::int64_t(ordered.size()) * std::max<std::int64_t>(totalFiles - index, 1);
            const qsizetype records = m_applier.cachedRecordCount() + qsizetype(std::min(estimate, kMostReserved));
            m_applier.reserveRecords(records);
        }
        QSet<QString> affectedKeys;
        for (const QJsonObject &change : ordered) {
            const QJsonValue idValue = change.value(contract::idKey);
            if (change.isEmpty() || !idValue.isString()) {
                QZ_LOG_WARNING(QStringLiteral("Invalid change missing _id for %1%2").arg(fileName).arg(index));
                continue;
            }
            const QString uid = idValue.toString();
            // Never waits as pending either: nothing is left to apply it to.
            if (m_applier.isPurged(uid))
                continue;
            const QJsonValue v = change.value(contract::versionKey);
            const std::int64_t version =
                v.isDouble() && v.toDouble() == std::trunc(v.toDouble()) ? v.toInteger() : 0;
            bool apply = change.value(contract::typeKey).isString() || m_applier.isCached(uid);
            if (!apply && !m_state.freshBuild) {
                if (SyncRecord *record = m_context.find(uid)) {
                    m_applier.rememberRecord(uid, record);
                    apply = true;
                }
            }
            if (!apply) {
                pending[uid].push_back(PendingChangeData{uid, change, version, header.t, clientId, index});
                continue;
            }
            if (m_applier.applySingleChange(change, uid, version, header.t, clientId, affectedKeys))
                ++m_appliedChanges;
        }
        ++index;
        ++report.filesRead;
        expectedPreviousHash = file.storedHash;
        if (m_state.transactionFileProcessed)
            m_state.transactionFileProcessed();
        if (m_state.freshBuild && m_saveApplied && m_appliedChanges - m_appliedAtSave >= m_state.rebuildSaveInterval) {
            m_appliedAtSave = m_appliedChanges;
            m_saveApplied();
        }
    }

    if (m_state.freshBuild && totalFiles > 0 && totalFiles != report.filesRead)
        QZ_LOG_USER_WARNING_HELP(QStringLiteral("Sync: %1 files have not been imported for %2. Maybe some files are "
                                                "still downloading from your sync solution?")
                                     .arg(totalFiles - report.filesRead)
                                     .arg(clientId),
                                 "repair");
    m_state.status.with([&](SyncStatus &s) {
        s.remoteClientIndex.insert(clientId, index);
        if (!s.remoteClientHash)
            s.remoteClientHash.emplace();
        if (expectedPreviousHash && index > 0)
            s.remoteClientHash->insert(clientId, *expectedPreviousHash);
        else
            s.remoteClientHash->remove(clientId);
    });
}

void TransactionReader::reportDamagedFile(const QString &clientId, std::int64_t index)
{
    const QString name = clientId + QLatin1Char('.') + QString::number(index);
    if (!m_state.reportedDamagedFiles.insert(name).second) {
        QZ_LOG_INFO(QStringLiteral("#sync #read %1 is still damaged").arg(name));
        return;
    }
    QString installation = clientId;
    m_state.status.with([&](SyncStatus &s) {
        if (s.clientToDeviceId && s.clientToDeviceId->contains(clientId))
            installation += QStringLiteral(" (device ") + s.clientToDeviceId->value(clientId) + QLatin1Char(')');
    });
    // The file's time is when the damaged bytes arrived here.
    const QFileInfo info(m_state.files->filePath(transactionPath(clientId, index, m_state.files->fileExtension())));
    const QString since = info.exists() ? info.lastModified().toUTC().toString(Qt::ISODate) : QStringLiteral("unknown");
    QZ_LOG_USER_WARNING_HELP(QStringLiteral("Sync: The transaction file %1 of installation %2 is damaged (since %3) and "
                                            "cannot be read; the later changes of that installation wait until it is "
                                            "written again.")
                                 .arg(name, installation, since),
                             "sync");
}

void TransactionReader::reportRestatedFile(const QString &clientId, std::int64_t index, std::int64_t restatingIndex)
{
    const QString name = clientId + QLatin1Char('.') + QString::number(index);
    m_state.reportedDamagedFiles.erase(name);
    QZ_LOG_USER_INFO(QStringLiteral("Sync: The damaged transaction file %1 was replaced by the later file %2.%3 of the "
                                    "same installation; its changes are read from there.")
                         .arg(name, clientId)
                         .arg(restatingIndex));
}

void TransactionReader::processPendingChanges()
{
    std::map<QString, std::vector<PendingChangeData>> working;
    m_state.status.with([&](SyncStatus &s) {
        for (auto it = s.pendingChanges.begin(); it != s.pendingChanges.end(); ++it)
            working[it.key()] = it.value();
    });
    bool progressMade = !working.empty();
    while (progressMade && !working.empty()) {
        if (m_state.closing.load()) {
            QZ_LOG_INFO(QStringLiteral("#sync #read Aborting processPendingChanges: library is closing"));
            break;
        }
        progressMade = false;
        std::map<QString, std::vector<PendingChangeData>> result;
        for (auto &[key, list] : working) {
            // A named copy: lambdas below may not capture a structured binding.
            const QString uid = key;
            if (m_applier.isPurged(uid)) {
                progressMade = true;
                continue;
            }
            bool known = m_applier.isCached(uid);
            if (!known && !m_state.freshBuild) {
                if (SyncRecord *record = m_context.find(uid)) {
                    m_applier.rememberRecord(uid, record);
                    known = true;
                }
            }
            if (!known) {
                result[uid] = std::move(list);
                continue;
            }
            for (const PendingChangeData &change : list) {
                QSet<QString> affectedKeys;
                if (m_applier.applySingleChange(change.change, uid, change.vtRemote, change.transactionTimestamp,
                                                change.remoteClientId, affectedKeys)) {
                    ++m_appliedChanges;
                    progressMade = true;
                }
            }
        }
        working = std::move(result);
    }
    qsizetype count = 0;
    m_state.status.with([&](SyncStatus &s) {
        s.pendingChanges.clear();
        for (const auto &[uid, list] : working) {
            s.pendingChanges.insert(uid, list);
            count += qsizetype(list.size());
        }
    });
    if (count > 0)
        QZ_LOG_USER_WARNING(QStringLiteral("Sync: %1 pending changes could not be processed.").arg(count));
}

} // namespace tavrel::sync
