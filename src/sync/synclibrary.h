#pragma once

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::model {
class ManagedObjectContext;
}
namespace tavrel::storage {
class QzSyncPresenter;
}

namespace tavrel::sync {

class ModelRecordStore;
class QzSyncManager;

// What the sync engine needs of an open library document: its record
// context and engine, its closing state, and the few steps of loading that
// the first sync run hands back to the document. The end of that run is
// not one of them: the engine tells it (QzSyncManager::firstRunFinished)
// and the document finishes its loading itself. Held by shared pointer: a
// sync run keeps its library alive until the run is gone.
class SyncLibrary : public std::enable_shared_from_this<SyncLibrary>
{
public:
    virtual ~SyncLibrary();

    // Read and set under the closing lock: a run checks it between its steps
    // from another thread.
    virtual bool isClosing() const;
    // Marks the library closing; the engine stops reading files at once.
    void beginClosing();

    virtual std::shared_ptr<tavrel::model::ManagedObjectContext> moc() const = 0;
    // The engine's view of moc(), which sorts saved changes by origin.
    virtual ModelRecordStore *recordStore() const = 0;
    virtual QzSyncManager *sync() const = 0;
    virtual tavrel::storage::QzSyncPresenter *presenter() const { return nullptr; }
    virtual std::optional<QUrl> fileUrl() const = 0;
    // True once the first sync run has finished.
    virtual bool isReady() const = 0;
    // The shared settings' currency; none without a settings record or value.
    virtual std::optional<QString> settingsCurrency() const = 0;
    virtual QString localeCurrencyCode() const;
    // "libInstanceCount.uid", for log lines.
    virtual QString logName() const { return QString(); }

    // Loading steps of the document. Any thread:
    virtual bool directoryNeedsCloudDownload(const QUrl &) const { return false; }
    // Main thread:
    virtual void showCloudDownloadDialog() {}
    virtual void migrateSettings() {}
    virtual void closeDocument() {}

    // Sync runs made for this library object; the first one is number 0.
    std::atomic<std::int64_t> opCount{0};

private:
    mutable std::mutex m_closingLock;
    bool m_isClosing = false;
};

} // namespace tavrel::sync
