/*
 * Keeps the tally of one import batch: atomic counters follow the files queued, finished and
 * failed, while the error texts and the settled files share one mutex.
 */
#include "import/queue/kvimportsession.h"

#include "foundation/qzid.h"
#include "foundation/qzmodifierkeys.h"

#include <algorithm>

namespace tavrel::import {

KVImportSession::KVImportSession(const tavrel::foundation::QzModifierKeySource &keys)
    : m_id(tavrel::foundation::qzNewId())
    , m_date(QDateTime::currentDateTimeUtc())
{
    isAltMode = keys.shift() || keys.command();
}

QStringList KVImportSession::errorMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_errorMessages;
}

void KVImportSession::addErrorMessage(const QString &message)
{
    std::lock_guard lock(m_mutex);
    m_errorMessages.append(message);
}

KVImportSession::Progress KVImportSession::noteFinished(bool failed)
{
    if (failed)
        m_failed.fetch_add(1);
    m_finished.fetch_add(1);
    return progress();
}

KVImportSession::Progress KVImportSession::progress() const
{
    Progress p;
    p.failed = m_failed.load();
    // The finished count takes in the failed files: with 8 queued, 5 finished and 2 of those
    // failed, 3 are done and 3 left.
    p.done = m_finished.load() - p.failed;
    // Held at 0 when more files were reported finished than queued.
    p.left = std::max<std::int64_t>(0, m_queued.load() - m_finished.load());
    return p;
}

void KVImportSession::noteSettled(const QUrl &file)
{
    std::lock_guard lock(m_mutex);
    m_settled.append(file);
}

bool KVImportSession::isSettled(const QUrl &file) const
{
    std::lock_guard lock(m_mutex);
    return m_settled.contains(file);
}

} // namespace tavrel::import
