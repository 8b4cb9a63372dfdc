// Printing and the PDF export of the listed documents: their files joined
// into one PDF through the PDF layer.
#include "documents/ui/kvdocumentlistviewcontroller.h"

#include "documents/documentfiles.h"
#include "documents/documentopening.h"
#include "documents/kvdocumentarraycontroller.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "model/records/documentschema.h"
#include "pdf/pdfprinting.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "storage/qzlibraryassets.h"
#include "uikit/localization.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

namespace tavrel::documents::ui {

using tavrel::model::DocumentSchema;
using tavrel::uikit::localizedText;

namespace {

// The documents' pages in one PDF; nothing when not one page could be read.
// For duplex printing a document of an odd number of pages is followed by a
// blank page, so that the next one starts on a sheet of its own.
std::optional<QByteArray> joinedPDF(tavrel::storage::QzLibraryAssets &assets, const QList<DocumentSchema *> &documents,
                                    int *left, bool duplex = false)
{
    // Starts from an empty document and appends to its end, so the pages keep the order of the
    // list.
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> joined = tavrel::pdf::SmartPDFDocument::create();
    if (!joined)
        return std::nullopt;
    for (DocumentSchema *doc : documents) {
        const std::optional<QByteArray> bytes = doc->asset().isEmpty() ? std::nullopt : assets.qzAssetDataForUrl(doc->asset());
        const std::shared_ptr<tavrel::pdf::SmartPDFDocument> file =
            bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
        // A document without a file, with unreadable data or with no pages is counted in left and
        // passed over; the others are still joined. The caller must pass a valid pointer with the
        // count already at zero.
        if (!file || file->pageCount() == 0) {
            ++*left;
            continue;
        }
        // Inserting moves a page out of its file.
        const std::vector<std::shared_ptr<tavrel::pdf::SmartPDFPage>> pages = file->smartPages();
        for (const std::shared_ptr<tavrel::pdf::SmartPDFPage> &page : pages)
            joined->insertPage(page, joined->pageCount());
        // With documents of 3, 2 and 1 pages, the first gets a blank as page 4, the second fills
        // pages 5 and 6, and the third is page 7 with nothing after it. The count comes from the
        // pages list taken before the insertion, because the file itself has lost its pages by
        // now.
        if (duplex && pages.size() % 2 == 1 && doc != documents.back()) {
            QImage white(1, 1, QImage::Format_RGB32);
            white.fill(Qt::white);
            // The blank takes the size of the page before it, so that the paper format does not
            // change in the middle of a document.
            const QSizeF size = pages.back()->boundsForBox().size();
            if (const auto blank = tavrel::pdf::SmartPDFPage::fromImage(white, size))
                joined->insertPage(blank, joined->pageCount());
        }
    }
    if (joined->pageCount() == 0)
        return std::nullopt;
    std::optional<QByteArray> data = joined->dataRepresentation();
    // Empty data counts as a failure too, so a caller that gets a value can write it without a
    // further check.
    if (!data || data->isEmpty())
        return std::nullopt;
    return data;
}

} // namespace

// Whatever is not an export or a share is taken for printing, with both options read from the
// name. "doPrintFormattedDuplex:" gives duplex and formatted, "doPrintDuplex:" only duplex, and
// "doPrint:" and "doPrintDocuments:" neither.
void KVDocumentListViewController::printOrExport(const QString &action)
{
    if (action == u"doExportPDF:")
        exportJoinedPDF();
    else if (action == u"doShareMail:")
        shareDocuments(ShareWay::mail);
    else if (action == u"doShareFileManager:")
        shareDocuments(ShareWay::fileManager);
    else if (action == u"doShareCopy:")
        shareDocuments(ShareWay::copy);
    else
        printDocuments(action.endsWith(u"Duplex:"), action.startsWith(u"doPrintFormatted"));
}

// Writes the joined PDF of the active records to a file and hands it on by mail, file manager or
// clipboard. The result tells whether the handing on worked, not just the writing.
bool KVDocumentListViewController::shareDocuments(ShareWay way)
{
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    if (!assets)
        return false;
    const QList<DocumentSchema *> documents = m_arrayController->activeRecords();
    int left = 0;
    const std::optional<QByteArray> pdf = joinedPDF(*assets, documents, &left);
    // The shared file must outlive this call (the mail program reads it
    // later): it lies in the library's temporary folder, emptied when the
    // library closes.
    const std::optional<QString> folder = assets->getTmpFolder();
    const QString folderPath = folder ? (QUrl(*folder).isLocalFile() ? QUrl(*folder).toLocalFile() : *folder) : QString();
    if (folder)
        QDir().mkpath(folderPath);
    // A single document lends the file its title; several share a general name.
    const QString name = safeFileName(documents.size() == 1 ? documents.first()->title() : localizedText(QStringLiteral("Documents")),
                                      QStringLiteral("pdf"));
    const std::optional<QString> path = pdf && folder ? freshPathInFolder(folderPath, name) : std::nullopt;
    QSaveFile file(path.value_or(QString()));
    // The order matters: the path is checked before the file is opened, and commit comes last.
    // QSaveFile puts the file in place only on commit, so a failure before that leaves no partial
    // PDF under the final name.
    if (!pdf || !path || !file.open(QIODevice::WriteOnly) || file.write(*pdf) != pdf->size() || !file.commit()) {
        if (m_env.alerts)
            tavrel::foundation::qzShowAlert(*m_env.alerts, localizedText(QStringLiteral("The PDF could not be written.")),
                                            pdf ? file.errorString() : localizedText(QStringLiteral("None of the documents has a readable PDF.")));
        return false;
    }
    switch (way) {
    case ShareWay::mail:
        return m_env.opening && m_env.opening->mailFile(*path);
    case ShareWay::fileManager:
        return m_env.opening && m_env.opening->revealFiles({*path});
    case ShareWay::copy: {
        auto *data = new QMimeData;
        // What goes on the clipboard is the file's URL and not its bytes, so the file must still
        // exist when the user pastes. The clipboard takes ownership of data.
        data->setUrls({QUrl::fromLocalFile(*path)});
        QGuiApplication::clipboard()->setMimeData(data);
        return true;
    }
    }
    return false;
}

// Joins the PDF before asking for a destination, so the user does not pick a file name when there
// is nothing to write. Cancelling the dialog returns false without an alert.
bool KVDocumentListViewController::exportJoinedPDF()
{
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    if (!assets)
        return false;
    int left = 0;
    const std::optional<QByteArray> pdf = joinedPDF(*assets, m_arrayController->activeRecords(), &left);
    const auto fail = [this](const QString &why) {
        QZ_LOG_WARNING(QStringLiteral("list: PDF export failed: ") + why);
        if (m_env.alerts)
            tavrel::foundation::qzShowAlert(*m_env.alerts, localizedText(QStringLiteral("The PDF could not be written.")), why);
        return false;
    };
    if (!pdf)
        return fail(localizedText(QStringLiteral("None of the documents has a readable PDF.")));
    const std::optional<QString> destination =
        m_env.chooseExportFile ? m_env.chooseExportFile(this)
                               : [this]() -> std::optional<QString> {
                                     const QString path = QFileDialog::getSaveFileName(this, localizedText(QStringLiteral("Export as PDF")),
                                                                                       QDir::homePath() + QStringLiteral("/Documents.pdf"),
                                                                                       QStringLiteral("PDF (*.pdf)"));
                                     return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
                                 }();
    if (!destination)
        return false;
    // QSaveFile writes beside the destination and replaces it on commit, so an existing file
    // survives a failed export unchanged.
    QSaveFile file(*destination);
    if (!file.open(QIODevice::WriteOnly) || file.write(*pdf) != pdf->size() || !file.commit())
        return fail(file.errorString());
    return true;
}

// The two kinds of printing make their PDF at different moments. Joined pages are ready before the
// print dialog, so an unreadable list is reported first; formatted pages depend on the paper and
// are drawn after it.
bool KVDocumentListViewController::printDocuments(bool duplex, bool formatted)
{
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    if (!assets || (formatted && !m_env.writeFormattedPdf))
        return false;
    const QList<DocumentSchema *> documents = m_arrayController->activeRecords();
    const auto nothingToPrint = [this](const QString &why) {
        if (m_env.alerts)
            tavrel::foundation::qzShowAlert(*m_env.alerts, localizedText(QStringLiteral("Nothing to print.")), why);
        return false;
    };
    int left = 0;
    std::optional<QByteArray> pdf;
    if (!formatted) {
        pdf = joinedPDF(*assets, documents, &left, duplex);
        if (!pdf)
            return nothingToPrint(localizedText(QStringLiteral("None of the documents has a readable PDF.")));
    } else if (documents.isEmpty()) {
        return nothingToPrint(localizedText(QStringLiteral("There are no documents in the list.")));
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(localizedText(QStringLiteral("Documents")));
    const bool chosen = m_env.setUpPrinter ? m_env.setUpPrinter(printer, this) : [&] {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    }();
    // Cancelling the print dialog is no error and ends without an alert.
    if (!chosen)
        return false;
    if (formatted) {
        // Drawn on the paper chosen, so it is printed at its own size.
        pdf = formattedPDF(*assets, documents, printer.pageLayout().fullRect(QPageLayout::Point).size(), duplex);
        // No alert here, as formattedPDF has already shown the reason.
        if (!pdf)
            return false;
    }
    // Printed to a PDF file, the pages keep their text as they are.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // The finished bytes are written straight to the chosen file instead of being drawn
        // through the printer.
        QSaveFile file(printer.outputFileName());
        if (file.open(QIODevice::WriteOnly) && file.write(*pdf) == pdf->size() && file.commit())
            return true;
        if (m_env.alerts)
            tavrel::foundation::qzShowAlert(*m_env.alerts, localizedText(QStringLiteral("The documents could not be printed.")),
                                            file.errorString());
        return false;
    }
    // The pages go to the printer from memory: no file is left behind.
    if (!tavrel::pdf::drawPdfPages(printer, *pdf)) {
        if (m_env.alerts)
            tavrel::foundation::qzShowAlert(*m_env.alerts, localizedText(QStringLiteral("The documents could not be printed.")));
        return false;
    }
    return true;
}

// Lets the writer from m_env produce a file, reads it into memory and removes it. The caller must
// have checked that writeFormattedPdf is set, as printDocuments does at its start; calling an
// empty std::function throws.
std::optional<QByteArray> KVDocumentListViewController::formattedPDF(tavrel::storage::QzLibraryAssets &assets,
                                                                   const QList<DocumentSchema *> &documents, const QSizeF &paper,
                                                                   bool duplex)
{
    const auto fail = [this](const QString &why) -> std::optional<QByteArray> {
        QZ_LOG_WARNING(QStringLiteral("list: formatted PDF not made: ") + why);
        if (m_env.alerts)
            tavrel::foundation::qzShowAlert(*m_env.alerts, localizedText(QStringLiteral("The documents could not be printed.")), why);
        return std::nullopt;
    };
    const std::optional<QString> folder = assets.getTmpFolder();
    if (!folder)
        return fail(localizedText(QStringLiteral("The temporary folder cannot be made.")));
    const QString folderPath = QUrl(*folder).isLocalFile() ? QUrl(*folder).toLocalFile() : *folder;
    QDir().mkpath(folderPath);
    const std::optional<QString> path = freshPathInFolder(folderPath, safeFileName(QStringLiteral("Tavrel"), QStringLiteral("pdf")));
    if (!path)
        return fail(localizedText(QStringLiteral("The temporary folder cannot be made.")));
    QString error;
    const bool written = m_env.writeFormattedPdf(documents, paper, duplex, *path, &error);
    QFile file(*path);
    std::optional<QByteArray> data;
    // The file is read only if the writer reported success, so a partly written one is never
    // printed.
    if (written && file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // Closed before it is removed, because Windows refuses to delete a file that is still open.
    file.close();
    // The pages are in memory now; the file is never left behind.
    QFile::remove(*path);
    // An empty file counts as a failure as well. The writer's own message, if it left one, is what
    // the user gets to see.
    if (!data || data->isEmpty())
        return fail(error.isEmpty() ? file.errorString() : error);
    return data;
}

} // namespace tavrel::documents::ui
