#include "app/apphooks.h"

#include "foundation/qzhooks.h"
#include "storage/qzmodelglue.h"

namespace tavrel::app {

const QList<QString> &knownHooks()
{
    static const QList<QString> hooks{
        QStringLiteral("alertPresenter"),
        QStringLiteral("promisedFileNameProvider"),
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

void installCoreHooks()
{
    tavrel::storage::qzRegisterStorageWithRecordModel();
}

} // namespace tavrel::app
