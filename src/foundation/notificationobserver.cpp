/*
 * Collects the tokens one owner gets from the default notification centre and gives them all back
 * together, on request or at destruction. The count moves with the token list and numbers the
 * observers in the debug log.
 */
#include "foundation/notificationobserver.h"

#include "foundation/log.h"

#include <atomic>

namespace tavrel::foundation {

namespace {
// Atomic although observers are made on the main thread: a worker that makes
// one by mistake must not corrupt the counter.
std::atomic<int> g_sequence{0};
} // namespace

// The counter is read before it is raised: if the first object made is named "list", it becomes
// "list.0".
QzNotificationObserver::QzNotificationObserver(const QString &name)
    : m_name(name + QLatin1Char('.') + QString::number(g_sequence.fetch_add(1)))
{
    QZ_LOG_DEBUG(QStringLiteral("#obs ") + m_name + QStringLiteral(" - init"));
}

QzNotificationObserver::~QzNotificationObserver()
{
    QZ_LOG_DEBUG(QStringLiteral("#obs %1 - deinit, removing %2 observers").arg(m_name).arg(m_observerCount));
    removeObservers();
}

void QzNotificationObserver::addObserver(const QString &notificationName, QzNotificationQueue queue,
                                         QzNotificationCenter::Block block)
{
    QZ_LOG_DEBUG(QStringLiteral("#obs %1 - adding observer %2 to %3")
                     .arg(m_name)
                     .arg(m_observerCount + 1)
                     .arg(notificationName));
    m_observers.push_back(
        QzNotificationCenter::defaultCenter().addObserver(notificationName, queue, std::move(block)));
    ++m_observerCount;
}

void QzNotificationObserver::removeObservers()
{
    // The count falls while the list stays whole until the end, so three observers are logged as
    // 3, 2, 1.
    for (const auto &token : m_observers) {
        QZ_LOG_DEBUG(QStringLiteral("#obs %1 - removing observer %2").arg(m_name).arg(m_observerCount));
        QzNotificationCenter::defaultCenter().removeObserver(token);
        --m_observerCount;
    }
    m_observers.clear();
}

} // namespace tavrel::foundation
