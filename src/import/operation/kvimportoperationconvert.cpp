#include "import/operation/kvimportoperation.h"
#include "import/operation/importfile.h"
#include "import/operation/importtypes.h"
#include "import/operation/importload.h"
#include "import/operation/importaddresses.h"
#include "import/operation/importpopulate.h"
#include "import/operation/scriptcontextpool.h"
#include "import/convert/importocr.h"
#include "import/importcontract.h"
#include "import/convert/mailmessage.h"
#include "import/convert/webcontent.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documentvalues.h"
#include "pdf/smartpdfdocument.h"
#include "recognition/javascripteinvoiceapi.h"

#include <QFileInfo>

namespace tavrel::import {


ImportContent KVImportOperation::convertWebContentToPDF(const QByteArray &html, const QUrl &address, ImportRecord &record,
                                                        bool isMailBody) const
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
        content.allowRequest = [port = librarySession().webServerPort(), address](const QUrl &request) {
            return isAllowedPageRequest(request, port, !address.isEmpty() && request == address);
        };
    const auto pdf = tavrel::import::convertWebContentToPDF(m_web, content, std::chrono::seconds(15),
                                                            [this] { return stopRequested(); });
    if (!pdf || pdf->isEmpty())
        throw ImportError(ImportErrorCode::htmlConversionFailed);
    if (record.doc)
        record.doc->setOcr(false);
    ImportContent made;
    made.data = *pdf;
    return made;
}

namespace {

void markEInvoice(tavrel::model::DocumentSchema &doc)
{
    tavrel::model::qzSetTags(doc, {QString(contract::eInvoiceTag)});
    if (const auto contact = tavrel::model::qzContactUidFromSimilarDocument(doc))
        tavrel::model::qzAssignContact(doc, contact, false, true);
}

} // namespace

ImportContent KVImportOperation::processPDFContent(const ImportSource &source, ImportRecord &record) const
{
    ImportContent content{source.bytes.value_or(QByteArray()), source.type.value_or(QString()), std::nullopt, std::nullopt};
    if (!source.bytes || !record.doc)
        return content;
    // A file that only calls itself PDF would be stored as the document's
    // file and fail wherever it is shown.
    const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(*source.bytes);
    if (!pdf)
        throw ImportError(ImportErrorCode::damagedPDF);
    // An e-invoice travels as an attached file. Without one listed, the
    // script would read the whole PDF again only to find nothing.
    if (!pdf->mayHoldAttachedFiles())
        return content;
    const auto api = ScriptContextPool<tavrel::recognition::JavascriptEInvoiceAPI>::take();
    const bool skip = record.replacesExisting;
    tavrel::model::DocumentSchema *doc = record.doc;
    // The script unpacks at most its limit of an attached invoice and says
    // so when the attachment holds more.
    std::optional<qint64> tooLarge;
    const bool read = (*api).parseEInvoiceBin(*source.bytes, [&content, doc, skip, &tooLarge](const QVariantMap &values) {
        if (values.contains(QStringLiteral("attachedFileTooLarge"))) {
            tooLarge = values.value(QStringLiteral("attachedFileTooLarge")).toLongLong();
            return;
        }
        populateDoc(values, *doc, skip, true);
        content.eInvoice = values;
    });
    if (tooLarge)
        throw ImportError(ImportErrorCode::attachedFileTooLarge, megabytesText(*tooLarge));
    if (read)
        markEInvoice(*doc);
    return content;
}

ImportContent KVImportOperation::processXMLContent(const ImportSource &source, ImportRecord &record) const
{
    ImportContent content{source.bytes.value_or(QByteArray()), source.type.value_or(QString()), std::nullopt, std::nullopt};
    if (!source.bytes || !record.doc)
        return content;
    const auto api = ScriptContextPool<tavrel::recognition::JavascriptEInvoiceAPI>::take();
    const bool skip = record.replacesExisting;
    tavrel::model::DocumentSchema *doc = record.doc;
    std::optional<QVariantMap> stated;
    const auto pdf = (*api).pdfFromXmlBin(*source.bytes, [doc, skip, &stated](const QVariantMap &values) {
        populateDoc(values, *doc, skip, true);
        stated = values;
    });
    // An XML file that is no invoice the script can lay out would otherwise
    // become the document's "PDF".
    if (!pdf || pdf->isEmpty())
        throw ImportError(ImportErrorCode::eInvoiceConversionFailed);
    content.data = *pdf;
    content.eInvoice = std::move(stated);
    markEInvoice(*doc);
    return content;
}

ImportContent KVImportOperation::processImageContent(const ImportSource &source, ImportRecord &record) const
{
    if (!source.bytes)
        throw ImportError(ImportErrorCode::dataMissing);
    if (!source.type)
        throw ImportError(ImportErrorCode::utiMissing);
    auto recognised = performOCR(*source.bytes, *source.type, [this] { return stopRequested(); });
    if (!recognised) {
        checkCancelled();
        throw ImportError(ImportErrorCode::pictureUnreadable);
    }
    if (record.doc)
        record.doc->setOcr(true);
    return ImportContent{std::move(recognised->pdf), *source.type, std::move(recognised->found), std::nullopt};
}

ImportContent KVImportOperation::processEmailContent(const ImportSource &source, ImportRecord &record) const
{
    if (!source.bytes || source.bytes->isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Email without data"));
        throw ImportError(ImportErrorCode::emailWithoutData);
    }
    const auto message = MailMessage::fromData(*source.bytes);
    if (!message || !record.doc) {
        QZ_LOG_WARNING(QStringLiteral("No email instance"));
        throw ImportError(ImportErrorCode::emailProcessingFailed);
    }
    tavrel::model::DocumentSchema &doc = *record.doc;
    doc.setTitle(message->subject().value_or(QString()));
    tavrel::model::setDayDate(doc, message->date().value_or(QDateTime()));
    doc.setUrlString(message->urlString().value_or(QString()));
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
                doc.setTitle(attachment.fileName);
            return ImportContent{attachment.data, QString::fromLatin1(importtypes::pdf), std::nullopt, std::nullopt};
        }
    }
    const auto page = message->qzHTMLDocument();
    if (!page)
        throw ImportError(ImportErrorCode::emailProcessingFailed);
    // A remote image of a mail tells its sender that and when the mail was
    // read: the body is laid out from its own bytes only.
    ImportContent body = convertWebContentToPDF(page->toUtf8(), QUrl(), record, true);
    body.type = *source.type;
    return body;
}

} // namespace tavrel::import
