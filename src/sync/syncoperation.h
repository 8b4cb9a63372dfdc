#pragma once

#include "foundation/asyncoperation.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::sync {

class SyncLibrary;

// One sync run of an open library: applies the other installations' new
// transaction files in a private child of the library's main context, off
// the main thread, and saves them into the main context and the store. The
// first run of a library object also sets the workspace's default currency
// and tells the engine's firstRunFinished, on which the library finishes its
// loading.
//
// A run that finds the library closing stops without saving anything, and
// the engine's record of what it read is put back, so the status never
// claims transactions the store does not hold.
class SyncOperation : public tavrel::foundation::QzAsyncOperation
{
public:
    SyncOperation(std::shared_ptr<SyncLibrary> library, QString operationId, std::int64_t operationNumber);

    const std::shared_ptr<SyncLibrary> library;
    const QString operationId;
    // The library's run counter when this run was made: 0 for its first.
    const std::int64_t operationNumber;

    std::optional<QDateTime> startedAt() const;
    int appliedChanges() const { return m_applied.load(); }

    // Main thread; called by the first run.
    virtual void completeInitialSetup();

protected:
    void mainAsync() override;

private:
    bool libraryClosing() const;

    mutable std::mutex m_lock;
    std::optional<QDateTime> m_startedAt;
    std::atomic<int> m_applied{0};
};

} // namespace tavrel::sync
