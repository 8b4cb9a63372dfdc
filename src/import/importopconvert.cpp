#include "import/importoperation_p.h"
#include "import/mailmessage.h"
#include "import/webcontent.h"

#include "library/kvtavrellibrary.h"

#include "foundation/log.h"
#include "model/documentcontacts.h"
#include "model/documentschema.h"
#include "model/documenttags.h"
#include "model/documentvalues.h"
#include "pdf/smartpdfdocument.h"
#include "recognition/javascripteinvoiceapi.h"

#include <QFileInfo>

namespace tavrel::import {


void KVImportOperation::convertWebContentToPDF(Work &w, const QByteArray &html, const QUrl &address, bool isMailBody)
{
    WebContent content;
    content.html = html;
    content.url = address;
    content.isMailBody = isMailBody;
    // What the page loads comes from outside as much as the page does: a
    // page or a mail could otherwise reach services on this computer
    // through its images.
    if (fromOutsideInput)
        // The page the user named may lie in a nearby network; what it
        // loads or forwards to may not.
        content.allowRequest = [port = w.library->webServerPort(), address](const QUrl &request) {
            return isAllowedPageRequest(request, port, !address.isEmpty() && request == address);
        };
    const auto pdf = tavrel::import::convertWebContentToPDF(m_web, content, std::chrono::seconds(15),
                                                            [this] { return isCancelled() || libraryIsClosing(); });
    if (!pdf || pdf->isEmpty())
        throw ImportError(ImportErrorCode::htmlConversionFailed);
    w.data = *pdf;
    if (w.doc)
        w.doc->setOcr(false);
}

void KVImportOperation::processHTMLContent(Work &w)
{
    if (!w.originalData)
        throw ImportError(ImportErrorCode::htmlConversionFailed);
    convertWebContentToPDF(w, *w.originalData, QUrl());
}

void KVImportOperation::markEInvoice(Work &w)
{
    tavrel::model::qzSetTags(*w.doc, {QStringLiteral("e-invoice")});
    if (const auto contact = tavrel::model::qzContactUidFromSimilarDocument(*w.doc))
        tavrel::model::qzAssignContact(*w.doc, contact, false, true);
}

void KVImportOperation::processPDFContent(Work &w)
{
    if (!w.originalData || !w.doc)
        return;
    // A file that only calls itself PDF would be stored as the document's
    // file and fail wherever it is shown.
    const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(*w.originalData);
    if (!pdf)
        throw ImportError(ImportErrorCode::damagedPDF);
    // An e-invoice travels as an attached file. Without one listed, the
    // script would read the whole PDF again only to find nothing.
    if (!pdf->mayHoldAttachedFiles())
        return;
    const auto api = ScriptContextPool<tavrel::recognition::JavascriptEInvoiceAPI>::shared().take();
    const bool skip = !w.context.needsValuesFromFeatures;
    tavrel::model::DocumentSchema *doc = w.doc;
    // The script unpacks at most its limit of an attached invoice and says
    // so when the attachment holds more.
    std::optional<qint64> tooLarge;
    const bool read = (*api).parseEInvoiceBin(*w.originalData, [&w, doc, skip, &tooLarge](const QVariantMap &values) {
        if (values.contains(QStringLiteral("attachedFileTooLarge"))) {
            tooLarge = values.value(QStringLiteral("attachedFileTooLarge")).toLongLong();
            return;
        }
        populateDoc(values, *doc, skip, true);
        w.eInvoice = values;
    });
    if (tooLarge)
        throw ImportError(ImportErrorCode::attachedFileTooLarge, megabytesText(*tooLarge));
    if (read)
        markEInvoice(w);
}

void KVImportOperation::processXMLContent(Work &w)
{
    if (!w.originalData || !w.doc)
        return;
    const auto api = ScriptContextPool<tavrel::recognition::JavascriptEInvoiceAPI>::shared().take();
    const bool skip = !w.context.needsValuesFromFeatures;
    tavrel::model::DocumentSchema *doc = w.doc;
    std::optional<QVariantMap> stated;
    const auto pdf = (*api).pdfFromXmlBin(*w.originalData, [doc, skip, &stated](const QVariantMap &values) {
        populateDoc(values, *doc, skip, true);
        stated = values;
    });
    // An XML file that is no invoice the script can lay out would otherwise
    // become the document's "PDF".
    if (!pdf || pdf->isEmpty())
        throw ImportError(ImportErrorCode::eInvoiceConversionFailed);
    w.data = *pdf;
    w.eInvoice = std::move(stated);
    markEInvoice(w);
}

void KVImportOperation::processImageContent(Work &w)
{
    if (!w.data)
        throw ImportError(ImportErrorCode::dataMissing);
    if (!w.uti)
        throw ImportError(ImportErrorCode::utiMissing);
    auto recognised = performOCR(*w.data, *w.uti, [this] { return isCancelled() || libraryIsClosing(); });
    if (!recognised) {
        checkCancelled();
        throw ImportError(ImportErrorCode::pictureUnreadable);
    }
    w.data = recognised->pdf;
    w.recognised = std::move(recognised->found);
    if (w.doc)
        w.doc->setOcr(true);
}

void KVImportOperation::processEmailContent(Work &w)
{
    if (!w.data || w.data->isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Email without data"));
        throw ImportError(ImportErrorCode::emailWithoutData);
    }
    const auto message = MailMessage::fromData(*w.data);
    if (!message || !w.doc) {
        QZ_LOG_WARNING(QStringLiteral("No email instance"));
        throw ImportError(ImportErrorCode::emailProcessingFailed);
    }
    w.doc->setTitle(message->subject().value_or(QString()));
    tavrel::model::setDayDate(*w.doc, message->date().value_or(QDateTime()));
    w.doc->setUrlString(message->urlString().value_or(QString()));
    const bool altMode = importSession && importSession->isAltMode;
    if (!altMode) {
        // Only a PDF attachment can be the document's file; a mail with
        // other attachments is laid out from its body. One the PDF layer
        // cannot open would be stored as the document's file and fail
        // wherever it is shown, while the message itself stays the original.
        for (const MailAttachment &attachment : message->attachments()) {
            const bool isPDF = attachment.mimeType == QLatin1String(importtypes::pdf) ||
                               QFileInfo(attachment.fileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
            if (!isPDF || attachment.data.isEmpty())
                continue;
            if (!tavrel::pdf::SmartPDFDocument::fromData(attachment.data)) {
                QZ_LOG_WARNING(QStringLiteral("#import Email attachment is a damaged PDF"));
                continue;
            }
            QZ_LOG_INFO(QStringLiteral("#import Email handle attachment"));
            if (!attachment.fileName.isEmpty())
                w.doc->setTitle(attachment.fileName);
            w.uti = QString::fromLatin1(importtypes::pdf);
            w.data = attachment.data;
            return;
        }
    }
    const auto page = message->qzHTMLDocument();
    if (!page)
        throw ImportError(ImportErrorCode::emailProcessingFailed);
    // A remote image of a mail tells its sender that and when the mail was
    // read: the body is laid out from its own bytes only.
    convertWebContentToPDF(w, page->toUtf8(), QUrl(), true);
}

} // namespace tavrel::import
