/*
 * Asks for a file in a blocking dialog that starts in the documents folder, and calls the callback
 * before returning, with an empty optional when the user cancels.
 */
#include "web/ui/dialogfilepanels.h"

#include "foundation/qzfiles.h"

#include <QDir>

#include <QFileDialog>

namespace tavrel::web::ui {

namespace {

// The static save dialog reports a cancel as an empty string; turning it into nullopt keeps
// callers from taking it for a path.
std::optional<QString> chosen(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

void DialogFilePanels::chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> done)
{
    done(chosen(QFileDialog::getSaveFileName(m_parent ? m_parent->window() : nullptr, QString(),
                                                      QDir(tavrel::foundation::qzDocumentsFolder()).filePath(proposedName))));
}

void DialogFilePanels::chooseOpenFile(const QStringList &mimeTypes, std::function<void(std::optional<QString>)> done)
{
    QFileDialog dialog(m_parent ? m_parent->window() : nullptr);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(tavrel::foundation::qzDocumentsFolder());
    // Without types the dialog keeps its default filter.
    if (!mimeTypes.isEmpty())
        dialog.setMimeTypeFilters(mimeTypes);
    done(dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? chosen(dialog.selectedFiles().constFirst())
                                                                                 : std::nullopt);
}

} // namespace tavrel::web::ui
