#include "foundation/qzhooks.h"

#include "foundation/log.h"

#include <QSet>

#include <mutex>

namespace tavrel::foundation {

namespace {

std::mutex g_hookLock;

QSet<QString> &installedHooks()
{
    static QSet<QString> hooks;
    return hooks;
}

QSet<QString> &warnedHooks()
{
    static QSet<QString> hooks;
    return hooks;
}

} // namespace

void qzNoteHookInstalled(const char *name, bool installed)
{
    std::lock_guard guard(g_hookLock);
    if (installed)
        installedHooks().insert(QString::fromLatin1(name));
    else
        installedHooks().remove(QString::fromLatin1(name));
}

bool qzIsHookInstalled(const QString &name)
{
    std::lock_guard guard(g_hookLock);
    return installedHooks().contains(name);
}

void qzWarnHookMissing(const char *name)
{
    const QString hook = QString::fromLatin1(name);
    {
        std::lock_guard guard(g_hookLock);
        if (installedHooks().contains(hook) || warnedHooks().contains(hook))
            return;
        warnedHooks().insert(hook);
    }
    QZ_LOG_WARNING(QStringLiteral("hook %1 is not installed").arg(hook));
}

} // namespace tavrel::foundation
