/*
 * Records changes to records in groups on an undo stack and replays them backwards or forwards.
 * The register calls append to the open group, which is opened on demand; closing it moves it to
 * the undo stack, and a step takes one group off its stack, applies it and puts it on the other. A
 * long group is a pair of marker groups on the same stack, between which the steps run on. The
 * lock is recursive because undoWithFlag() calls endLongGroup() while holding it, and replaying
 * calls into the context, which reports changes back here.
 */
#include "model/context/kvundomanager.h"

#include <QCoreApplication>
#include <QTimer>

#include "foundation/log.h"
#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"

namespace tavrel::model {

namespace {

QString importActionName()
{
    return QCoreApplication::translate("KVUndoManager", "Import");
}

} // namespace

KVUndoManager::KVUndoManager() = default;
KVUndoManager::~KVUndoManager() = default;

void KVUndoManager::beginUndoGrouping()
{
    std::lock_guard guard(m_lock);
    // Changes already gathered in the implicit group become an undo entry of their own before the
    // explicit group starts.
    if (m_level == 0)
        closeOpenGroup();
    ++m_level;
    m_hasOpen = true;
    m_implicitOpen = false;
}

void KVUndoManager::endUndoGrouping()
{
    std::lock_guard guard(m_lock);
    if (m_level == 0) {
        closeOpenGroup();
        return;
    }
    // Nested pairs collapse into the outermost one: begin, begin, end, end takes the level through
    // 1, 2, 1, 0, and only the last end makes an entry.
    if (--m_level == 0)
        closeOpenGroup();
}

void KVUndoManager::closeOpenGroup()
{
    if (m_level > 0)
        return;
    // An empty group is dropped along with its name, so a begin/end pair without changes adds no
    // undo step.
    if (!m_open.changes.empty())
        m_undo.push_back(std::move(m_open));
    m_open = Group();
    m_hasOpen = false;
    m_implicitOpen = false;
}

bool KVUndoManager::canUndo() const
{
    std::lock_guard guard(m_lock);
    // Changes still in the implicit group count too, since undo closes that group before it steps.
    return (!m_open.changes.empty() || !m_undo.empty()) && m_level == 0 && !m_groupActive;
}

bool KVUndoManager::canRedo() const
{
    std::lock_guard guard(m_lock);
    return !m_redo.empty() && m_level == 0 && !m_groupActive;
}

void KVUndoManager::setActionName(const QString &name)
{
    std::lock_guard guard(m_lock);
    if (m_hasOpen)
        m_open.actionName = name;
    else if (!m_undo.empty())
        m_undo.back().actionName = name;
}

QString KVUndoManager::undoActionName() const
{
    std::lock_guard guard(m_lock);
    if (!m_open.changes.empty())
        return m_open.actionName;
    return m_undo.empty() ? QString() : m_undo.back().actionName;
}

QString KVUndoManager::redoActionName() const
{
    std::lock_guard guard(m_lock);
    return m_redo.empty() ? QString() : m_redo.back().actionName;
}

void KVUndoManager::openImplicitGroup()
{
    if (m_hasOpen)
        return;
    m_hasOpen = true;
    m_implicitOpen = true;
    // Changes made without an explicit group form one group per turn of the event loop.
    if (QCoreApplication::instance()) {
        // The number ties the timer to this group. If group 1 is closed early by an undo and a new
        // change opens group 2 before the first timer fires, that timer finds 2 instead of 1 and
        // leaves the newer group open.
        const std::size_t generation = ++m_generation;
        // The weak pointer expires with the manager, so a timer firing afterwards returns before
        // it touches any member.
        QTimer::singleShot(0, QCoreApplication::instance(), [alive = std::weak_ptr<int>(m_alive), this, generation] {
            if (!alive.lock())
                return;
            std::lock_guard guard(m_lock);
            if (m_implicitOpen && m_generation == generation)
                closeOpenGroup();
        });
    }
}

void KVUndoManager::registerChange(ManagedObjectContext *context, ObjectID id, int attributeIndex,
                                   const QVariant &oldValue, const QVariant &newValue)
{
    std::lock_guard guard(m_lock);
    // Replaying alters records as well; recording that would add new entries and clear the redo
    // stack in the middle of an undo.
    if (m_disabled > 0 || m_undoing || m_redoing)
        return;
    openImplicitGroup();
    m_open.changes.push_back({Type::change, context, id, attributeIndex, oldValue, newValue, EntityKind::base, {}});
    // Redo entries build on the state the last undo left, which this change has just altered.
    m_redo.clear();
}

void KVUndoManager::registerInsert(ManagedObjectContext *context, ObjectID id, EntityKind kind)
{
    std::lock_guard guard(m_lock);
    if (m_disabled > 0 || m_undoing || m_redoing)
        return;
    openImplicitGroup();
    // No values are stored yet: undoing the insert fills them in through recordRemoved(), and a
    // redo may need them.
    m_open.changes.push_back({Type::insert, context, id, -1, {}, {}, kind, {}});
    m_redo.clear();
}

void KVUndoManager::registerDelete(ManagedObjectContext *context, ObjectID id, EntityKind kind,
                                   const std::vector<QVariant> &values)
{
    std::lock_guard guard(m_lock);
    if (m_disabled > 0 || m_undoing || m_redoing)
        return;
    openImplicitGroup();
    m_open.changes.push_back({Type::remove, context, id, -1, {}, {}, kind, values});
    m_redo.clear();
}

ObjectID KVUndoManager::resolve(const ObjectID &id) const
{
    ObjectID current = id;
    // A record can move more than once: with 5 moved to 9 and 9 moved to 12, an entry naming 5
    // resolves to 12.
    for (auto it = m_moved.find(current.pk); it != m_moved.end(); it = m_moved.find(current.pk))
        current = it->second;
    return current;
}

void KVUndoManager::recordRemoved(ManagedObjectContext *context, const ObjectID &id, Change &c)
{
    BaseSchema *record = context->existingObject(id);
    if (!record)
        return;
    // Copied before the deletion, so bringBack() can restore the values of this moment even after
    // the removal has been saved.
    c.values.assign(record->m_values.begin(), record->m_values.end());
    context->deleteObject(record);
}

void KVUndoManager::bringBack(Change &c)
{
    const ObjectID id = resolve(c.id);
    if (c.context->reviveRemoved(id))
        return;
    if (c.context->existingObject(id) || c.values.empty())
        return;  // still there, or nothing known to bring back
    // The removal was saved: the record comes back as a new one with its
    // old values (its uid among them), under a new identity.
    BaseSchema *record = c.context->insertNewObject(c.kind);
    if (!record)
        return;
    if (record->m_values.size() == c.values.size())
        record->m_values = c.values;
    // Keyed by the resolved identity rather than c.id, so a further return adds a link to the
    // chain resolve() follows.
    m_moved[id.pk] = record->m_id;
}

void KVUndoManager::apply(Group &group, bool backwards)
{
    auto one = [this](Change &c, bool undoing) {
        switch (c.type) {
        case Type::change:
            if (BaseSchema *record = c.context->existingObject(resolve(c.id)))
                record->setRawValue(c.index, undoing ? c.oldValue : c.newValue);
            break;
        case Type::insert:
            if (undoing)
                recordRemoved(c.context, resolve(c.id), c);
            else
                bringBack(c);
            break;
        case Type::remove:
            if (undoing)
                bringBack(c);
            else
                recordRemoved(c.context, resolve(c.id), c);
            break;
        case Type::beginMarker:
        case Type::endMarker:
            // A toggle serves both directions, as undo meets the end marker first and redo the
            // begin marker. Markers carry a null context, so this case must not use it.
            m_insideLongGroup = !m_insideLongGroup;
            QZ_LOG_DEBUG(QStringLiteral("Undo: Long Marker = %1 | %2")
                             .arg(int(m_insideLongGroup))
                             .arg(c.type == Type::beginMarker ? QStringLiteral("begin") : QStringLiteral("end")));
            break;
        }
    };
    // Order matters when one attribute changed twice: for 1 to 2 and then 2 to 3, undoing in
    // reverse writes 2 and then 1, while forward order would end at 2.
    if (backwards) {
        for (auto it = group.changes.rbegin(); it != group.changes.rend(); ++it)
            one(*it, true);
    } else {
        for (Change &c : group.changes)
            one(c, false);
    }
}

bool KVUndoManager::step(bool undoing)
{
    std::vector<Group> &from = undoing ? m_undo : m_redo;
    std::vector<Group> &to = undoing ? m_redo : m_undo;
    if (from.empty())
        return false;
    Group group = std::move(from.back());
    from.pop_back();
    bool &flag = undoing ? m_undoing : m_redoing;
    flag = true;
    apply(group, undoing);
    flag = false;
    to.push_back(std::move(group));
    return true;
}

void KVUndoManager::undo()
{
    undoWithFlag(true);
}

void KVUndoManager::redo()
{
    undoWithFlag(false);
}

void KVUndoManager::undoWithFlag(bool undoing)
{
    std::lock_guard guard(m_lock);
    endLongGroup();  // an open long group is closed before anything is undone
    if (m_level > 0)
        return;  // an explicit group still open
    closeOpenGroup();
    // Between the markers of a long group the steps go on until the opposite
    // marker has been passed.
    int count = 0;
    // A long group holding two ordinary groups takes four steps: one marker, both groups, the
    // other marker. Outside a long group the loop ends after one step.
    while (step(undoing)) {
        ++count;
        if (!m_insideLongGroup)
            break;
    }
    QZ_LOG_DEBUG(QStringLiteral("Undo: %1, %2 times").arg(undoing ? QStringLiteral("undo") : QStringLiteral("redo")).arg(count));
    // Had the stack run out before the opposite marker, the next undo would otherwise start as if
    // inside a long group.
    m_insideLongGroup = false;
}

void KVUndoManager::registerMarker(Type type)
{
    // Keeps earlier changes on their own side of the marker: before a begin, or inside the group
    // at an end.
    closeOpenGroup();
    Group marker;
    marker.changes.push_back({type, nullptr, {}, -1, {}, {}, EntityKind::base, {}});
    marker.actionName = importActionName();
    m_undo.push_back(std::move(marker));
    m_redo.clear();
}

void KVUndoManager::beginLongGroup()
{
    std::lock_guard guard(m_lock);
    if (m_groupActive)
        return;
    QZ_LOG_DEBUG(QStringLiteral("Undo: Begin Long Group"));
    m_groupActive = true;
    registerMarker(Type::beginMarker);
}

void KVUndoManager::endLongGroup()
{
    std::lock_guard guard(m_lock);
    if (!m_groupActive)
        return;
    QZ_LOG_DEBUG(QStringLiteral("Undo: End Long Group"));
    m_groupActive = false;
    registerMarker(Type::endMarker);
}

bool KVUndoManager::isLongGroupOpen() const
{
    std::lock_guard guard(m_lock);
    return m_groupActive;
}

void KVUndoManager::removeAllActions()
{
    std::lock_guard guard(m_lock);
    // With this cleared, a later endLongGroup() does nothing, so no end marker is pushed without
    // its begin.
    m_groupActive = false;
    m_insideLongGroup = false;
    QZ_LOG_DEBUG(QStringLiteral("Undo: removeAllActions"));
    m_undo.clear();
    m_redo.clear();
    m_open = Group();
    m_moved.clear();
    // An explicit group still open goes on collecting, now from empty.
    m_hasOpen = m_level > 0;
    m_implicitOpen = false;
}

} // namespace tavrel::model
