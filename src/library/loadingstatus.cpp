/*
 * Keeps the phase and count of an opening library and signals their changes. Other threads only
 * raise the atomic count and queue a call; m_shownCount stays on the main thread and needs no
 * lock.
 */
#include "library/loadingstatus.h"

#include <QMetaObject>

namespace tavrel::library {

void LoadingStatus::setPhase(const QString &messageKey)
{
    m_messageKey = messageKey;
    m_lastUpdateMs = QDateTime::currentMSecsSinceEpoch();
    emit phaseChanged(m_messageKey);
}

void LoadingStatus::setTransactionCount(int count)
{
    m_transactionCount = count;
    m_lastUpdateMs = QDateTime::currentMSecsSinceEpoch();
    showTransactionCount();
}

void LoadingStatus::reset(const QString &messageKey)
{
    m_transactionCount = 0;
    // No count signal tells of this zero, only phaseChanged.
    m_shownCount = 0;
    setPhase(messageKey);
}

void LoadingStatus::updateTransactionCount()
{
    ++m_transactionCount;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = m_lastUpdateMs.load();
    // One thread wins each interval: if two read 1000 at 1600, the first stores 1600 and the
    // second returns, its file already counted.
    if (now - last < kCountIntervalMs || !m_lastUpdateMs.compare_exchange_strong(last, now))
        return;
    // Dropped with the status should the library be gone by then.
    QMetaObject::invokeMethod(this, [this] { showTransactionCount(); }, Qt::QueuedConnection);
}

void LoadingStatus::showTransactionCount()
{
    const int count = m_transactionCount.load();
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    emit transactionCountChanged(count);
}

} // namespace tavrel::library
