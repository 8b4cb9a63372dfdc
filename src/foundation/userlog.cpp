/*
 * Keeps log lines meant for the user in memory and tells observers of each change by signals. The
 * three level methods pass through one private add, which drops empty and repeated lines. The
 * handler maps a line's numeric level to one of those methods and posts the call to the main
 * thread, so the line is not yet in the store when log() returns.
 */
#include "foundation/userlog.h"

#include "foundation/mainthread.h"

#include <algorithm>

namespace tavrel::foundation {

void UserLogStore::info(const QString &message, const QVariant &userInfo)
{
    add(UserLogLevel::info, message, userInfo);
}

void UserLogStore::warn(const QString &message, const QVariant &userInfo)
{
    add(UserLogLevel::warn, message, userInfo);
}

void UserLogStore::error(const QString &message, const QVariant &userInfo)
{
    add(UserLogLevel::error, message, userInfo);
}

void UserLogStore::add(UserLogLevel level, const QString &message, const QVariant &userInfo)
{
    if (message.isEmpty())
        return;
    // A line repeated in a burst (a retry loop, a sync every few seconds)
    // shows once; only the newest entry's text counts.
    if (!m_entries.empty() && m_entries.back().message == message)
        return;
    emit willChange();
    m_entries.push_back(UserLogEntry{QUuid::createUuid(), QDateTime::currentDateTime(), level, message, userInfo});
    // add() only raises the flag and clear() alone lowers it, so it agrees with the entries
    // without a search through them.
    if (level != UserLogLevel::info)
        m_hasWarningsOrErrors = true;
    emit changed();
}

void UserLogStore::clear()
{
    emit willChange();
    m_entries.clear();
    m_hasWarningsOrErrors = false;
    emit changed();
}

std::vector<UserLogEntry> UserLogStore::entries(std::optional<UserLogLevel> minimumLevel) const
{
    if (!minimumLevel)
        return m_entries;
    std::vector<UserLogEntry> out;
    // Relies on the numeric order of the levels: for warn (1), info (0) is left out while warn and
    // error (2) stay.
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(out),
                 [&](const UserLogEntry &e) { return e.level >= *minimumLevel; });
    return out;
}

int UserLogStore::warningAndErrorCount() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const UserLogEntry &e) { return e.level != UserLogLevel::info; }));
}

void UserLogHandler::log(std::uint8_t level, const char *, const char *, int, const std::optional<QString> &,
                         const QString &message, const QVariant &userInfo)
{
    void (UserLogStore::*add)(const QString &, const QVariant &) = nullptr;
    switch (level) {
    case static_cast<std::uint8_t>(QzLogLevel::error):
        add = &UserLogStore::error;
        break;
    case static_cast<std::uint8_t>(QzLogLevel::userWarning):
        add = &UserLogStore::warn;
        break;
    case static_cast<std::uint8_t>(QzLogLevel::userInfo):
        add = &UserLogStore::info;
        break;
    default:
        return;
    }
    // Always queued, also on the main thread: the logging code may be in the
    // middle of something the store's observers must not re-enter.
    QPointer<UserLogStore> store = m_store;
    // Text and user info are captured by value, as the caller's references may be gone when this
    // runs. The store is tested inside, since it may be destroyed between the log call and its
    // turn.
    qzRunOnMainAsync([store, add, message, userInfo] {
        if (store)
            (store.data()->*add)(message, userInfo);
    });
}

} // namespace tavrel::foundation
