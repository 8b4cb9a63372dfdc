/*
 * Carries a copy request from the panel to a writer and turns the writer's report into alerts, a
 * second run or the opening of the copy. saveCopy checks the request and queues it; the queued
 * operation calls runCopy, which picks the stripped or the full writer and passes its report to
 * the matching finish function. A full copy that failed can go round once more, as a new request
 * with repairMode set. Waiting work holds the library weakly, and a run holds it strongly until it
 * ends.
 */
#include "create/librarycopy.h"

#include "create/copytarget.h"
#include "create/fullcopy.h"
#include "create/newlibrary.h"
#include "create/statecreate.h"
#include "create/strippedcopy.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/operationqueue.h"
#include "foundation/qzalert.h"
#include "foundation/qzstrings.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace tavrel::create {

using tavrel::foundation::qzLocalized;

namespace {

// The operation keeps its own copy of request, so the caller's may be gone by the time the queue
// reaches it. False means the library has no import modules and nothing was queued.
bool enqueue(const std::shared_ptr<tavrel::library::LibrarySession> &library, const CopyRequest &request)
{
    auto *modules = tavrel::import::ImportModules::of(*library);
    if (!modules)
        return false;
    // A strong pointer in the lambda would keep a closed library alive for as long as the
    // operation waits.
    std::weak_ptr<tavrel::library::LibrarySession> weak = library;
    modules->importModule().importQueue().addOperation([weak, request] { runCopy(weak, request); });
    return true;
}

void showFinished(const CopyRequest &request)
{
    if (request.openAfter)
        scheduleOpenLibrary(QUrl::fromLocalFile(request.target), request.open);
}

void finishFullCopy(const std::shared_ptr<tavrel::library::LibrarySession> &library, const CopyRequest &request, const FullCopyReport &report)
{
    if (report.succeeded) {
        showFinished(request);
        // The log splits what the alert adds up: 2 skipped transactions and 1 missing asset are
        // logged as 2 and 1, while the alert says 3.
        if (report.skippedTotal() > 0)
            QZ_LOG_USER_WARNING(QStringLiteral("Copy library: %1 transaction(s) and %2 asset(s) were skipped.")
                                    .arg(report.skippedTransactions)
                                    .arg(report.missingAssets.size()));
        if (report.skippedTotal() > 0 || !report.repairedAssets.isEmpty()) {
            QString detail = qzLocalized(QStringLiteral("%1 item(s) could not be copied.")).arg(report.skippedTotal());
            if (!report.repairedAssets.isEmpty())
                detail += QLatin1Char('\n')
                          + qzLocalized(QStringLiteral("Files whose checksum was set to their bytes: %1"))
                                .arg(report.repairedAssets.join(QStringLiteral(", ")));
            tavrel::foundation::qzShowAlert(*library->alerts(), qzLocalized(QStringLiteral("The copy is not complete")), detail);
        }
        return;
    }
    // A failed repair run ends here, otherwise the offer would come round again without end. With
    // wroteTarget false, what lies at the place is not from this run and must not reach the
    // clearing below.
    if (request.repairMode || !report.wroteTarget) {
        tavrel::foundation::qzPresentErrorAlert(
            *library->alerts(), qzLocalized(QStringLiteral("The library could not be copied to %1: %2")).arg(request.target, report.error));
        return;
    }
    const bool repeat = tavrel::foundation::qzConfirm(
        *library->alerts(), qzLocalized(QStringLiteral("The library could not be copied")),
        qzLocalized(QStringLiteral("%1\n\nCopy it again in repair mode? Missing files are stepped over and damaged "
                                   "files are copied as they are now."))
            .arg(report.error));
    if (!repeat)
        return;
    // Only what the failed run wrote is at the place: it was free when the
    // run began.
    if (!QFile::moveToTrash(request.target))
        qzDiscardPartialLibrary(request.target);
    // Queued only after the place is cleared, because writeFullCopy needs an absent or empty
    // target. The copied request keeps the password and the callbacks, so finished is called for
    // the repair run as well.
    CopyRequest repair = request;
    repair.repairMode = true;
    if (!enqueue(library, repair))
        QZ_LOG_WARNING(QStringLiteral("Copy library: the library has no import queue for the repair"));
}

// Takes just the alerts, not the library, since a failed stripped copy is reported and never
// queued again. Unreadable files do not count as failure: the copy is opened if asked and the
// files are listed afterwards.
void finishStrippedCopy(tavrel::foundation::QzAlertPresenter &alerts, const CopyRequest &request,
                        const StrippedCopyReport &report)
{
    if (!report.succeeded) {
        tavrel::foundation::qzPresentErrorAlert(
            alerts, qzLocalized(QStringLiteral("The library could not be copied to %1: %2")).arg(request.target, report.error));
        return;
    }
    showFinished(request);
    if (!report.unreadableFiles.isEmpty())
        tavrel::foundation::qzShowAlert(alerts, qzLocalized(QStringLiteral("Some files could not be copied")),
                                        qzLocalized(QStringLiteral("These documents are in the copy without their file:\n%1"))
                                            .arg(report.unreadableFiles.join(QLatin1Char('\n'))));
}

} // namespace

// progress, finished and open stay empty here; a caller that wants them sets them before saveCopy,
// which copies the request into the queue.
CopyRequest copyRequestFrom(const QString &target, const StateCreate &state)
{
    CopyRequest request;
    request.target = target;
    request.stripHistory = state.stripHistory();
    request.openAfter = state.openAfter();
    request.stripOriginal = state.stripOriginal();
    request.repairMode = state.repairMode();
    if (state.useEncryption())
        request.password = state.password();
    return request;
}

bool saveCopy(const tavrel::library::SessionLink &link, const CopyRequest &request)
{
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    // A missing or unready session and a library without a file URL return false silently; a
    // refusal by copyRefusal is the one case that shows an alert here.
    if (!library || !library->isReady())
        return false;
    const auto root = library->fileUrl();
    if (!root)
        return false;
    if (const auto refusal = copyRefusal(root->toLocalFile(), request.target, request.password)) {
        tavrel::foundation::qzPresentErrorAlert(*library->alerts(), *refusal);
        return false;
    }
    QZ_LOG_INFO(QStringLiteral("Copying library folder to: ") + request.target);
    return enqueue(library, request);
}

void runCopy(const std::weak_ptr<tavrel::library::LibrarySession> &weak, const CopyRequest &request)
{
    // Its destructor announces the end on every return path below, also when the library is
    // already gone. Declared before library, it is destroyed after it, so this run has dropped its
    // reference by the time the callback is posted.
    struct Finished
    {
        std::function<void()> finished;
        ~Finished()
        {
            if (finished)
                tavrel::foundation::qzRunOnMainAsync(finished);
        }
    } announce{request.finished};
    const auto library = weak.lock();
    if (!library)
        return;
    // Each writer gets just the options it knows: repairMode has no effect on a stripped copy, nor
    // stripOriginal on a full one.
    if (request.stripHistory) {
        const StrippedCopyReport report = writeStrippedCopy(
            library, request.target, StrippedCopyOptions{request.stripOriginal, request.password, request.progress});
        finishStrippedCopy(*library->alerts(), request, report);
        return;
    }
    const auto storage = library->storage();
    if (!storage) {
        QZ_LOG_WARNING(QStringLiteral("Storage is nil, cannot create full copy"));
        return;
    }
    const FullCopyReport report =
        writeFullCopy(*storage, request.target, FullCopyOptions{request.repairMode, request.password, request.progress});
    finishFullCopy(library, request, report);
}

QString defaultCopyName(const tavrel::library::SessionLink &link)
{
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    const auto url = library ? library->fileUrl() : std::nullopt;
    const QString path = url ? url->toLocalFile() : QStringLiteral("Tavrel");
    // "/data/Books 2024.tavrelhub" gives "Books 2024.tavrelhub", and chopping 10 characters leaves
    // "Books 2024". Just this one ending is cut, so a folder named "Notes 1.5" keeps its ".5".
    // Without a library the stem is "Tavrel".
    QString stem = QFileInfo(path).fileName();
    if (stem.endsWith(QLatin1String(".tavrelhub")))
        stem.chop(int(QStringLiteral(".tavrelhub").size()));
    return stem + QLatin1Char(' ')
           + tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.copy.appendix")).value_or(QStringLiteral("Copy"));
}

} // namespace tavrel::create
