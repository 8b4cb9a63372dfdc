#include "app/apphooks.h"

#include "import/webcontent.h"

#include "foundation/qzhooks.h"
#include "storage/qzmodelglue.h"

#include "import/web/importwebrenderer.h"

namespace tavrel::app {

const QList<QString> &knownHooks()
{
    static const QList<QString> hooks{
        QStringLiteral("alertPresenter"),
        QStringLiteral("assetUrlParser"),       QStringLiteral("promisedFileNameProvider"),
        QStringLiteral("webContentRenderer"),
    };
    return hooks;
}

QList<std::pair<QString, bool>> hookStates()
{
    QList<std::pair<QString, bool>> states;
    for (const QString &name : knownHooks()) {
        const bool installed = name == QLatin1String("webContentRenderer") ? tavrel::import::hasWebContentRenderer()
                                                                           : tavrel::foundation::qzIsHookInstalled(name);
        states.append({name, installed});
    }
    return states;
}

void installCoreHooks()
{
    tavrel::storage::qzRegisterStorageWithRecordModel();
    // THE web content renderer: provided by the import's web target when the
    // build has it (the one call site for it).
    tavrel::import::installWebContentRenderer();
}

} // namespace tavrel::app
