#include "sync/syncstatuswriter.h"

#include "foundation/log.h"

#include <QFileInfo>
#include <QtGlobal>

namespace tavrel::sync {

namespace {

// A status file's content as far as a later opening reads it: the time of
// the write is the one key that differs between two writes of one status.
QJsonObject statusContent(QJsonObject object)
{
    object.remove(QLatin1String("lastSync"));
    return object;
}

} // namespace

void SyncStatusWriter::checkCounters() const
{
#ifndef QT_NO_DEBUG
    // Read from the latest counter down: each may only have grown since.
    const std::int64_t persisted = m_persisted.load();
    const std::int64_t stored = m_stored.load();
    const std::int64_t queued = m_queued.load();
    Q_ASSERT(persisted <= stored && stored <= queued);
#endif
}

void SyncStatusWriter::fileQueued()
{
    ++m_queued;
}

void SyncStatusWriter::fileStored()
{
    ++m_stored;
    checkCounters();
}

void SyncStatusWriter::stampsPersisted()
{
    Q_ASSERT(!fileInFlight());
    m_persisted = m_queued.load();
    checkCounters();
}

bool SyncStatusWriter::write(const SyncStatus &status)
{
    Q_ASSERT(mayWrite());
    checkCounters();
    // A run that found nothing new, or a close after one, would write the
    // same status again (but for its time) and wait for the disk to take
    // it: the file stays as it is. One removed meanwhile is written again.
    const QJsonObject content = statusContent(status.toJson());
    std::lock_guard guard(m_fileLock);
    if (m_onDisk == content && QFileInfo::exists(m_config.statusFilePath)) {
        QZ_LOG_DEBUG(QStringLiteral("#sync Status unchanged"));
        return true;
    }
    const bool ok = writeSyncStatus(m_config.statusFilePath, status);
    if (ok) {
        m_onDisk = content;
        QZ_LOG_DEBUG(QStringLiteral("#sync Status saved to disk"));
    } else {
        m_onDisk.reset();
    }
    return ok;
}

void SyncStatusWriter::knowOnDisk(const QJsonObject &stored)
{
    std::lock_guard guard(m_fileLock);
    m_onDisk = statusContent(stored);
}

} // namespace tavrel::sync
