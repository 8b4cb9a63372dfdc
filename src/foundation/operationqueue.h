#pragma once

#include "foundation/operationqueueoperation.h"

#include <QString>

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

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    void setSuspended(bool suspended);
    bool isSuspended() const;

    void cancelAllOperations();
    // On the main thread the event loop keeps running while waiting.
    void waitUntilAllOperationsAreFinished();

    std::vector<std::shared_ptr<QzOperation>> operations() const;
    int operationCount() const;
    QString name() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace tavrel::foundation
