#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QList>
#include <QUrl>
#include <QVariantMap>
#include <QMetaType>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrel::foundation {
class QzModifierKeySource;
class QzOperation;
}

namespace tavrel::import {

// One import batch: what one user action, script command or observed-folder
// event hands to the import queue. Made on the main thread; the operations of
// the batch report into it from up to four threads at once.
class KVImportSession
{
public:
    // Shift or Command held (as keys tells) while the batch is formed asks
    // for the other handling of mail messages.
    explicit KVImportSession(const tavrel::foundation::QzModifierKeySource &keys);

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
    // Room in a batch's record for what a caller wants to count or keep
    // beside it. No step of the import fills them: the duplicate test and
    // the pipeline leave a batch with 0 and empty, duplicates or not.
    std::int64_t duplicateCount = 0;
    QStringList duplicateMessages;
    QVariantMap additionalInfo;

    // True for the first document of the batch that is announced, false
    // for every later one: the one the window shows. Main thread only.
    bool claimShownDocument() { return !std::exchange(m_shownDocumentClaimed, true); }

    std::int64_t importCount() const { return m_importCount.load(); }
    void incrementImportCount() { m_importCount.fetch_add(1); }
    QStringList errorMessages() const;
    void addErrorMessage(const QString &message);

    // Files of the batch whose import ran to its end, whatever its outcome,
    // or whose document the store holds; a file whose import a closing
    // library stopped before that is not among them.
    void noteSettled(const QUrl &file);
    bool isSettled(const QUrl &file) const;

    // Progress of the batch: files queued, and of them finished and failed.
    struct Progress
    {
        std::int64_t done = 0;
        std::int64_t failed = 0;
        std::int64_t left = 0;
    };
    void noteQueued() { m_queued.fetch_add(1); }
    // Returns the progress after this file.
    Progress noteFinished(bool failed);
    Progress progress() const;

private:
    QString m_id;
    QDateTime m_date;
    std::atomic<std::int64_t> m_importCount{0};
    bool m_shownDocumentClaimed = false;
    std::atomic<std::int64_t> m_queued{0};
    std::atomic<std::int64_t> m_finished{0};
    std::atomic<std::int64_t> m_failed{0};
    mutable std::mutex m_mutex;
    QStringList m_errorMessages;
    QList<QUrl> m_settled;
};

using ImportSessionPtr = std::shared_ptr<KVImportSession>;

} // namespace tavrel::import

Q_DECLARE_METATYPE(tavrel::import::ImportSessionPtr)
