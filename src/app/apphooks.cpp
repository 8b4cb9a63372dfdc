#include "app/apphooks.h"

#include "foundation/qzhooks.h"

namespace tavrel::app {

const QList<QString> &knownHooks()
{
    static const QList<QString> hooks{
        QStringLiteral("alertPresenter"),
    };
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
