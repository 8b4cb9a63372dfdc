#pragma once

#include "foundation/operationqueueoperation.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tavrel::foundation {

// Runs operations on pool threads: at most maxConcurrentOperationCount at a
// time (counted from start until finished, so an asynchronous operation holds
// its slot while its work runs), ready ones first by priority, then in the
// order they were added. A suspended queue starts nothing new. Destroying a
// queue does not cancel its operations; they still run to their end.
class QzOperationQueue
{
public:
    static constexpr int defaultMaxConcurrentOperationCount = -1; // no limit

    explicit QzOperationQueue(const QString &name = QString(),
                              int maxConcurrentOperationCount = defaultMaxConcurrentOperationCount,
                              bool suspended = false);
    ~QzOperationQueue();
    QzOperationQueue(const QzOperationQueue &) = delete;
    QzOperationQueue &operator=(const QzOperationQueue &) = delete;

    void addOperation(const std::shared_ptr<QzOperation> &operation);
    std::shared_ptr<QzOperation> addOperation(std::function<void()> block);
    void addOperations(const std::vector<std::shared_ptr<QzOperation>> &operations, bool waitUntilFinished);
    // Runs once every operation added before it has finished; operations
    // added after it start only when it has run.
    std::shared_ptr<QzOperation> addBarrierBlock(std::function<void()> block);

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    void setSuspended(bool suspended);
    bool isSuspended() const;

    void cancelAllOperations();
    // On the main thread the event loop keeps running while waiting.
    void waitUntilAllOperationsAreFinished();
    // The same with a deadline; false when operations were still there.
    bool waitUntilAllOperationsAreFinished(std::chrono::milliseconds timeout);

    std::vector<std::shared_ptr<QzOperation>> operations() const;
    int operationCount() const;
    QString name() const;

    // Called with the new count whenever an operation is added or leaves,
    // on the thread that changed it, outside the queue's lock.
    void setOperationCountObserver(std::function<void(int count)> observer);

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace tavrel::foundation
