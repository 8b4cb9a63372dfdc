/*
 * Turns a drag of documents onto a sidebar node into changes to those records.
 * readDraggedDocuments checks and unpacks the JSON in the drag data, performDrop finds the records
 * in the target's context and saves once after the loop, and the node classes supply applyDrop,
 * the change to a single record. acceptsDrop answers from the data's format alone, so performDrop
 * can still turn down a drag that was offered an operation.
 */
#include "sidebar/kvdragdestinationtreeobject.h"

#include "foundation/pasteboardtypes.h"
#include "foundation/qzjson.h"
#include "foundation/qzjsonvalue.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/context/managedobjectcontext.h"

#include <QMimeData>

namespace tavrel::sidebar {

using tavrel::foundation::QzJSONValue;
using Kind = QzJSONValue::Kind;

QString documentPasteboardMimeType()
{
    // The own types have no MIME name and travel under the private "x-" form
    // of their identifier, as the pasteboard writer offers them.
    return QStringLiteral("application/x-") + tavrel::foundation::documentPasteboardType;
}

bool hasDocumentPasteboardType(const QMimeData &data) { return data.hasFormat(documentPasteboardMimeType()); }

std::vector<DraggedDocuments> readDraggedDocuments(const QMimeData &data)
{
    std::vector<DraggedDocuments> out;
    if (!hasDocumentPasteboardType(data))
        return out;
    tavrel::foundation::QzJSONReadOptions options;
    options.json5 = true;
    const auto value = tavrel::foundation::qzJSONParse(data.data(documentPasteboardMimeType()), options);
    if (!value || value->kind() != Kind::object)
        return out;
    const QzJSONValue &id = (*value)[QStringLiteral("id")];
    const QzJSONValue &items = (*value)[QStringLiteral("items")];
    if (id.kind() != Kind::string || items.kind() != Kind::array)
        return out;
    DraggedDocuments dragged;
    dragged.libraryUid = id.toString();
    for (const QzJSONValue &item : items.toArray()) {
        if (item.kind() != Kind::object)
            return out; // items must all be dictionaries, else the whole item is skipped
    }
    // Unlike the pass above, this one skips single entries: ids "a", 5, "b" give a and b, while a
    // bare number among the items has already refused the whole drag.
    for (const QzJSONValue &item : items.toArray()) {
        const QzJSONValue &docId = item[QStringLiteral("id")];
        if (docId.kind() == Kind::string)
            dragged.documentUids.append(docId.toString());
    }
    // At most one entry comes out, and its uid list is empty when no item had a string id.
    out.push_back(std::move(dragged));
    return out;
}

DropOperation KVDragDestinationTreeObject::acceptsDrop(const QMimeData &data, bool) const
{
    return hasDocumentPasteboardType(data) ? DropOperation::link : DropOperation::none;
}

bool KVDragDestinationTreeObject::performDrop(const QMimeData &data, const DropTarget &target)
{
    if (!target.moc || target.libraryUid.isEmpty())
        return false;
    const std::vector<DraggedDocuments> dragged = readDraggedDocuments(data);
    bool found = false;
    target.moc->performAndWait([&] {
        for (const DraggedDocuments &item : dragged) {
            // The uids are looked up in the target's context, so documents dragged from another
            // library are passed over; if nothing matches, nothing is saved and the drop returns
            // false.
            if (item.libraryUid != target.libraryUid)
                continue;
            for (const QString &uid : item.documentUids) {
                auto *doc = tavrel::model::DocumentSchema::qzGetRecord(target.moc, uid);
                if (!doc)
                    continue;
                // Set before the lock check, so a drop of locked documents alone still returns
                // true and runs the save.
                found = true;
                if (!tavrel::model::qzIsLocked(*doc))
                    applyDrop(*doc, target.optionHeld);
            }
        }
    });
    if (found)
        target.moc->qzSaveAndHandleError();
    return found;
}

void KVStarTreeObject::applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld)
{
    doc.setStar(!optionHeld);
}

void KVTrashTreeObject::applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld)
{
    doc.setArchived(!optionHeld);
}

// An editable title tells a real category, whose uid is assigned, from the node for documents
// without one, which clears the field. The Option key changes nothing here.
void KVCategoryTreeObject::applyDrop(tavrel::model::DocumentSchema &doc, bool)
{
    if (editableTitle())
        tavrel::model::qzAssignCategory(doc, uid());
    else
        doc.setCategory(QString());
}

void KVContactTreeObject::applyDrop(tavrel::model::DocumentSchema &doc, bool)
{
    if (editableTitle())
        tavrel::model::qzAssignContact(doc, uid());
    else
        doc.setContact(QString());
}

// Only picks the operation to offer; applyDrop gets the Option state separately, from the drop
// target.
DropOperation KVTagTreeObject::acceptsDrop(const QMimeData &data, bool optionHeld) const
{
    if (!hasDocumentPasteboardType(data))
        return DropOperation::none;
    return optionHeld ? DropOperation::remove : DropOperation::link;
}

void KVTagTreeObject::applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld)
{
    // On the untagged node Option makes no difference: either way the document's tags are emptied.
    if (editableTitle())
        tavrel::model::qzSetTag(doc, uid(), !optionHeld);
    else
        tavrel::model::setQzTags(doc, {});
}

} // namespace tavrel::sidebar
