#include "app/apphooks.h"

#include "import/webcontent.h"

#include "foundation/qzdates.h"
#include "foundation/qzhooks.h"
#include "model/documentschema.h"
#include "storage/qzmodelglue.h"

#include "import/web/importwebrenderer.h"

namespace tavrel::app {

const QList<QString> &knownHooks()
{
    static const QList<QString> hooks{
        QStringLiteral("alertPresenter"),
        QStringLiteral("assetUrlParser"),       QStringLiteral("promisedFileNameProvider"),
        QStringLiteral("exportTemplateRenderer"), QStringLiteral("webContentRenderer"),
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
    // Until the settings' templates exist: the document's date and title.
    tavrel::storage::qzSetExportTemplateRenderer(
        [](const tavrel::model::DocumentSchema &doc) -> std::optional<QString> {
            QStringList parts;
            // The day the document shows, not the UTC date of the instant
            // that holds it.
            if (doc.date().isValid())
                parts << tavrel::foundation::qzCalendarDay(doc.date()).toString(QStringLiteral("yyyy-MM-dd"));
            if (!doc.title().trimmed().isEmpty())
                parts << doc.title().trimmed();
            if (parts.isEmpty())
                return std::nullopt;
            return parts.join(QLatin1Char(' '));
        });
    // THE web content renderer: provided by the import's web target when the
    // build has it (the one call site for it).
    tavrel::import::installWebContentRenderer();
}

} // namespace tavrel::app
