#include "app/apphooks.h"

#include "foundation/qzhooks.h"

namespace tavrel::app {

const QList<QString> &knownHooks()
{
    // Every service is handed down at construction now; none is left to
    // install at start-up.
    static const QList<QString> hooks;
    return hooks;
}

QList<std::pair<QString, bool>> hookStates()
{
    QList<std::pair<QString, bool>> states;
    for (const QString &name : knownHooks()) {
        states.append({name, tavrel::foundation::qzIsHookInstalled(name)});
    }
    return states;
}

} // namespace tavrel::app
