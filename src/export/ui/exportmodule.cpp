/*
 * Fills the window's document export slots with functions for exporting, formatted printing and
 * reporting. Each function holds the session weakly and locks it when called, so the slots can
 * outlive the library without keeping it open. The desktop and panel functions are copied into
 * them when the parts are offered, and later changes to the window's services do not reach them.
 */
#include "export/ui/exportmodule.h"

#include "export/exportrun.h"
#include "export/formattedpdf.h"
#include "export/ui/reportsheet.h"
#include "library/librarysession.h"
#include "model/records/documentschema.h"
#include "storage/qzlibraryassets.h"

namespace tavrel::exports::ui {

ExportDesktop windowExportDesktop(const tavrel::library::ui::WindowServices &services)
{
    // The written files are shown as the list shows its documents' files.
    ExportDesktop desktop = standardExportDesktop(services.urlOpener, services.revealFiles);
    // A panel supplied by the window replaces the standard one; the links and the reveal function
    // stay.
    if (services.panels.exportPath)
        desktop.choosePath = services.panels.exportPath;
    return desktop;
}

void ExportModule::offerParts(tavrel::library::ui::MainViewParts &parts) const
{
    const std::weak_ptr<tavrel::library::LibrarySession> weak = parts.session();
    const tavrel::library::ui::WindowServices &services = parts.services();
    tavrel::library::ui::DocumentExports &exports = parts.part<tavrel::library::ui::DocumentExports>();
    exports.exportDocuments = [weak, desktop = windowExportDesktop(services)](const QStringList &uids, QWidget *parent) {
        if (const auto session = weak.lock())
            exportDocuments(session, uids, parent, desktop);
    };
    // The list prints its documents in the export's formatted form, a
    // document without a file standing as the placeholder page.
    exports.writeFormattedPdf = [weakSession = std::weak_ptr(parts.session())](
                                    const QList<tavrel::model::DocumentSchema *> &documents, const QSizeF &paper,
                                    bool duplex, const QString &path, QString *error) {
        const auto session = weakSession.lock();
        // A session can still be held after its library has closed, so isOpen() is asked too.
        // Without assets the result is false and no file is written.
        const auto assets = session && session->isOpen() ? session->libraryAssets() : nullptr;
        if (!assets)
            return false;
        // Made once and shared by all documents without an asset.
        const QByteArray placeholder = placeholderPdf();
        QList<FormattedDocument> formatted;
        for (const tavrel::model::DocumentSchema *doc : documents) {
            // The bytes are read now, in this loop, and the function handed on just returns them.
            // The files of all the documents are therefore in memory together before writing
            // begins.
            std::optional<QByteArray> bytes = doc->asset().isEmpty() ? std::optional<QByteArray>(placeholder)
                                                                     : assets->qzAssetDataForUrl(doc->asset());
            // A document without a title is listed by its uid.
            formatted << FormattedDocument{doc->title().isEmpty() ? doc->uid() : doc->title(), [bytes] { return bytes; },
                                           formattedStamps(*doc)};
        }
        return writeFormattedPdf(formatted, paper, duplex, path, error);
    };
    exports.reportDocuments = [weak, panels = services.panels](const QStringList &uids, QWidget *parent) {
        const auto session = weak.lock();
        if (!session)
            return;
        auto *sheet = new ReportSheet(session, uids, parent);
        // No one keeps the sheet, so it frees itself on close. The window's own panels are put in
        // place before open() and leave the sheet's defaults alone when unset.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        if (panels.reportPath)
            sheet->choosePath = panels.reportPath;
        if (panels.setUpPrinter)
            sheet->setUpPrinter = panels.setUpPrinter;
        sheet->open();
    };
}

} // namespace tavrel::exports::ui
