#pragma once

#include "foundation/log.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

namespace tavrel::foundation {

enum class UserLogLevel : int { info = 0, warn = 1, error = 2 };
inline constexpr std::array<UserLogLevel, 3> allUserLogLevels{UserLogLevel::info, UserLogLevel::warn,
                                                              UserLogLevel::error};

struct UserLogEntry
{
    QUuid id;
    QDateTime date;
    UserLogLevel level = UserLogLevel::info;
    QString message;
    QVariant userInfo;
};

// A library's in-memory log of the lines meant for its user. Used on the main
// thread only. willChange() is emitted before every change of entries() or
// hasWarningsOrErrors(), changed() after it.
class UserLogStore final : public QObject
{
    Q_OBJECT

public:
    explicit UserLogStore(QObject *parent = nullptr) : QObject(parent) {}

    void info(const QString &message, const QVariant &userInfo = QVariant());
    void warn(const QString &message, const QVariant &userInfo = QVariant());
    void error(const QString &message, const QVariant &userInfo = QVariant());
    void clear();

    const std::vector<UserLogEntry> &entries() const { return m_entries; }
    // Entries at `minimumLevel` or above, in stored order; all without a level.
    std::vector<UserLogEntry> entries(std::optional<UserLogLevel> minimumLevel) const;
    std::vector<UserLogEntry> warningsAndErrors() const { return entries(UserLogLevel::warn); }
    int warningAndErrorCount() const;
    bool hasWarningsOrErrors() const { return m_hasWarningsOrErrors; }

signals:
    void willChange();
    void changed();

private:
    void add(UserLogLevel level, const QString &message, const QVariant &userInfo);

    std::vector<UserLogEntry> m_entries;
    bool m_hasWarningsOrErrors = false;
};

// Feeds a store from the log hub: keeps error, user-warning and user-info
// lines and adds each on the main thread, whatever thread logged it. Holds the
// store weakly: lines arriving after the library closed are dropped.
class UserLogHandler final : public QzLogHandler
{
public:
    explicit UserLogHandler(UserLogStore *store) : m_store(store) {}

    void log(std::uint8_t level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;
    void flush() override {}

private:
    const QPointer<UserLogStore> m_store;
};

} // namespace tavrel::foundation
