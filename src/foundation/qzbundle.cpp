#include "foundation/qzbundle.h"
#include "foundation/qzhooks.h"

#include <QCoreApplication>

#include <mutex>

namespace tavrel::foundation {

QString qzBundleName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("App") : name;
}

QString qzBundleShortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0") : version;
}

namespace {
std::mutex g_lock;
std::function<bool(const QUrl &)> g_opener;
} // namespace

void qzSetURLOpener(std::function<bool(const QUrl &)> opener)
{
    std::lock_guard lock(g_lock);
    qzNoteHookInstalled("urlOpener", opener != nullptr);
    g_opener = std::move(opener);
}

bool qzOpenURLString(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return false;
    std::function<bool(const QUrl &)> opener;
    {
        std::lock_guard lock(g_lock);
        opener = g_opener;
    }
    if (!opener)
        qzWarnHookMissing("urlOpener");
    return opener ? opener(url) : false;
}

} // namespace tavrel::foundation
