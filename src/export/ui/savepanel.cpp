#include "export/ui/savepanel.h"

#include "foundation/qzfiles.h"

#include <QFileDialog>

namespace tavrel::exports::ui {

QString withSuffix(const QString &path, const QString &suffix)
{
    const QString dotted = QLatin1Char('.') + suffix;
    return path.endsWith(dotted, Qt::CaseInsensitive) ? path : path + dotted;
}

std::optional<QString> runSavePanel(QWidget *parent, const QString &title, const QString &proposedName, const QString &suffix,
                                    const QString &filter)
{
    QFileDialog panel(parent, title);
    panel.setObjectName(QStringLiteral("savePanel"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(filter);
    // The panel adds it to a name without any suffix, and asks before
    // replacing the file of that name.
    panel.setDefaultSuffix(suffix);
    // A proposed name is only a name: it is put in the documents folder,
    // never in the folder the program was started from.
    panel.setDirectory(tavrel::foundation::qzDocumentsFolder());
    panel.selectFile(withSuffix(proposedName, suffix));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty() || panel.selectedFiles().first().isEmpty())
        return std::nullopt;
    // A name with another suffix ("Books.2024") is still this kind of file.
    return withSuffix(panel.selectedFiles().first(), suffix);
}

} // namespace tavrel::exports::ui
