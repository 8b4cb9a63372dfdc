#include "import/ui/importselections.h"

#include "import/queue/kvimport.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"

#include <QVariantMap>

namespace tavrel::import::ui {

void showImportsInWindows(KVImport &import)
{
    using tavrel::foundation::QzNotificationCenter;
    QObject::connect(&import, &KVImport::importsHandedIn, &import, [] {
        QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("filter/recent"));
    });
    // Of a batch only the first document the user brought in is selected,
    // none from an observed folder: selecting each one as it arrives would
    // move the selection with every file.
    QObject::connect(&import, &KVImport::documentImported, &import, [](const QString &uid, bool chosen, bool shown) {
        if (chosen && shown)
            QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectDocumentByUID, uid);
    });
    QObject::connect(&import, &KVImport::progressChanged, &import, [](qint64 value, qint64 max) {
        QVariantMap progress;
        progress.insert(QStringLiteral("max"), max);
        progress.insert(QStringLiteral("value"), value);
        QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldUpdateProgressUI, progress);
    });
}

} // namespace tavrel::import::ui
