/*
 * Keeps one process-wide updater behind a mutex; shared() hands out a shared pointer, so an
 * updater replaced through setShared() lives on while a caller still holds it.
 */
#include "model/context/exchangerateupdater.h"

#include <mutex>

namespace tavrel::model {

namespace {
std::mutex sharedLock;
std::shared_ptr<ExchangeRateUpdater> &sharedSlot()
{
    static std::shared_ptr<ExchangeRateUpdater> updater;
    return updater;
}
} // namespace

std::shared_ptr<ExchangeRateUpdater> ExchangeRateUpdater::shared()
{
    std::lock_guard guard(sharedLock);
    return sharedSlot();
}

void ExchangeRateUpdater::setShared(std::shared_ptr<ExchangeRateUpdater> updater)
{
    std::lock_guard guard(sharedLock);
    sharedSlot() = std::move(updater);
}

} // namespace tavrel::model
