#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

#include "model/context/managedobjectcontext.h"

namespace tavrel::model {

class AppWorkspace;

enum class CoreDataError { missingModel, problemsWithStore };
enum class QzCoreDataError { managerClosed };

struct CoreDataSetupResult
{
    std::shared_ptr<ManagedObjectContext> context;
    std::optional<CoreDataError> error;
    QString errorString;
    explicit operator bool() const { return context != nullptr; }
};

// The holder of one open library's record store.
class QzCoreDataManager
{
public:
    explicit QzCoreDataManager(std::shared_ptr<ManagedObjectContext> moc);
    ~QzCoreDataManager();

    // Opens the store file (its folder is made when missing) with automatic
    // migration and returns the main context: main queue, an undo manager,
    // merging from children, the workspace kept. A store that cannot be opened
    // or migrated (damaged, of an incompatible model) gives problemsWithStore,
    // so the caller can rebuild it from the transaction files.
    static CoreDataSetupResult qzSetupCoreDataStack(const QString &sqlitePath,
                                                   std::shared_ptr<AppWorkspace> workspace = nullptr);

    const std::shared_ptr<ManagedObjectContext> &moc() const { return m_moc; }
    int atomicCounter() const { return m_counter.load(); }
    bool closed() const { return m_closed.load(); }

    // Runs body on the main context (on the main thread) or on a new private
    // child of it (elsewhere), then saves that context. Nothing, and
    // managerClosed, once the manager is closed; nothing after a failed save
    // (logged "CoreData operation failed: ").
    template <class F>
    auto performDirectAndWait(F &&body, std::optional<QzCoreDataError> *error = nullptr)
        -> std::optional<std::invoke_result_t<F, ManagedObjectContext &>>;

    // Sets closed, waits until running direct operations ended and takes the
    // store down. On the main thread it keeps serving the main queue (but not
    // the user's input) while it waits, because a running operation may be
    // waiting for the main context; there it waits at most `deadline` and,
    // when operations still run then, leaves the store open for them.
    void close(std::chrono::milliseconds deadline = std::chrono::seconds(30));

private:
    bool enter(std::optional<QzCoreDataError> *error);
    void leave() { m_counter.fetch_sub(1); }
    std::shared_ptr<ManagedObjectContext> contextForThisThread();
    bool saveAfterDirect(ManagedObjectContext &context);

    std::shared_ptr<ManagedObjectContext> m_moc;
    std::atomic<int> m_counter{0};
    std::atomic<bool> m_closed{false};
};

template <class F>
auto QzCoreDataManager::performDirectAndWait(F &&body, std::optional<QzCoreDataError> *error)
    -> std::optional<std::invoke_result_t<F, ManagedObjectContext &>>
{
    using R = std::invoke_result_t<F, ManagedObjectContext &>;
    static_assert(!std::is_void_v<R>, "performDirectAndWait needs a result");
    if (m_closed.load()) {
        if (error)
            *error = QzCoreDataError::managerClosed;
        return std::nullopt;
    }
    std::shared_ptr<ManagedObjectContext> context = contextForThisThread();
    std::optional<R> result;
    context->performAndWait([&] {
        if (!enter(error))
            return;
        result.emplace(body(*context));
        if (!saveAfterDirect(*context))
            result.reset();
        leave();
    });
    return result;
}

} // namespace tavrel::model
