/*
 * Runs the command that saves a copy of an open library. It opens the create panel in duplicate
 * mode, and when the panel completes, the chosen path and the model become a CopyRequest that
 * saveCopy carries out. A separate progress window follows the copy through the request's
 * callbacks.
 */
#include "create/ui/savecopycommands.h"

#include "create/copytarget.h"
#include "create/librarycopy.h"
#include "create/ui/qzlibrarycreatedialog.h"

#include "library/librarysession.h"

#include "foundation/mainthread.h"
#include "foundation/qzstrings.h"
#include "uikit/localization.h"

#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

namespace tavrel::create::ui {

// The window deletes itself when closed, so a caller that keeps it should hold a QPointer and test
// it before use.
QProgressDialog *qzShowCopyProgress(const QString &target)
{
    auto *dialog = new QProgressDialog();
    dialog->setObjectName(QStringLiteral("copyProgress"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(tavrel::uikit::localizedText(QStringLiteral("Saving a Copy")));
    dialog->setLabelText(tavrel::uikit::localizedText(QStringLiteral("Copying the library to “%1”…"))
                             .arg(QFileInfo(target).fileName()));
    // The copy cannot be stopped half-way without leaving half a library.
    dialog->setCancelButton(nullptr);
    dialog->setMinimumDuration(0);
    // A range of 0 to 0 shows a busy bar until the first progress report brings a total.
    dialog->setRange(0, 0);
    dialog->setMinimumWidth(420);
    dialog->show();
    return dialog;
}

QzLibraryCreateDialog *qzSaveCopyAs(const std::shared_ptr<tavrel::library::LibrarySession> &session, bool isFolder,
                                    tavrel::create::QzLibraryOpener open, const tavrel::foundation::QzURLOpener &links,
                                    std::function<std::optional<QString>()> openPlace, QWidget *parent)
{
    // Without a ready session, a library and a file URL, no panel opens and the caller gets null.
    const std::shared_ptr<tavrel::library::KVTavrelLibrary> library = session ? session->library() : nullptr;
    if (!library || !session->isReady())
        return nullptr;
    const auto root = session->fileUrl();
    if (!root)
        return nullptr;
    QzLibraryCreateDialog::Options options;
    options.openLibraryPlace = std::move(openPlace);
    options.mode = StateCreateMode::duplicate;
    options.isPackage = !isFolder;
    options.name = defaultCopyName(*library);
    options.title = tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.copy.title"))
                        .value_or(QStringLiteral("Save a Copy of the Library"));
    options.prompt =
        tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.copy.action")).value_or(QStringLiteral("Save Copy"));
    const QString source = root->toLocalFile();
    options.placeCheck = [source](const QString &path) { return copyTargetRefusal(source, path); };
    // The panel can stay open for a long time, and the weak pointer keeps it from holding the
    // session alive. If the session or its library is gone on confirmation, nothing is copied.
    std::weak_ptr<tavrel::library::LibrarySession> weak = session;
    return QzLibraryCreateDialog::open(options, [weak, open = std::move(open)](const QString &path, std::shared_ptr<StateCreate> state) {
        const auto held = weak.lock();
        const auto library = held ? held->library() : nullptr;
        if (!library)
            return;
        CopyRequest request = copyRequestFrom(path, *state);
        request.open = open;
        QPointer<QProgressDialog> progress = qzShowCopyProgress(path);
        // The update is passed to the main thread, where the window may be touched. The pointer is
        // tested there, since the window can close while the update is waiting.
        request.progress = [progress](int done, int total) {
            tavrel::foundation::qzRunOnMainAsync([progress, done, total] {
                if (!progress)
                    return;
                // The total goes first, so that 3 of 10 is measured against 10 and not against the
                // starting range.
                progress->setMaximum(total);
                progress->setValue(done);
            });
        };
        request.finished = [progress] {
            if (progress)
                progress->close();
        };
        // When saveCopy returns false, the window is closed here without waiting for the finished
        // callback.
        if (!saveCopy(library, request) && progress)
            progress->close();
    }, links, session->alerts(), parent);
}

} // namespace tavrel::create::ui
