#pragma once

#include "import/queue/importbatch.h"
#include "import/queue/kvimportsession.h"

#include "foundation/operationqueue.h"
#include "foundation/qzjsonvalue.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}
namespace tavrel::library {
class KVTavrelLibrary;
class LibrarySession;
} // namespace tavrel::library

namespace tavrel::import {

class ImportNotifier;
class WebContentRenderer;
class KVImportOperation;

// The user's answer to the offer to track a folder just handed in.
struct TrackedFolderAnswer
{
    bool track = false;
    bool neverAskAgain = false;
};

// Who asks, and where "never ask again" is kept. Without a question nothing
// is asked and the folder is only imported.
struct TrackedFolderOffer
{
    tavrel::foundation::QzUserDefaults *defaults = nullptr;
    std::function<TrackedFolderAnswer(const QUrl &folder)> ask;
};

// The default that silences the offer for good.
inline constexpr const char *kObservedFolderReminderOff = "ObservedFolderReminderOff";

// The import coordinator of one open library: its import queue (held back
// until the window is ready, then four wide), the progress of the backlog and
// the long "Import" undo group. Every channel that brings files or data into
// a library hands its batch to submit(). Main thread unless a member says
// otherwise.
class KVImport : public QObject
{
    Q_OBJECT

public:
    // The session of the library it imports into, handed to each of its
    // operations. keys outlives the coordinator; every batch formed here
    // reads it. web renders web pages, HTML files and mail bodies; without
    // one (a build without the web engine) they fail to import. Imported
    // PDFs are read for the feature script by the PDF layer.
    KVImport(std::shared_ptr<tavrel::library::LibrarySession> session, const tavrel::foundation::QzModifierKeySource &keys,
             std::shared_ptr<const WebContentRenderer> web);
    ~KVImport() override;

    tavrel::foundation::QzOperationQueue &importQueue();
    // The session until detachLibrary(); any thread.
    std::shared_ptr<tavrel::library::LibrarySession> session() const;
    // The library while its session is open; any thread.
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library() const;
    // The session while its library is open (as library()); any thread.
    std::shared_ptr<tavrel::library::LibrarySession> openSession() const;
    // The keys the batches formed for this library read.
    const tavrel::foundation::QzModifierKeySource &modifierKeys() const;
    // What the operations made here render web content with; may be none.
    const std::shared_ptr<const WebContentRenderer> &webContentRenderer() const;

    std::int64_t progressMax() const;
    std::int64_t progressValue() const;

    // Opens the queue for work once the window (or a script) is ready.
    void resumeImports();
    // Runs on the main thread each time the queue opens to its full width:
    // the observed folders start then.
    void setKickOffHandler(std::function<void()> handler);
    // Cancels all queued and running work; the completion runs on a background
    // thread once the queue is empty.
    bool stopAll(std::function<void()> completion = {});

    // How a batch ended, for the one who submitted it: on the main thread,
    // before the batch's closing step, also when the queue was stopped.
    using BatchEnded = std::function<void(bool stopped)>;
    // One batch: local PDFs first, then the other files and addresses, the
    // bytes and the records; then a barrier, ended and the closing step of
    // the batch (notification, failed-entries alert, save). A library among
    // the URLs is opened instead. Without a session the batch is a manual one.
    void submit(const ImportBatch &batch, ImportSessionPtr session = {}, BatchEnded ended = {});

    // The entries below queue into a batch without a closing step of their
    // own; submit() ends the batch.
    // Files, folders or web addresses as a batch of their own (submit()).
    void addImport(const QList<QUrl> &urls, ImportSessionPtr session = {});
    // Bytes held in memory with their content type.
    void addImport(const QByteArray &data, const QString &uti, ImportSessionPtr session);
    // One URL; with an existing document's uid its file is replaced.
    void addImport(const QUrl &url, ImportSessionPtr session, const std::optional<QString> &existingObjectUID);
    // Records in the document JSON form. Those of files and the pasteboard
    // are always fresh documents, never an update or un-delete: a file
    // handed in from anywhere must not reach the documents it was not
    // given. byUid (the user's own scripting caller only): a record's "id"
    // names the document to create or update, a document in the trash comes
    // back, and the "onDuplicate…" keys apply to a live one.
    void addImport(const tavrel::foundation::QzJSONValue &json, ImportSessionPtr session, bool byUid = false);
    // GrandTotal interchange records (a list of dictionaries).
    void importFromGrandTotal(const QVariant &entries, bool showAllDuplicates = false);

    static bool isLibraryURL(const QUrl &url);

    // --- added
    // Progress bookkeeping for a number of queued operations (main thread):
    // the backlog's high-water mark, how much of it is done, the long
    // "Import" undo group and progressChanged.
    // `steps` of the `count` are the batches' own steps (pendingBatchSteps()),
    // not files: the progress leaves them out.
    void updateOperationCount(int count, int steps = 0);
    // The batches' own steps (set-up, barrier, closing) still in the queue.
    int pendingBatchSteps() const;
    // Queues one import operation of a batch (counted in its progress).
    void addImportOperation(const std::shared_ptr<KVImportOperation> &operation);
    // The closing step of a batch: notification, failed-entries alert, save.
    void finishImportSession(const ImportSessionPtr &session);
    // Who delivers the end-of-batch notification (the desktop's service by default).
    void setNotifier(std::shared_ptr<ImportNotifier> notifier);
    std::shared_ptr<ImportNotifier> notifier();
    // Opens a library found among dropped files; the application sets it.
    void setOpenLibrary(std::function<void(const QUrl &)> open);
    // Offers to track a folder the user handed in, before it is imported.
    void setTrackedFolderOffer(TrackedFolderOffer offer);
    // The library closes: no more work is started and nothing is posted.
    void detachLibrary();
    // True when the queue drained before the deadline (any thread).
    bool waitForImports(std::chrono::milliseconds deadline);

signals:
    // A file of a batch has ended: files done, failed and still to come.
    void batchProgress(const QString &sessionId, qint64 done, qint64 failed, qint64 left);
    // An import operation ended with a document (uid) or an error entry.
    void importFinished(const QString &sessionId, const QString &documentUid, const QString &errorEntry);
    // The closing step of a batch has run.
    void batchFinished(const QString &sessionId);
    // The user handed items in (dropped, pasted, opened, records from
    // another program); their imports follow.
    void importsHandedIn();
    // A document was imported; chosen when the user brought it in on its
    // own, so it is the one the user is looking for; shown when it is the
    // one of what came that the window shows: a document imported alone or
    // the first one of a batch the user brought in, never one from an
    // observed folder.
    void documentImported(const QString &documentUid, bool chosen, bool shown);
    // The backlog changed: how much of its high-water mark is done (both 0
    // once it drained).
    void progressChanged(qint64 value, qint64 max);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrel::import
