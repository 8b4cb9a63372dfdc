#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <vector>

namespace tavrel::foundation {

// One posted notification: its name, the sender object (any value, often a
// uid text or a list of uids) and the user info.
struct QzNotification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Where an observer's block runs.
enum class QzNotificationQueue {
    posting, // synchronously on the posting thread
    main,    // on the main thread: in place when posted there, else queued to the main loop
};

// The default notification centre of the process. Blocks registered for the
// main queue never run after their registration was removed, even when a
// notification posted from another thread was already on its way.
class QzNotificationCenter
{
public:
    using Block = std::function<void(const QzNotification &)>;

    struct Registration
    {
        QString name;
        QzNotificationQueue queue;
        Block block;
        std::atomic<bool> active{true};
    };
    // Opaque handle of one registration; keep it to remove the observer.
    using Token = std::shared_ptr<Registration>;

    static QzNotificationCenter &defaultCenter();

    QzNotificationCenter() = default;
    QzNotificationCenter(const QzNotificationCenter &) = delete;
    QzNotificationCenter &operator=(const QzNotificationCenter &) = delete;

    // Registers `block` for every notification of that name, from any sender.
    Token addObserver(const QString &name, QzNotificationQueue queue, Block block);
    void removeObserver(const Token &token);

    void post(const QString &name, const QVariant &object = QVariant(),
              const QVariantMap &userInfo = QVariantMap());
    void post(const QzNotification &notification);

    std::size_t observerCount(const QString &name) const;

private:
    mutable std::mutex m_lock;
    std::map<QString, std::vector<Token>> m_byName;
};

} // namespace tavrel::foundation
