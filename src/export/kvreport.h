#pragma once

#include "export/formattedpdf.h"
#include "export/pdfjoin.h"
#include "export/kvprintdocumentsectiondefault.h"
#include "export/vqprintdocument.h"
#include "library/librarysession.h"

#include <QList>
#include <QString>

#include <memory>

namespace tavrel::model {
class DocumentSchema;
class LocalSchema;
}

namespace tavrel::exports {

// The report's options, kept in this device's settings record.
struct ReportOptions
{
    QString title;
    bool sum = false;
    bool sign = false;
    bool landscape = false;
    bool attach = false;
    bool attachFormatted = false;

    static ReportOptions fromLocal(const tavrel::model::LocalSchema &local);
    void saveTo(tavrel::model::LocalSchema &local) const;
};

// The report of a set of documents: its table section and, when asked,
// the documents' PDFs to attach. Everything is read from the records here,
// on the main thread; writing it may happen anywhere.
struct ReportDocument
{
    std::shared_ptr<KVPrintDocumentSectionDefault> section = std::make_shared<KVPrintDocumentSectionDefault>();
    QList<PdfSource> attachments;
    // The same documents in the formatted form, when asked for.
    QList<FormattedDocument> formattedAttachments;
    // Documents in another currency without a converted amount: shown
    // without one and left out of the sums, which say so.
    int unconverted = 0;
};

// The report's columns: the stored list merged with the catalogue, as the
// column editor shows it.
QList<struct ColumnConfig> reportColumns(const tavrel::library::SessionLink &library);

ReportDocument buildReport(const tavrel::library::SessionLink &library,
                           const QList<tavrel::model::DocumentSchema *> &docs, const ReportOptions &options);

// Saves the report's pages as document, which shows the report's section,
// lays them out, followed by the attached documents' pages, through the
// document's queue. No file is left when any step fails or is cancelled;
// done hears the outcome on the main thread, an empty error after a cancel.
void saveReport(VQPrintDocument &document, const ReportDocument &report, const QString &path, VQPrintDocument::Outcome done);

} // namespace tavrel::exports
