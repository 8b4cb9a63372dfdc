#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

#include "foundation/log.h"
#include "model/managedobjectcontext.h"
#include "model/qzcoredatamanager.h"
#include "common/testsupport.h"

namespace storetest {

// The lines logged while it lives.
class LogLines
{
public:
    LogLines() : m_handler(std::make_shared<Handler>())
    {
        foundation::qzLog();
        foundation::QzLogHub::shared().addHandler(m_handler);
    }
    ~LogLines() { foundation::QzLogHub::shared().removeHandler(m_handler.get()); }
    QStringList lines() const
    {
        std::lock_guard guard(m_handler->lock);
        return m_handler->lines;
    }
    int countStartingWith(const QString &prefix) const
    {
        int n = 0;
        for (const QString &l : lines())
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    struct Handler : foundation::QzLogHandler
    {
        std::mutex lock;
        QStringList lines;
        void log(std::uint8_t, const char *, const char *, int, const std::optional<QString> &, const QString &message,
                 const QVariant &) override
        {
            std::lock_guard guard(lock);
            lines.append(message);
        }
        void flush() override {}
    };
    std::shared_ptr<Handler> m_handler;
};

inline QString storePath(const QString &name)
{
    return testsupport::freshDir(name) + QStringLiteral("/store/records.sqlite");
}

inline std::shared_ptr<model::ManagedObjectContext> openMain(const QString &path)
{
    model::CoreDataSetupResult r = model::QzCoreDataManager::qzSetupCoreDataStack(path);
    return r.context;
}

} // namespace storetest
