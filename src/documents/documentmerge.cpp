/*
 * Builds the merged PDF in memory, stores it, and only then changes records. run() first checks
 * the session, then collects pages source by source inside the private context's block. Every
 * early return in that block comes before the first record change and leaves its reason in the
 * report's outcome. An empty optional therefore means the merge was not attempted, while a report
 * tells how an attempt ended.
 */
#include "documents/documentmerge.h"

#include "foundation/log.h"
#include "library/librarysession.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "storage/qzlibraryassets.h"

namespace tavrel::documents {

using tavrel::model::DocumentSchema;

namespace {

// The document's file opened as a PDF; null when it has none or it does not open.
std::shared_ptr<tavrel::pdf::SmartPDFDocument> openedFile(tavrel::storage::QzLibraryAssets &assets,
                                                          const DocumentSchema &doc)
{
    // The two callers take a null differently: for a target that names a file it ends the merge,
    // for a source it only skips that source.
    const QString asset = doc.asset();
    if (asset.isEmpty())
        return nullptr;
    const std::optional<QByteArray> bytes = assets.qzAssetDataForUrl(asset);
    return bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
}

} // namespace

std::optional<MergeReport> DocumentMerge::run(const std::weak_ptr<tavrel::library::LibrarySession> &weak,
                                              const QString &targetUid, const QStringList &sourceUids)
{
    // Holding the session by shared pointer keeps it alive until run() returns, even if its other
    // owners let go meanwhile.
    const std::shared_ptr<tavrel::library::LibrarySession> library = weak.lock();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> main = library ? library->storeContext() : nullptr;
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = library ? library->libraryAssets() : nullptr;
    if (!library || library->isClosing() || !main || !assets) {
        QZ_LOG_WARNING(QStringLiteral("merge.noMOC"));
        return std::nullopt;
    }
    const std::shared_ptr<tavrel::model::KVPrivateManagedObjectContext> context = main->qzNewPrivateContext();
    context->setMergePolicy(tavrel::model::MergePolicy::propertyObjectTrump);
    MergeReport report;
    report.targetUid = targetUid;
    // The block fills locals captured by reference, which works because the call waits for it. A
    // return inside leaves only the block, and run() still hands back the report.
    context->performAndWait([&] {
        DocumentSchema *target = DocumentSchema::qzGetRecord(context.get(), targetUid);
        if (!target) {
            QZ_LOG_WARNING(QStringLiteral("merge.targetNotFound uid=") + targetUid);
            report.outcome = MergeReport::Outcome::targetNotFound;
            report.leftOutUids = sourceUids;
            return;
        }
        // A target without a file takes the sources' pages alone; one whose
        // file cannot be read would lose its own pages that way.
        std::shared_ptr<tavrel::pdf::SmartPDFDocument> merged;
        if (target->asset().isEmpty()) {
            merged = tavrel::pdf::SmartPDFDocument::create();
        } else if (!(merged = openedFile(*assets, *target))) {
            QZ_LOG_WARNING(QStringLiteral("merge.targetUnreadable uid=") + targetUid);
            report.outcome = MergeReport::Outcome::targetUnreadable;
            report.leftOutUids = sourceUids;
            return;
        }
        // Only create() can bring a null here, since an unreadable target has already returned.
        if (!merged) {
            report.outcome = MergeReport::Outcome::notStored;
            report.leftOutUids = sourceUids;
            return;
        }
        // Starting from the target's own tags keeps them first in the list that the sources' tags
        // are added to later.
        QStringList tags = tavrel::model::qzTagsUIDList(*target);
        QList<DocumentSchema *> appended;
        for (const QString &uid : sourceUids) {
            DocumentSchema *source = DocumentSchema::qzGetRecord(context.get(), uid);
            if (!source) {
                QZ_LOG_WARNING(QStringLiteral("merge.sourceNotFound uid=") + uid);
                report.leftOutUids.append(uid);
                continue;
            }
            const std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf = openedFile(*assets, *source);
            // False from the start when no PDF opened. In the loop insertPage() stands left of the
            // &&, so the remaining pages are still tried after one fails, and one failure is
            // enough to leave this false.
            bool all = pdf != nullptr;
            // Counted before the loop, because moving pages out may change what the source reports
            // afterwards.
            const int count = pdf ? pdf->pageCount() : 0;
            // Pages move between documents: take them from a list made first.
            for (const std::shared_ptr<tavrel::pdf::SmartPDFPage> &page : pdf ? pdf->smartPages()
                                                                               : std::vector<std::shared_ptr<tavrel::pdf::SmartPDFPage>>())
                all = merged->insertPage(page, merged->pageCount()) && all;
            if (!all) {
                // Its file stays its own; a partly appended one is dropped with the merged copy below.
                report.leftOutUids.append(uid);
                // A PDF that opened may already have put some pages into the merged copy, so the
                // whole merge stops unsaved. If none opened, the copy is untouched and the next
                // source can follow.
                if (pdf) {
                    report.outcome = MergeReport::Outcome::notStored;
                    QZ_LOG_WARNING(QStringLiteral("merge.pagesNotAppended from=") + uid);
                    return;
                }
                continue;
            }
            QZ_LOG_INFO(QStringLiteral("merge.appendedPages count=%1 from=%2").arg(count).arg(uid));
            appended.append(source);
        }
        // Without this check the target's unchanged pages, or a PDF with no pages for a target
        // without a file, would be stored as a merge result.
        if (appended.isEmpty()) {
            report.outcome = MergeReport::Outcome::nothingAppended;
            return;
        }
        const std::optional<QByteArray> data = merged->dataRepresentation();
        // Failing to produce the bytes and failing to store them both end as an empty optional, so
        // the one branch below handles both.
        const std::optional<QString> stored =
            data ? assets->qzAssetStoreInLibrary(*data, QStringLiteral("unnamed.pdf"), QStringLiteral("application/pdf"),
                                                 target->asset().isEmpty() ? std::nullopt
                                                                           : std::optional<QString>(target->asset()))
                 : std::nullopt;
        if (!stored) {
            QZ_LOG_WARNING(QStringLiteral("merge.notStored to=") + targetUid);
            report.outcome = MergeReport::Outcome::notStored;
            // Skipped sources are already in the list. With A, B and C asked for and B not found,
            // it reads B, A, C.
            for (DocumentSchema *source : appended)
                report.leftOutUids.append(source->uid());
            return;
        }
        // Record changes begin here, after the store has answered, so the target never names a
        // file that was not stored.
        target->setAsset(*stored);
        QZ_LOG_INFO(QStringLiteral("merge.savedPDF pages=%1 to=%2").arg(merged->pageCount()).arg(targetUid));
        for (DocumentSchema *source : std::as_const(appended)) {
            // A union without duplicates: target tags a, b and source tags b, c give a, b, c.
            for (const QString &tag : tavrel::model::qzTagsUIDList(*source))
                if (!tags.contains(tag))
                    tags.append(tag);
            source->setQzIsArchived(true);
            report.appendedUids.append(source->uid());
            QZ_LOG_INFO(QStringLiteral("merge.archivedSource uid=") + source->uid());
        }
        for (const QString &tag : std::as_const(tags))
            tavrel::model::qzSetTag(*target, tag, true);
        // Hands the new asset, the tags and the archive flags to the main context in one save.
        // Without it they would stay in the private context and be lost with it.
        context->qzSaveToParent();
        report.outcome = MergeReport::Outcome::merged;
        // sourceCount is the number asked for, skipped ones included: three asked for with one not
        // found logs 3, while appendedUids holds two.
        QZ_LOG_INFO(QStringLiteral("merge.complete target=%1 sourceCount=%2").arg(targetUid).arg(sourceUids.size()));
    });
    return report;
}

} // namespace tavrel::documents
