/*
 * Changes the pages of an open PDF in place and passes the resulting bytes to the edit queue, or
 * clears a document's file altogether. apply() checks the lock, makes the one edit, then
 * serialises the whole PDF, so each stored version is complete in itself. Removing the file goes
 * another way: it works on the record, through a closure that may run long after the call, once
 * the user has answered.
 */
#include "detail/kvpageedits.h"

#include "detail/detailquestions.h"
#include "detail/pageeditqueue.h"

#include "model/context/kvundomanager.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace tavrel::detail {

KVPageEdits::KVPageEdits(std::shared_ptr<DetailQuestions> questions, PageEditQueue &queue)
    : m_questions(std::move(questions)), m_queue(queue)
{
}

QString KVPageEdits::assetName(PageEdit edit)
{
    switch (edit) {
    case PageEdit::rotateLeft:
        return QStringLiteral("rotated-left");
    case PageEdit::rotateRight:
        return QStringLiteral("rotated-right");
    case PageEdit::remove:
        return QStringLiteral("removed-page");
    case PageEdit::moveUp:
        return QStringLiteral("moved-page-up");
    case PageEdit::moveDown:
        return QStringLiteral("moved-page-down");
    case PageEdit::append:
        return QStringLiteral("added-page");
    }
    // Reached only by a value outside the cases above; a new edit needs a case of its own or it is
    // stored under an empty name.
    return QString();
}

// A PDF keeps at least one page, and a move needs a neighbour on that side: of 3 pages, index 0
// cannot move up and index 2 cannot move down. Rotating and appending ask only for a page to be
// there and ignore the index.
bool KVPageEdits::isPossible(PageEdit edit, int index, int pageCount)
{
    switch (edit) {
    case PageEdit::remove:
        return pageCount > 1 && index >= 0 && index < pageCount;
    case PageEdit::moveUp:
        return index > 0 && index < pageCount;
    case PageEdit::moveDown:
        return index >= 0 && index < pageCount - 1;
    default:
        return pageCount > 0;
    }
}

namespace {

// What an appended file brought: the pages it holds as read, and how many of
// them reached the PDF.
struct Appended
{
    int pages = 0;
    int added = 0;
};

// Adds to the end of the PDF and reports both counts, so that the caller can tell a full success
// from a partial one. A PDF that cannot be opened leaves both at 0.
Appended appendFile(tavrel::pdf::SmartPDFDocument &pdf, const QByteArray &bytes)
{
    Appended result;
    // The marker may stand a little way into the file, so the first 1024 bytes are searched as
    // well; anything else is tried as a picture.
    if (bytes.startsWith("%PDF") || bytes.left(1024).contains("%PDF-")) {
        const auto other = tavrel::pdf::SmartPDFDocument::fromData(bytes);
        if (!other)
            return result;
        // Copies: a page moved out of the other document would leave it.
        result.pages = other->pageCount();
        for (const auto &page : other->smartPages())
            if (const auto copy = page->clone(); copy && pdf.insertPage(copy, pdf.pageCount()))
                ++result.added;
        return result;
    }
    // A picture is a page. A scan saved as TIFF holds one picture a page:
    // each becomes a page, as its pages were scanned (the first alone would
    // lose the rest without a trace).
    QByteArray file = bytes;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only a TIFF is read beyond its first picture; an animated picture of another format gives
    // one page.
    const bool scan = reader.format() == "tiff";
    const int held = scan ? reader.imageCount() : 0;
    int read = 0;
    for (;;) {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        ++read;
        if (const auto page = tavrel::pdf::SmartPDFPage::fromImage(image); page && pdf.insertPage(page, pdf.pageCount()))
            ++result.added;
        if (!scan || !reader.jumpToNextImage())
            break;
    }
    // A file of no picture holds no page; a scan says how many it holds.
    result.pages = std::max(read, held);
    return result;
}

} // namespace

ActionOutcome KVPageEdits::apply(tavrel::model::DocumentSchema &doc, tavrel::pdf::SmartPDFDocument &pdf, PageEdit edit,
                                 int index, const QByteArray &appended, const QString &appendedName)
{
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    const int count = pdf.pageCount();
    const auto page = pdf.smartPage(index);
    switch (edit) {
    case PageEdit::rotateLeft:
    case PageEdit::rotateRight:
        if (count == 0)
            return ActionOutcome::unchanged;
        if (page)
            page->setRotation(page->rotation() + (edit == PageEdit::rotateLeft ? -90 : 90));
        break;
    case PageEdit::remove:
        // The test comes first, so removePage() is not called for the last remaining page.
        if (!isPossible(edit, index, count) || !pdf.removePage(index))
            return ActionOutcome::unchanged;
        break;
    case PageEdit::moveUp:
    case PageEdit::moveDown:
        if (!isPossible(edit, index, count) || !pdf.exchangePages(index, edit == PageEdit::moveUp ? index - 1 : index + 1))
            return ActionOutcome::unchanged;
        break;
    case PageEdit::append:
        // This branch only informs. The pages that did arrive stay in the PDF and are stored
        // below, and the last argument tells the question object whether there were any.
        if (const Appended a = appendFile(pdf, appended); a.added < a.pages || a.pages == 0) {
            // Said in words: the PDF shows no change, and a silent one looks
            // like a file appended somewhere out of sight.
            if (m_questions)
                m_questions->fileNotAppended(
                    doc.title(), appendedName,
                    a.pages == 0 ? QCoreApplication::translate("KVPageEdits", "The file is neither a PDF document nor a "
                                                                              "picture that can be read. The document "
                                                                              "keeps its pages.")
                                 : QCoreApplication::translate("KVPageEdits", "%1 of its %2 pages could not be read and "
                                                                              "were left out.")
                                       .arg(a.pages - a.added)
                                       .arg(a.pages),
                    a.added > 0);
        }
        break;
    }
    const std::optional<QByteArray> bytes = pdf.dataRepresentation();
    if (!bytes)
        return ActionOutcome::unchanged;
    m_queue.store(doc.uid(), doc.title(), *bytes, assetName(edit));
    return ActionOutcome::changed;
}

QString KVPageEdits::removeActionName()
{
    return QCoreApplication::translate("KVPageEdits", "Remove PDF document");
}

ActionOutcome KVPageEdits::removeDocumentFile(tavrel::model::DocumentSchema &doc)
{
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    if (doc.asset().isEmpty() && doc.assetOriginal().isEmpty())
        return ActionOutcome::unchanged;
    tavrel::model::ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc)
        return ActionOutcome::unchanged;
    // The question may be answered after the record or its context is gone, so the closure keeps a
    // weak context and the uid and looks the record up again.
    const std::weak_ptr<tavrel::model::ManagedObjectContext> weak = moc->shared_from_this();
    const QString uid = doc.uid();
    const auto remove = [weak, uid] {
        const auto context = weak.lock();
        auto *record = context ? tavrel::model::DocumentSchema::qzGetRecord(context.get(), uid) : nullptr;
        // Checked a second time, as the document may have been locked while the question was open.
        if (!record || tavrel::model::qzIsLocked(*record))
            return;
        tavrel::model::KVUndoManager *undo = context->undoManager();
        if (undo)
            undo->beginUndoGrouping();
        record->setAsset(QString());
        record->setAssetOriginal(QString());
        if (undo) {
            undo->endUndoGrouping();
            // Named after the group is closed, so that the name goes with the finished step
            // holding both changes.
            undo->setActionName(removeActionName());
        }
        context->qzSaveAndHandleError();
    };
    // With nobody to ask, the file is removed at once.
    if (!m_questions) {
        remove();
        return ActionOutcome::changed;
    }
    m_questions->confirmRemoveDocumentFile(doc.title(), [remove](bool confirmed) {
        if (confirmed)
            remove();
    });
    // Nothing has changed yet at this point; the closure does the work if the user agrees.
    return ActionOutcome::asked;
}

} // namespace tavrel::detail
