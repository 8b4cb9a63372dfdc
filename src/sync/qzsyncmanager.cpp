#include "sync/qzsyncmanager.h"

#include "foundation/log.h"
#include "sync/changeapplier.h"
#include "sync/changeline.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

namespace tavrel::sync {

namespace {

struct InfoFile
{
    QString workspaceId;
    std::int64_t apiVersion = 5;
};

std::optional<InfoFile> readInfo(SyncFileStore *files)
{
    if (!files)
        return std::nullopt;
    try {
        const auto bytes = files->readStored({QStringLiteral("info.json")});
        if (!bytes)
            return std::nullopt;
        const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
        if (!object.value(QLatin1String("workspaceId")).isString())
            return std::nullopt;
        InfoFile info;
        info.workspaceId = object.value(QLatin1String("workspaceId")).toString();
        info.apiVersion = object.value(QLatin1String("apiVersion")).toInteger(5);
        return info;
    } catch (const SyncStoreError &) {
        return std::nullopt;
    }
}

[[noreturn]] void fail(const QString &message)
{
    QZ_LOG_ERROR(message);
    throw foundation::QzThrowException{message};
}

} // namespace

QString QzSyncManager::statusFileName()
{
    return QStringLiteral("status-%1.json").arg(kDatabaseVersion);
}

QString QzSyncManager::databaseFileName()
{
    return QStringLiteral("database-%1.sqlite").arg(kDatabaseVersion);
}

QzSyncManager::QzSyncManager(const Options &options, QObject *parent) : QObject(parent)
{
    if (options.libraryUrl.isEmpty())
        fail(QStringLiteral("Library URL is nil"));
    const QString urlText = options.libraryUrl.toString(QUrl::FullyEncoded);
    QZ_LOG_INFO(QStringLiteral("#sync init ") + urlText);
    const auto info = readInfo(options.files);
    if (!info)
        fail(QStringLiteral("Library does not contain an info file"));
    m_state.files = options.files;
    m_state.duplicates = options.duplicates;
    m_state.deviceId = options.deviceId;
    m_state.config.workspaceId = info->workspaceId;
    m_state.config.deviceFolderPath =
        options.dataFolder + QLatin1Char('/') + localWorkspaceHash(info->workspaceId, options.libraryUrl);
    m_state.config.statusFilePath = m_state.config.deviceFolderPath + QLatin1Char('/') + statusFileName();

    loadOrCreateStatus(urlText, info->apiVersion, options.forceRebuild, options.databaseExists);
    m_state.config.localClientId = m_state.status.copy().localClientId;
    m_state.status.with([&](SyncStatus &s) {
        if (!s.localPreviousHash)
            s.localPreviousHash = m_state.files->infoFileChecksum();
    });
    m_transactionsPath = m_state.files->filePath({QStringLiteral("transactions")});
    m_localChangesPath = m_state.files->filePath({QStringLiteral("transactions"), m_state.config.localClientId});

    m_collector = std::make_unique<ChangeCollector>(m_state);
    m_lazyTimer.setSingleShot(true);
    m_lazyTimer.setInterval(500);
    m_intervalTimer.setSingleShot(true);
    m_intervalTimer.setInterval(8000);
    connect(&m_lazyTimer, &QTimer::timeout, this, [this] {
        triggerSyncExecute(m_triggerRequestedMsg.value_or(QStringLiteral("Pending request")));
    });
    connect(&m_intervalTimer, &QTimer::timeout, this, [this] { triggerSyncExecute(QStringLiteral("Interval")); });
    QZ_LOG_INFO(QStringLiteral("#sync init ready url=%1, firstRun=%2, workspaceId=%3")
                    .arg(urlText, m_state.freshBuild ? "true" : "false", info->workspaceId));
}

QzSyncManager::~QzSyncManager() = default;

QString QzSyncManager::localDatabasePath() const
{
    return m_state.config.deviceFolderPath + QLatin1Char('/') + databaseFileName();
}

void QzSyncManager::loadOrCreateStatus(const QString &libraryUrlText, std::int64_t apiVersion, bool forceRebuild,
                                       const std::function<bool(const QString &)> &databaseExists)
{
    const QString databasePath = m_state.config.deviceFolderPath + QLatin1Char('/') + databaseFileName();
    const bool hasDatabase = databaseExists ? databaseExists(databasePath) : QFile::exists(databasePath);
    auto status = readSyncStatus(m_state.config.statusFilePath);
    bool rebuild = forceRebuild;
    if (!status) {
        rebuild = true;
    } else {
        if (status->databaseVersion != kDatabaseVersion) {
            QZ_LOG_INFO(QStringLiteral("#sync Database format changed from %1 to %2").arg(status->databaseVersion).arg(kDatabaseVersion));
            rebuild = true;
        }
        if (!hasDatabase) {
            QZ_LOG_INFO(QStringLiteral("#sync Database does not exist, creating"));
            rebuild = true;
        }
        if (!status->initialSyncComplete.value_or(false)) {
            QZ_LOG_INFO(QStringLiteral("#sync Initial sync not completed, rebuilding"));
            rebuild = true;
        }
    }
    if (!rebuild) {
        m_state.status.set(*status);
        m_state.config.localClientId = status->localClientId;
        repairLocalProgress();
        const SyncStatus repaired = m_state.status.copy();
        if (repaired.localPreviousHash) {
            std::optional<QString> expected;
            try {
                if (repaired.localIndex > 0) {
                    if (const auto file = m_state.files->readTransactionFile(repaired.localClientId, repaired.localIndex - 1))
                        expected = file->second;
                } else {
                    expected = m_state.files->infoFileChecksum();
                }
            } catch (const SyncStoreError &) {
                expected.reset();
            }
            if (expected != repaired.localPreviousHash) {
                QZ_LOG_INFO(QStringLiteral("#sync Library checksum mismatch: stored=%1, expected=%2 - rebuilding")
                                .arg(*repaired.localPreviousHash, expected.value_or(QStringLiteral("nil"))));
                rebuild = true;
                m_ownReplay.clear();
            }
        }
        if (!rebuild) {
            m_state.freshBuild = false;
            return;
        }
    }
    QZ_LOG_USER_INFO(QStringLiteral("Rebuilding sync database"));
    QZ_LOG_INFO(QStringLiteral("Force rebuild"));
    // The old store is moved aside, not deleted: it may hold changes that
    // never reached a transaction file.
    QDir folder(m_state.config.deviceFolderPath);
    if (folder.exists()) {
        const QString aside = m_state.config.deviceFolderPath + QStringLiteral(".replaced-")
                              + QString::number(QDateTime::currentMSecsSinceEpoch());
        if (!QDir().rename(m_state.config.deviceFolderPath, aside))
            folder.removeRecursively();
    }
    m_state.status.set(SyncStatus::makeNew(QUrl(libraryUrlText), apiVersion));
    m_state.freshBuild = true;
}

void QzSyncManager::repairLocalProgress()
{
    // Files of this client beyond the recorded index were stored after the
    // status was last written (the process ended in between): move past them
    // and apply them again once the store is attached.
    SyncStatus status = m_state.status.copy();
    const std::int64_t recorded = status.localIndex;
    while (true) {
        std::optional<std::pair<QByteArray, QString>> file;
        try {
            file = m_state.files->readTransactionFile(status.localClientId, status.localIndex);
        } catch (const SyncStoreError &) {
            file.reset();
        }
        if (!file)
            break;
        m_ownReplay.emplace_back(status.localIndex, file->first);
        status.localPreviousHash = file->second;
        ++status.localIndex;
    }
    if (status.localIndex != recorded) {
        QZ_LOG_INFO(QStringLiteral("#sync Own files %1 to %2 were not in the status, moving past them")
                        .arg(recorded)
                        .arg(status.localIndex - 1));
        m_state.status.set(status);
    }
}

void QzSyncManager::attach(SyncContext &context)
{
    m_context = &context;
    if (!m_ownReplay.empty()) {
        ChangeApplier applier(m_state, context);
        for (const auto &[index, bytes] : m_ownReplay) {
            try {
                const auto transaction = parseTransaction(bytes, false);
                for (const QJsonValue &line : transaction.lines) {
                    const QJsonObject change = line.toObject();
                    const QString uid = change.value(QLatin1String("_id")).toString();
                    if (uid.isEmpty())
                        continue;
                    QSet<QString> keys;
                    applier.applySingleChange(change, uid, change.value(QLatin1String("_v")).toInteger(),
                                              transaction.header.t, m_state.config.localClientId, keys);
                }
            } catch (SyncTransactionError) {
                QZ_LOG_WARNING(QStringLiteral("#sync Own file %1 could not be read again").arg(index));
            }
        }
        m_ownReplay.clear();
        context.save(ChangeOrigin::remote);
    }
}

void QzSyncManager::handleChangeSet(const ChangeSet &changes)
{
    std::int64_t timestamp = 0;
    const auto lines = m_collector->collectLocalChanges(changes, m_notifier, &timestamp);
    if (!lines.empty() || m_collector->hasUnsentChanges())
        m_collector->writeTransaction(lines, timestamp);
}

int QzSyncManager::runSync()
{
    if (!m_context || m_state.closing.load())
        return 0;
    TransactionReader reader(m_state, *m_context);
    const int applied = reader.applyRemoteChanges();
    if (m_state.closing.load())
        return applied;
    if (m_state.freshBuild) {
        QZ_LOG_INFO(QStringLiteral("#sync #read Fresh build complete"));
        m_state.freshBuild = false;
        m_state.status.with([](SyncStatus &s) { s.initialSyncComplete = true; });
    }
    if (m_collector->hasUnsentChanges())
        m_collector->retryUnsent();
    // The context's after-save hook writes the status once the store is on disk.
    m_context->save(ChangeOrigin::remote);
    return applied;
}

void QzSyncManager::triggerSyncExecute(const QString &reason)
{
    if (m_shutDown)
        return;
    if (m_running) {
        QZ_LOG_DEBUG(QStringLiteral("#sync Skip (already in progress)"));
        m_triggerRequested = true;
        m_triggerRequestedMsg = reason;
        return;
    }
    QZ_LOG_DEBUG(QStringLiteral("#sync Execute: ") + reason);
    m_lazyTimer.stop();
    m_intervalTimer.stop();
    m_triggerRequested = false;
    m_triggerRequestedMsg.reset();
    m_running = true;
    const int applied = runSync();
    m_running = false;
    emit syncCompleted(applied);
    if (m_shutDown)
        return;
    if (m_triggerRequested) {
        m_intervalTimer.stop();
        m_lazyTimer.start();
    } else {
        m_intervalTimer.start();
    }
}

void QzSyncManager::presenterDidChange(const QString &eventName, const QString &path)
{
    QMetaObject::invokeMethod(
        this,
        [this, eventName, path] {
            if (m_shutDown || QSettings().value(QStringLiteral("SyncIgnoreFileChanges")).toBool() || path.isEmpty())
                return;
            const QString clean = QDir::cleanPath(path);
            if (!clean.startsWith(m_transactionsPath + QLatin1Char('/'))
                || clean == m_localChangesPath || clean.startsWith(m_localChangesPath + QLatin1Char('/')))
                return;
            m_triggerRequested = true;
            m_triggerRequestedMsg = eventName + QStringLiteral(" at ") + path;
            m_intervalTimer.stop();
            m_lazyTimer.start();
        },
        Qt::QueuedConnection);
}

bool QzSyncManager::saveStatusToDisk()
{
    const bool ok = writeSyncStatus(m_state.config.statusFilePath, m_state.status.copy());
    if (ok)
        QZ_LOG_DEBUG(QStringLiteral("#sync Status saved to disk"));
    return ok;
}

void QzSyncManager::shutdown()
{
    if (m_shutDown)
        return;
    m_state.closing.store(true);
    // Finished before the library closes: a queued write or status save that
    // is lost here would make the next opening reuse an index.
    if (m_collector->hasUnsentChanges())
        m_collector->retryUnsent();
    saveStatusToDisk();
    m_triggerRequested = false;
    m_lazyTimer.stop();
    m_intervalTimer.stop();
    m_shutDown = true;
    m_context = nullptr;
}

} // namespace tavrel::sync
