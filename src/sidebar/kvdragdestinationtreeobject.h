#pragma once

#include <QStringList>

#include "sidebar/kvtreeobject.h"

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::sidebar {

// The documents a drag carries in the own pasteboard form: the uid of the
// library they come from and their uids, in order. Nothing when the data has
// no such form.
struct DraggedDocuments
{
    QString libraryUid;
    QStringList documentUids;
};
std::vector<DraggedDocuments> readDraggedDocuments(const QMimeData &data);
// Whether the data carries the own pasteboard form at all.
bool hasDocumentPasteboardType(const QMimeData &data);
// The MIME type under which the own pasteboard form travels.
QString documentPasteboardMimeType();

// A node that documents can be dropped on: the drop changes each dropped
// document of this library that still lives. Locked documents (confirmed
// under revision safety) are left as they are, whatever the node, as the
// document list leaves them; they still count as found.
class KVDragDestinationTreeObject : public KVTreeObject
{
public:
    using KVTreeObject::KVTreeObject;
    bool isDropTarget() const override { return true; }
    DropOperation acceptsDrop(const QMimeData &data, bool optionHeld) const override;
    // True when at least one dropped document was found in the target's
    // library; the context is then saved.
    bool performDrop(const QMimeData &data, const DropTarget &target) override;

    // The change this node makes to one dropped, unlocked document; the
    // Option key held when the drop arrived undoes it instead.
    virtual void applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld) = 0;
};

// No builder makes it; kept as the plain kind of drop target.
class KVSourceTreeObject : public KVDragDestinationTreeObject
{
public:
    using KVDragDestinationTreeObject::KVDragDestinationTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::source; }
    void applyDrop(tavrel::model::DocumentSchema &, bool) override {}
};

// Starred: stars the documents, or clears the star with Option held.
class KVStarTreeObject : public KVDragDestinationTreeObject
{
public:
    using KVDragDestinationTreeObject::KVDragDestinationTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::star; }
    void applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld) override;
};

// Trash: moves the documents to the trash, or back with Option held.
class KVTrashTreeObject : public KVDragDestinationTreeObject
{
public:
    using KVDragDestinationTreeObject::KVDragDestinationTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::trash; }
    void applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld) override;
};

// A category, or the node of documents without one: assigns or clears it.
class KVCategoryTreeObject : public KVDragDestinationTreeObject
{
public:
    using KVDragDestinationTreeObject::KVDragDestinationTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::category; }
    void applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld) override;
};

// A contact, or the node of documents without one: assigns or clears it.
class KVContactTreeObject : public KVDragDestinationTreeObject
{
public:
    using KVDragDestinationTreeObject::KVDragDestinationTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::contact; }
    void applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld) override;
};

// A tag: adds it, or removes it with Option held; the untagged node removes
// every tag.
class KVTagTreeObject : public KVDragDestinationTreeObject
{
public:
    using KVDragDestinationTreeObject::KVDragDestinationTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::tag; }
    // Offers removal while Option is held.
    DropOperation acceptsDrop(const QMimeData &data, bool optionHeld) const override;
    void applyDrop(tavrel::model::DocumentSchema &doc, bool optionHeld) override;
};

} // namespace tavrel::sidebar
