/*
 * Keeps one navigation state per library object by attaching it as a named child, which later
 * calls find again by that name.
 */
#include "sidebar/kvstate.h"


namespace tavrel::sidebar {

namespace {
const char *const stateObjectName = "navigationState";
}

KVState::KVState(QObject *parent) : QObject(parent) {}

KVState &KVState::of(QObject &library)
{
    // A child of the library, so that it goes exactly when the library goes.
    auto *state = library.findChild<KVState *>(QLatin1String(stateObjectName), Qt::FindDirectChildrenOnly);
    if (!state) {
        state = new KVState(&library);
        // Without this name the next call would find nothing and make a second state.
        state->setObjectName(QLatin1String(stateObjectName));
    }
    return *state;
}

QString KVState::description() const
{
    return QStringLiteral("<KVState: currentTreeObject=")
           + (m_currentTreeObject ? m_currentTreeObject->description() : QStringLiteral("nil")) + QLatin1Char('>');
}

bool KVState::isEqual(const KVState &other) const
{
    // Two states without a node are equal; a state with a node never equals one without.
    if (!m_currentTreeObject || !other.m_currentTreeObject)
        return !m_currentTreeObject && !other.m_currentTreeObject;
    return m_currentTreeObject->isEqual(*other.m_currentTreeObject);
}

} // namespace tavrel::sidebar
