/*
 * Delivers posted notifications by name to registered blocks, on the posting thread or through the
 * main loop. Registering, removing and posting share one map under a mutex. Registrations are held
 * by shared pointer, so a delivery still queued keeps its block alive, and the atomic flag cleared
 * on removal tells that delivery not to run it.
 */
#include "foundation/notificationcenter.h"

#include "foundation/mainthread.h"

#include <algorithm>

namespace tavrel::foundation {

QzNotificationCenter &QzNotificationCenter::defaultCenter()
{
    // Never destroyed: observers owned by static objects may still remove
    // themselves while the process exits.
    static QzNotificationCenter *center = new QzNotificationCenter;
    return *center;
}

QzNotificationCenter::Token QzNotificationCenter::addObserver(const QString &name,
                                                              QzNotificationQueue queue, Block block)
{
    auto reg = std::make_shared<Registration>();
    reg->name = name;
    reg->queue = queue;
    reg->block = std::move(block);
    std::lock_guard guard(m_lock);
    m_byName[name].push_back(reg);
    return reg;
}

void QzNotificationCenter::removeObserver(const Token &token)
{
    if (!token)
        return;
    // Cleared apart from the map, because a post that has already copied the list looks only at
    // this flag.
    token->active = false;
    std::lock_guard guard(m_lock);
    auto it = m_byName.find(token->name);
    if (it == m_byName.end())
        return;
    std::erase(it->second, token);
    if (it->second.empty())
        m_byName.erase(it);
}

void QzNotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    post(QzNotification{name, object, userInfo});
}

void QzNotificationCenter::post(const QzNotification &notification)
{
    std::vector<Token> targets;
    {
        std::lock_guard guard(m_lock);
        auto it = m_byName.find(notification.name);
        if (it == m_byName.end())
            return;
        // The copy lets the mutex go before blocks run, so a block may add or remove observers or
        // post again without locking it twice.
        targets = it->second;
    }
    const bool onMain = qzIsMainThread();
    for (const Token &reg : targets) {
        if (reg->queue == QzNotificationQueue::posting || onMain) {
            if (reg->active)
                reg->block(notification);
        } else {
            qzRunOnMainAsync([reg, notification] {
                if (reg->active)
                    reg->block(notification);
            });
        }
    }
}

std::size_t QzNotificationCenter::observerCount(const QString &name) const
{
    std::lock_guard guard(m_lock);
    auto it = m_byName.find(name);
    return it == m_byName.end() ? 0 : it->second.size();
}

} // namespace tavrel::foundation
