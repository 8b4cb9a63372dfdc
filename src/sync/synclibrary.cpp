/*
 * Keeps the library's closing flag and passes closing on to the engine, if there is one.
 */
#include "sync/synclibrary.h"

#include "sync/qzsyncmanager.h"

#include <QLocale>

namespace tavrel::sync {

SyncLibrary::~SyncLibrary() = default;

bool SyncLibrary::isClosing() const
{
    std::lock_guard guard(m_closingLock);
    return m_isClosing;
}

void SyncLibrary::beginClosing()
{
    {
        // Released before sync() is called: an override that asks isClosing() would deadlock on
        // this non-recursive mutex.
        std::lock_guard guard(m_closingLock);
        m_isClosing = true;
    }
    if (QzSyncManager *manager = sync())
        manager->state().closing.store(true);
}

QString SyncLibrary::localeCurrencyCode() const
{
    return QLocale::system().currencySymbol(QLocale::CurrencyIsoCode);
}

} // namespace tavrel::sync
