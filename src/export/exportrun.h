#pragma once

#include "export/datevexport.h"
#include "export/formattedpdf.h"
#include "export/exporttable.h"

#include "foundation/qzjsonvalue.h"
#include "storage/qzpromisedfilenames.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace tavrel::model {
class DocumentSchema;
class LocalSchema;
}
namespace tavrel::storage {
class QzLibraryAssets;
}

namespace tavrel::exports {

class KVExport;

// The outputs of an export as this device's settings record chooses them.
struct ExportOptions
{
    bool pdf = false;
    bool pdfCombined = false; // lExportPDFMode 1
    bool pdfFormatted = false;
    bool pdfDuplex = false; // combined PDF only
    bool placeholder = false;
    bool original = false;
    bool xls = false;
    bool xlsGrouped = false;
    bool sign = false; // shown with the spreadsheet choice, so it signs the spreadsheet only
    bool csv = false;
    bool json = false;
    bool datev = false;
    bool zip = false;
    bool createFolder = false;
    bool showDestination = false;

    static ExportOptions fromLocal(const tavrel::model::LocalSchema &local);
    bool otherOutputs() const { return original || xls || csv || json || datev; }
};

// A file of the export copied from the library: its path below the export
// folder and the reader of its bytes, called on the writer's thread (one
// file in memory at a time).
struct ExportFile
{
    QString relativePath;
    std::function<std::optional<QByteArray>()> bytes;
    // Drawn anew with frame and stamps rather than copied.
    std::optional<FormattedDocument> formatted;
};

// Everything the writers need, read from the records on the main thread.
struct ExportJob
{
    QString name;        // N: the chosen name without its extension
    QString destination; // U: the chosen folder, file or archive
    ExportOptions options;
    std::optional<ExportTable> csv;
    std::optional<ExportTable> xlsx;
    std::optional<tavrel::foundation::QzJSONValue::Array> json;
    std::optional<QList<DatevDocument>> datev;
    QList<ExportFile> files;
    // The one combined PDF, N + ".pdf", of the documents that have a file.
    std::optional<QList<ExportFile>> combined;
    // The combined PDF in the formatted form.
    std::optional<QList<FormattedDocument>> formattedCombined;
};

class GatheredAssetRecord;

// Reads the documents' values and files for the chosen outputs, a few
// documents at a time, so that the window stays responsive between steps.
// Main thread.
class ExportGatherer
{
public:
    // document(i) gives the i-th of count documents, or null when it is gone.
    ExportGatherer(const KVExport &exporter, int count, std::function<tavrel::model::DocumentSchema *(int)> document,
                   const QString &destination, const ExportOptions &options);
    ~ExportGatherer();
    // Reads up to count more documents; true once all are read.
    bool step(int count);
    int done() const { return m_done; }
    int total() const { return m_count; }
    // The job, the rest read first.
    ExportJob take();

private:
    std::unique_ptr<KVExport> m_exporter;
    int m_count;
    int m_done = 0;
    std::function<tavrel::model::DocumentSchema *(int)> m_document;
    std::shared_ptr<tavrel::storage::QzLibraryAssets> m_assets;
    std::vector<std::shared_ptr<GatheredAssetRecord>> m_records;
    std::vector<std::array<QString, 4>> m_stamps;
    // The documents read with their file-name stems, in order, when the
    // PDFs, the JSON file or a table's file-name column need their names in
    // this export.
    std::vector<tavrel::storage::QzPromisedFileNames::Entry> m_names;
    bool m_namesWanted = false;
    ExportJob m_job;
};

// All documents in one go.
ExportJob gatherExportJob(const KVExport &exporter, const QList<tavrel::model::DocumentSchema *> &docs,
                          const QString &destination, const ExportOptions &options);

struct ExportResult
{
    bool ok = false;
    bool cancelled = false;
    QStringList errors;  // what failed, for the user
    QStringList outputs; // the files and folders written
};

// A tiny valid PDF of one empty A4 page, the stand-by for a document
// without a file.
QByteArray placeholderPdf();

// Writes one gathered export on a thread of its own. The outputs are built
// in a hidden folder beside the destination and moved into place only when
// every one was written, so a cancelled or failed export leaves nothing
// behind. Signals arrive on the thread the run was made on.
class ExportRun : public QObject
{
    Q_OBJECT

public:
    explicit ExportRun(QObject *parent = nullptr);
    ~ExportRun() override;

    void start(ExportJob job);
    // Asks the writer to stop; finished() follows with cancelled set.
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_running; }
    // The same work on the calling thread, for the scripting side and tests.
    static ExportResult runNow(const ExportJob &job, const std::atomic<bool> &cancel,
                               const std::function<void(int, int)> &progress = {});

signals:
    void progressChanged(int done, int total);
    void finished(const tavrel::exports::ExportResult &result);

private:
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    QThread *m_thread = nullptr;
};

} // namespace tavrel::exports

Q_DECLARE_METATYPE(tavrel::exports::ExportResult)
