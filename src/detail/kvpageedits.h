#pragma once

#include "detail/kvvalueactions.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tavrel::model {
class DocumentSchema;
}
namespace tavrel::pdf {
class SmartPDFDocument;
}

namespace tavrel::detail {

class DetailQuestions;
class PageEditQueue;

enum class PageEdit { rotateLeft, rotateRight, remove, moveUp, moveDown, append };

// The page edits of the shown PDF: made on the document the view shows, so
// the view shows them at once, then stored through the document's serial
// queue under the asset name of the edit. Removing the whole file asks
// first and can be undone. Main thread.
class KVPageEdits
{
public:
    KVPageEdits(std::shared_ptr<DetailQuestions> questions, PageEditQueue &queue);

    static QString assetName(PageEdit edit);
    // Whether the edit can be made on page `index` of a PDF of `pageCount` pages.
    static bool isPossible(PageEdit edit, int index, int pageCount);

    // The edit of one page (append: the pages of `appended`, a PDF or an
    // image file's bytes, every page of a TIFF scan, from the file
    // `appendedName`). Nothing on a locked document; an edit that is not
    // possible changes and stores nothing, but a rotation of a missing page
    // and an append that reads nothing store the PDF unchanged. An appended
    // file whose pages (some or all) could not be read is told to the user.
    ActionOutcome apply(tavrel::model::DocumentSchema &doc, tavrel::pdf::SmartPDFDocument &pdf, PageEdit edit,
                        int index, const QByteArray &appended = {}, const QString &appendedName = {});

    // "Remove PDF document": asks, then clears the file and the original
    // file (the stored files stay in the library) in one undo step named
    // after the command, and saves.
    ActionOutcome removeDocumentFile(tavrel::model::DocumentSchema &doc);
    static QString removeActionName();

private:
    std::shared_ptr<DetailQuestions> m_questions;
    PageEditQueue &m_queue;
};

} // namespace tavrel::detail
