/*
 * Opens the create panel in demo mode and, once it is confirmed, writes the demo library on a pool
 * thread and then schedules its opening. The function returns as soon as the panel is shown; path
 * and model arrive later through the completion.
 */
#include "create/ui/democommands.h"

#include "create/demolibrary.h"
#include "create/newlibrary.h"
#include "create/ui/qzlibrarycreatedialog.h"

#include "foundation/qzstrings.h"

#include <QThreadPool>
#include <QUrl>

namespace tavrel::create::ui {

QzLibraryCreateDialog *qzGenerateFakeData(bool isFolder, tavrel::create::QzLibraryOpener open,
                                          const tavrel::foundation::QzURLOpener &links,
                                          std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                                          std::function<std::optional<QString>()> openPlace, QWidget *parent)
{
    QzLibraryCreateDialog::Options options;
    options.openLibraryPlace = std::move(openPlace);
    options.mode = StateCreateMode::fake;
    options.isPackage = !isFolder;
    // Where no text is found, the panel falls back to its own title, and likewise to its own
    // button text.
    options.title = tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.fake.title"));
    options.prompt = tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.fake.action"));
    // What the job uses is captured by value, as the panel may be deleted before the job ends.
    return QzLibraryCreateDialog::open(options, [open = std::move(open), alerts](const QString &path, std::shared_ptr<StateCreate> state) {
        // The script and the writing run off the main thread; the model
        // stays with the work until it is done.
        QThreadPool::globalInstance()->start([path, state, open, alerts] {
            generateDemoLibrary(path, *state, *alerts);
            scheduleOpenLibrary(QUrl::fromLocalFile(path), open);
        });
    }, links, alerts, parent);
}

} // namespace tavrel::create::ui
