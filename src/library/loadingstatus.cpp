#include "library/loadingstatus.h"

namespace tavrel::library {

void LoadingStatus::setPhase(const QString &messageKey)
{
    m_messageKey = messageKey;
    m_lastUpdate = QDateTime::currentDateTimeUtc();
    emit phaseChanged(m_messageKey);
}

void LoadingStatus::setTransactionCount(int count)
{
    if (m_transactionCount == count)
        return;
    m_transactionCount = count;
    m_lastUpdate = QDateTime::currentDateTimeUtc();
    emit transactionCountChanged(count);
}

void LoadingStatus::reset(const QString &messageKey)
{
    m_transactionCount = 0;
    setPhase(messageKey);
}

} // namespace tavrel::library
