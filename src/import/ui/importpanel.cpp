#include "import/ui/importpanel.h"

#include "uikit/localization.h"
#include "uikit/views.h"

#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>

namespace tavrel::import::ui {

namespace {

const char *const kImportedTypes[] = {"application/pdf", "image/png", "image/jpeg", "image/tiff", "image/gif",
                                      "image/bmp", "image/heic", "image/webp", "text/html", "application/xml",
                                      "text/xml", "message/rfc822"};

} // namespace

QStringList importPanelNameFilters()
{
    const QMimeDatabase mimes;
    QStringList patterns;
    for (const char *name : kImportedTypes)
        for (const QString &glob : mimes.mimeTypeForName(QString::fromLatin1(name)).globPatterns())
            if (!patterns.contains(glob))
                patterns << glob;
    // The mail application's own message files, which no MIME type names.
    patterns << QStringLiteral("*.emlx");
    return {tavrel::uikit::localizedText(QStringLiteral("Documents")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                + QLatin1Char(')'),
            tavrel::uikit::localizedText(QStringLiteral("All Files")) + QStringLiteral(" (*)")};
}

void showImportPanel(QWidget *window, const std::function<void(const QList<QUrl> &)> &chosen)
{
    // An edit under way in the window is kept before the panel takes the focus.
    if (window)
        tavrel::uikit::qzForceEndEditing(window);
    QFileDialog panel(window, tavrel::uikit::localizedText(QStringLiteral("Import")), QDir::homePath());
    panel.setObjectName(QStringLiteral("importPanel"));
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setNameFilters(importPanelNameFilters());
    panel.setLabelText(QFileDialog::Accept, tavrel::uikit::localizedText(QStringLiteral("Import")));
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return;
    if (chosen)
        chosen(panel.selectedUrls());
}

} // namespace tavrel::import::ui
