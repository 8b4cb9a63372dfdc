/*
 * Opens the create panel for a new library, as a package or a plain folder, and passes the
 * confirmed path and model to createNewLibrary.
 */
#include "create/ui/newlibrarycommands.h"

#include "create/newlibrary.h"
#include "create/ui/qzlibrarycreatedialog.h"

namespace tavrel::create::ui {

QzLibraryCreateDialog *qzLibraryCreateNewDocument(bool isFolder, tavrel::create::QzLibraryOpener open,
                                                  const tavrel::foundation::QzURLOpener &links,
                                                  std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                                                  std::function<std::optional<QString>()> openPlace, QWidget *parent)
{
    QzLibraryCreateDialog::Options options;
    options.openLibraryPlace = std::move(openPlace);
    options.mode = StateCreateMode::create;
    options.isPackage = !isFolder;
    // The handler keeps its own copies of open and alerts, since it runs after this function has
    // returned; createNewLibrary is called in the thread of the panel.
    return QzLibraryCreateDialog::open(options, [open = std::move(open), alerts](const QString &path, std::shared_ptr<StateCreate> state) {
        tavrel::create::createNewLibrary(path, *state, open, *alerts);
    }, links, alerts, parent);
}

} // namespace tavrel::create::ui
