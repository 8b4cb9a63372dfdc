#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::foundation {
class QzOperation;
}

namespace tavrel::import {

// One import batch: what one user action, script command or observed-folder
// event hands to the import queue. Made on the main thread; the operations of
// the batch report into it from up to four threads at once.
class KVImportSession
{
public:
    KVImportSession();

    const QString &id() const { return m_id; }
    // Every document made in the batch gets it as its import group date.
    const QDateTime &date() const { return m_date; }

    bool userNotify = false;
    // Uid of the observed-folder source the batch came from; none for a batch
    // a user or a script started.
    std::optional<QString> sourceID;
    std::optional<QString> notes;
    bool deleteAfterImport = false;
    bool isAltMode = false;
    bool isManualMode = false;
    bool isSidecarMode = false;
    // The closing step of the batch while the entry that forms it queues it.
    std::shared_ptr<tavrel::foundation::QzOperation> completionOperation;

    std::int64_t importCount() const { return m_importCount.load(); }
    void incrementImportCount() { m_importCount.fetch_add(1); }
    QStringList errorMessages() const;
    void addErrorMessage(const QString &message);

private:
    QString m_id;
    QDateTime m_date;
    std::atomic<std::int64_t> m_importCount{0};
    mutable std::mutex m_mutex;
    QStringList m_errorMessages;
};

using ImportSessionPtr = std::shared_ptr<KVImportSession>;

} // namespace tavrel::import
