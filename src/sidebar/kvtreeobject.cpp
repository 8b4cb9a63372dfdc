/*
 * Implements the node of the sidebar tree: the title and badge rules, the depth-first searches,
 * and the content comparison that decides whether a rebuilt tree differs from the shown one. The
 * predicate setters store a text rendering beside each predicate and isEqual compares only those
 * texts, so predicate and text must change together. Children are owned through shared pointers,
 * while the weak links back to the parents are set in a separate pass by updateParents.
 */
#include "sidebar/kvtreeobject.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzstrings.h"

#include <QHash>

namespace tavrel::sidebar {

KVTreeObject::KVTreeObject(const std::optional<QString> &title)
    : m_title(title.value_or(tavrel::foundation::qzLocalized(QStringLiteral("Untitled")))),
      m_imageName(QStringLiteral("Action"))
{
}

KVTreeObject::~KVTreeObject() = default;

void KVTreeObject::setTitle(const QString &title)
{
    // An equal title returns before the post, so observers are not told of an edit that changed
    // nothing.
    if (title == m_title)
        return;
    m_title = title;
    // m_title is already replaced here, so a node without a stored uid logs the new title as its
    // uid.
    QZ_LOG_INFO(QStringLiteral("KVTreeObject: TITLE changed to '") + title + QStringLiteral("' (uid: ") + uid()
                + QStringLiteral(")"));
    // weak_from_this().lock() gives a null pointer for a node no shared_ptr owns, where
    // shared_from_this() would throw.
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_setTreeNodeTitle,
                                                                   QVariant::fromValue(weak_from_this().lock()));
}

std::optional<QString> KVTreeObject::badge() const
{
    if (!m_badge || m_badge->isEmpty() || *m_badge == QLatin1String("0"))
        return std::nullopt;
    return m_badge;
}

QString KVTreeObject::cellName() const
{
    return m_sourceGroup ? QStringLiteral("HeaderCell") : QStringLiteral("DataCell");
}

QString KVTreeObject::description() const
{
    return QStringLiteral("<KVTreeObject: uid=") + uid() + QStringLiteral(">");
}

void KVTreeObject::updateParents()
{
    for (const TreeNodePtr &child : m_children) {
        child->updateParents();
        // The link is weak because the parent already owns the child; two owning pointers would
        // keep both alive for good.
        child->m_parent = weak_from_this();
    }
}

bool KVTreeObject::enumerateChildrenRecursive(const std::function<void(KVTreeObject &, bool &)> &visitor) const
{
    for (const TreeNodePtr &child : m_children) {
        bool stop = false;
        visitor(*child, stop);
        // A true result from the recursion is handed up through each level, so one stop ends the
        // whole walk and not just the loop over the current siblings.
        if (stop || child->enumerateChildrenRecursive(visitor))
            return true;
    }
    return false;
}

TreeNodePtr KVTreeObject::childNodeByUID(const QVariant &uid) const
{
    // Only a QString is accepted; a number or byte array is refused rather than converted, so it
    // cannot match by its text.
    if (uid.typeId() != QMetaType::QString)
        return nullptr;
    const QString wanted = uid.toString();
    for (const TreeNodePtr &child : m_children) {
        if (child->uid() == wanted)
            return child;
        if (TreeNodePtr found = child->childNodeByUID(uid))
            return found;
    }
    return nullptr;
}

DropOperation KVTreeObject::acceptsDrop(const QMimeData &, bool) const { return DropOperation::none; }

bool KVTreeObject::performDrop(const QMimeData &, const DropTarget &) { return false; }

namespace {

// The rendering carries every constant, dates to the millisecond, so two
// predicates with the same rendering select the same records. An invalid
// predicate renders as its format; it is told apart by a mark.
QString predicateText(const std::optional<tavrel::model::Predicate> &p)
{
    // A present predicate renders with at least its mark, so the empty text stands for none and
    // isEqual need not look at the optionals.
    if (!p)
        return QString();
    return (p->isValid() ? QStringLiteral("v:") : QStringLiteral("x:")) + p->predicateFormat();
}

} // namespace

void KVTreeObject::setPredicate(const std::optional<tavrel::model::Predicate> &p)
{
    m_predicate = p;
    m_predicateText = predicateText(p);
}

void KVTreeObject::setBadgePredicate(const std::optional<tavrel::model::Predicate> &p)
{
    m_badgePredicate = p;
    m_badgePredicateText = predicateText(p);
}

bool samePredicate(const std::optional<tavrel::model::Predicate> &a, const std::optional<tavrel::model::Predicate> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || predicateText(a) == predicateText(b);
}

bool KVTreeObject::isEqual(const KVTreeObject &other) const
{
    if (this == &other)
        return true;
    // The child counts are compared here so that the loop below can index both lists. Badge text
    // and count take no part: a recount alone does not make two trees differ.
    if (uid() != other.uid() || m_title != other.m_title || m_dimmed != other.m_dimmed
        || m_children.size() != other.m_children.size())
        return false;
    for (size_t i = 0; i < m_children.size(); ++i)
        if (!m_children[i]->isEqual(*other.m_children[i]))
            return false;
    return m_predicateText == other.m_predicateText && m_badgePredicateText == other.m_badgePredicateText;
}

// Both values also take part in isEqual, so equal nodes have equal hashes; nodes that differ only
// in their children share one.
size_t KVTreeObject::hash() const { return qHashMulti(0, uid(), m_title); }

TreeNodePtr nodeByUid(const TreeNodeList &roots, const QString &uid)
{
    for (const TreeNodePtr &root : roots) {
        // childNodeByUID looks at descendants only, so the root itself is tested first.
        if (root->uid() == uid)
            return root;
        if (TreeNodePtr found = root->childNodeByUID(uid))
            return found;
    }
    return nullptr;
}

bool sameTree(const TreeNodeList &a, const TreeNodeList &b)
{
    if (a.size() != b.size())
        return false;
    // Roots are compared by position: the same nodes in another order count as a different tree.
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i]->isEqual(*b[i]))
            return false;
    return true;
}

} // namespace tavrel::sidebar
