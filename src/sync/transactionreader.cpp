#include "sync/transactionreader.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "storage/qzconflictversions.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavrel::sync {

TransactionReader::TransactionReader(SyncState &state, SyncContext &context)
    : m_state(state), m_context(context), m_applier(state, context)
{
}

int TransactionReader::applyRemoteChanges()
{
    m_appliedChanges = 0;
    m_reports.clear();
    m_applier.clearRecordCaches();
    if (m_state.freshBuild)
        QZ_LOG_INFO(QStringLiteral("#sync #read Fresh build starting"));

    // A cloud drive's conflict copies may hold files this pass is to read.
    QString libraryUrl;
    m_state.status.with([&](SyncStatus &s) { libraryUrl = s.libraryUrl; });
    if (const QUrl url(libraryUrl); url.isLocalFile())
        storage::resolveConflictsAt(url.toLocalFile());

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

    while (true) {
        if (m_state.closing.load()) {
            QZ_LOG_INFO(QStringLiteral("#sync #read Aborting processRemoteClient: library is closing"));
            break;
        }
        std::optional<std::pair<QByteArray, QString>> file;
        try {
            file = files->readTransactionFile(clientId, index);
        } catch (const SyncStoreError &) {
            file.reset();
        }
        if (!file) {
            files->startDownloading(transactionPath(clientId, index, files->fileExtension()));
            report.waitingForFile = true;
            break;
        }
        SyncTransactionDescription transaction;
        try {
            transaction = parseTransaction(file->first, false);
        } catch (SyncTransactionError error) {
            if (error == SyncTransactionError::dataCorruption || error == SyncTransactionError::invalidChecksum) {
                // Cut short by the sync client: the rest is still on its way.
                QZ_LOG_INFO(QStringLiteral("#sync #read %1%2 is not complete yet (%3), trying again later")
                                .arg(fileName)
                                .arg(index)
                                .arg(describe(error)));
                files->startDownloading(transactionPath(clientId, index, files->fileExtension()));
                report.waitingForFile = true;
            } else {
                QZ_LOG_USER_WARNING(QStringLiteral("Sync: Failed to process sync data for %1%2.").arg(fileName).arg(index));
                ++report.filesRead;
            }
            break;
        }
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

        // Kinds other than documents first, so a document line finds the
        // category, contact and tax values of its own file.
        std::vector<QJsonObject> ordered;
        std::vector<QJsonObject> documents;
        for (const QJsonValue &line : transaction.lines) {
            if (!line.isObject()) {
                QZ_LOG_WARNING(QStringLiteral("#sync #read Skipping a line that is not an object in %1%2").arg(fileName).arg(index));
                continue;
            }
            const QJsonObject object = line.toObject();
            (object.value(QLatin1String("_type")).toString() == QLatin1String("doc") ? documents : ordered).push_back(object);
        }
        ordered.insert(ordered.end(), documents.begin(), documents.end());
        if (m_state.freshBuild && report.filesRead == 0) {
            // A client's files hold about as many lines each: with its first
            // file read, the whole client's records can have room at once.
            // Capped: a first file far larger than the rest must not claim
            // memory the whole client never needs.
            constexpr std::int64_t kMostReserved = 1 << 22;
            const std::int64_t estimate = std::int64_t(ordered.size()) * std::max<std::int64_t>(totalFiles - index, 1);
            m_applier.reserveRecords(m_applier.cachedRecordCount() + qsizetype(std::min(estimate, kMostReserved)));
        }
        QSet<QString> affectedKeys;
        for (const QJsonObject &change : ordered) {
            const QJsonValue idValue = change.value(QLatin1String("_id"));
            if (change.isEmpty() || !idValue.isString()) {
                QZ_LOG_WARNING(QStringLiteral("Invalid change missing _id for %1%2").arg(fileName).arg(index));
                continue;
            }
            const QString uid = idValue.toString();
            const QJsonValue v = change.value(QLatin1String("_v"));
            const std::int64_t version =
                v.isDouble() && v.toDouble() == std::trunc(v.toDouble()) ? v.toInteger() : 0;
            bool apply = change.value(QLatin1String("_type")).isString() || m_applier.isCached(uid);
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
            if (m_applier.applySingleChange(change, uid, version, header.t, clientId, affectedKeys)) {
                ++m_appliedChanges;
                m_state.status.with([&](SyncStatus &s) { s.addEntryTransactionHistory(uid, clientId, index); });
            }
        }
        ++index;
        ++report.filesRead;
        expectedPreviousHash = file->second;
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
                    if (change.transactionIndex)
                        m_state.status.with([&](SyncStatus &s) {
                            s.addEntryTransactionHistory(uid, change.remoteClientId, *change.transactionIndex);
                        });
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
