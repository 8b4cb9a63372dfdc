#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/predicates/predicate.h"
#include "model/store/sortdescriptor.h"

class QMimeData;

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar {

class KVTreeObject;
using TreeNodePtr = std::shared_ptr<KVTreeObject>;
using TreeNodeList = std::vector<TreeNodePtr>;

// The classes of the sidebar's nodes, for code that must tell them apart
// without a cast (the item model's roles, the context menu).
enum class TreeNodeKind {
    plain,
    group,
    journal,
    recentImports,
    source,
    star,
    trash,
    category,
    contact,
    tag,
};

// What a drag over a node would do, with the values of the platform's drag
// operations so that they can be stored and compared as numbers.
enum class DropOperation : int { none = 0, link = 2, remove = 32 };

// Where dropped documents are applied: the library they must come from and
// its main record context, whose queue is the main thread.
struct DropTarget
{
    QString libraryUid;
    tavrel::model::ManagedObjectContext *moc = nullptr;
    bool optionHeld = false;  // read once, when the drop arrives
};

// One node of the sidebar tree. Trees are rebuilt from new nodes on every
// refresh and compared by content, so a node's identity across rebuilds is
// its uid alone; selection, expansion and badge counts are kept by uid.
//
// Built on a background thread, then handed to the main thread, where it is
// the only writer; a recount reads uid, badge predicate and children of the
// shown nodes concurrently, and those are not written after the hand-over.
class KVTreeObject : public std::enable_shared_from_this<KVTreeObject>
{
public:
    // Without a title the node is called by the localised "Untitled".
    explicit KVTreeObject(const std::optional<QString> &title = std::nullopt);
    virtual ~KVTreeObject();
    KVTreeObject(const KVTreeObject &) = delete;
    KVTreeObject &operator=(const KVTreeObject &) = delete;

    virtual TreeNodeKind kind() const { return TreeNodeKind::plain; }
    // Whether documents can be dropped onto this node at all.
    virtual bool isDropTarget() const { return false; }

    const TreeNodeList &children() const { return m_children; }
    void setChildren(TreeNodeList children) { m_children = std::move(children); }
    void appendChild(TreeNodePtr child) { m_children.push_back(std::move(child)); }
    // The parent, once updateParents() ran on an ancestor; null for a root.
    TreeNodePtr parentNode() const { return m_parent.lock(); }

    // The stored uid, else the title, so never empty for a titled node.
    QString uid() const { return m_uid.value_or(m_title); }
    const std::optional<QString> &storedUid() const { return m_uid; }
    void setUid(const std::optional<QString> &uid) { m_uid = uid; }

    bool sourceGroup() const { return m_sourceGroup; }
    void setSourceGroup(bool group) { m_sourceGroup = group; }
    bool alwaysExpanded() const { return m_alwaysExpanded; }
    void setAlwaysExpanded(bool expanded) { m_alwaysExpanded = expanded; }

    const QString &title() const { return m_title; }
    // A title the user typed: when it differs, the change is logged and
    // announced with qz_setTreeNodeTitle (the node as object), and the tree
    // host writes it into the record behind the node.
    void setTitle(const QString &title);
    // The record's title as the store holds it (a rename that arrived by
    // sync, a cell that re-reads its record): taken over silently, so it is
    // not written back and saved as a new local edit.
    void applyStoredTitle(const QString &title) { m_title = title; }

    // None when unset, empty or "0", so a zero count shows no badge.
    std::optional<QString> badge() const;
    void setBadge(const std::optional<QString> &badge) { m_badge = badge; }
    const std::optional<tavrel::model::Predicate> &badgePredicate() const { return m_badgePredicate; }
    void setBadgePredicate(const std::optional<tavrel::model::Predicate> &p);

    // Name of the node's icon among the application's images ("Action"
    // unless a builder named another); the window maps it to a picture.
    const QString &imageName() const { return m_imageName; }
    void setImageName(const QString &name) { m_imageName = name; }

    qint64 count() const { return m_count; }
    void setCount(qint64 count) { m_count = count; }
    bool dimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed) { m_dimmed = dimmed; }
    const std::optional<tavrel::model::Predicate> &predicate() const { return m_predicate; }
    void setPredicate(const std::optional<tavrel::model::Predicate> &p);
    const std::optional<QList<tavrel::model::SortDescriptor>> &sorting() const { return m_sorting; }
    void setSorting(const std::optional<QList<tavrel::model::SortDescriptor>> &s) { m_sorting = s; }
    bool trash() const { return m_trash; }
    void setTrash(bool trash) { m_trash = trash; }
    // A contact, category or tag record node (not the "unassigned" node of
    // its section): the user may rename it.
    bool editableTitle() const { return m_editableTitle; }
    void setEditableTitle(bool editable) { m_editableTitle = editable; }

    bool isLeaf() const { return m_children.empty(); }
    virtual QString hashString() const { return uid(); }
    double cellHeight() const { return 20.0; }
    QString cellName() const;
    virtual QString titleDashboard() const { return m_title; }
    QString description() const;

    // Points every descendant at its parent.
    void updateParents();
    // Visits the descendants depth first, a node before its children; true
    // when the visitor stopped the walk.
    bool enumerateChildrenRecursive(const std::function<void(KVTreeObject &, bool &stop)> &visitor) const;
    // The first descendant (never this node) whose uid equals uid, depth
    // first in child order; null for a value that is no text.
    TreeNodePtr childNodeByUID(const QVariant &uid) const;

    // Drops of documents in the own pasteboard form; plain nodes take none.
    virtual DropOperation acceptsDrop(const QMimeData &data, bool optionHeld) const;
    virtual bool performDrop(const QMimeData &data, const DropTarget &target);

    // Content equality: uid, title, dimmed flag, children pairwise, the
    // predicate and the badge predicate. The badge predicate takes part so
    // that switching what a badge counts makes the tree differ and be
    // applied, instead of leaving the old numbers standing.
    bool isEqual(const KVTreeObject &other) const;
    size_t hash() const;

private:
    TreeNodeList m_children;
    std::optional<QString> m_uid;
    std::weak_ptr<KVTreeObject> m_parent;
    bool m_sourceGroup = false;
    bool m_alwaysExpanded = false;
    QString m_title;
    std::optional<QString> m_badge;
    std::optional<tavrel::model::Predicate> m_badgePredicate;
    // Renderings of the two predicates, made where the node is built (off
    // the main thread), so that comparing trees on the main thread compares
    // texts instead of rendering every predicate anew.
    QString m_predicateText;
    QString m_badgePredicateText;
    QString m_imageName;
    qint64 m_count = 0;
    bool m_dimmed = false;
    std::optional<tavrel::model::Predicate> m_predicate;
    std::optional<QList<tavrel::model::SortDescriptor>> m_sorting;
    bool m_trash = false;
    bool m_editableTitle = false;
};

inline bool operator==(const KVTreeObject &a, const KVTreeObject &b) { return a.isEqual(b); }

// The first node with that uid among the roots and their descendants, depth
// first in child order; null when there is none.
TreeNodePtr nodeByUid(const TreeNodeList &roots, const QString &uid);
// Two lists of root nodes show the same tree.
bool sameTree(const TreeNodeList &a, const TreeNodeList &b);
// Two optional predicates select the same records by the same test.
bool samePredicate(const std::optional<tavrel::model::Predicate> &a,
                   const std::optional<tavrel::model::Predicate> &b);

// A section header: Contacts, Categories, Tags, Journal.
class KVGroupTreeObject : public KVTreeObject
{
public:
    using KVTreeObject::KVTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::group; }
};

// A financial year, period or week of the journal, with what the dashboard
// needs to compare it with the period before.
class KVJournalTreeObject : public KVTreeObject
{
public:
    using KVTreeObject::KVTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::journal; }
    QString titleDashboard() const override { return privateTitleDashboard.value_or(title()); }

    std::optional<tavrel::model::Predicate> predicatePreviousPeriod;
    QDateTime periodStartDate; // invalid when none
    std::optional<int> periodDays;
    std::optional<QString> privateTitleDashboard;
};

// The recent imports. Its hash carries the day it was built on, so a tree
// built after midnight differs from the one shown the day before.
class KVImportTreeObject : public KVTreeObject
{
public:
    using KVTreeObject::KVTreeObject;
    TreeNodeKind kind() const override { return TreeNodeKind::recentImports; }
    QString hashString() const override { return uid() + dateString.value_or(QString()); }

    std::optional<QString> dateString;
};

} // namespace tavrel::sidebar

Q_DECLARE_METATYPE(tavrel::sidebar::TreeNodePtr)
