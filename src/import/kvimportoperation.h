#pragma once

#include "import/importerror.h"
#include "import/kvimportsession.h"

#include "foundation/operationqueueoperation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::library {
class KVTavrelLibrary;
}
namespace tavrel::model {
class DocumentSchema;
class KVPrivateManagedObjectContext;
} // namespace tavrel::model

namespace tavrel::import {

class WebContentRenderer;

// How one import ended, for the batch's progress.
enum class ImportOutcome { imported, skipped, failed, notRun };

// One import of one source (a file, a web address, or bytes with their
// content type) into an open library: a synchronous operation of the
// library's import queue that works in a private child context of its own
// and ends with a saved document, a skipped duplicate or a failure entry in
// its batch. Inputs are set before the operation is queued.
class KVImportOperation : public tavrel::foundation::QzOperation
{
public:
    struct ImportContext
    {
        bool isRemoteURL = false;
        bool needsValuesFromFeatures = true;
        std::optional<QStringList> tagNames;
        std::optional<QString> notes;
        std::optional<QVariantMap> features;
    };

    // Throws std::invalid_argument without a library.
    // Web pages, HTML files and mail bodies are rendered with web; without
    // one they fail to import.
    KVImportOperation(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                      std::shared_ptr<const WebContentRenderer> web);
    ~KVImportOperation() override;

    // --- inputs
    std::optional<QString> objectUID;
    std::optional<QUrl> url;
    std::optional<QByteArray> importData;
    std::optional<QString> importUTI;
    ImportSessionPtr importSession;
    // Where the URL came from: web addresses on the loopback interface are
    // loaded only from the system's own local server when this is set.
    bool fromOutsideInput = true;
    // Called once on the operation's thread when it has ended.
    std::function<void(ImportOutcome)> onOutcome;

    void main() override;

    // --- results, readable once the operation has finished
    ImportOutcome outcome() const { return m_outcome; }
    std::optional<QString> documentUID() const { return m_documentUID; }
    std::optional<QString> errorEntry() const { return m_errorEntry; }
    // Whether a cancel or the closing library stopped it before its end.
    bool wasStopped() const { return m_stopped; }

    // The duplicate question while an existing document's file is replaced;
    // asked on the main thread through the alert presenter.
    static bool confirmDuplicateImport();
    // How long an import waits for that answer before it leaves the file
    // out (two minutes unless set).
    static void setDuplicateQuestionDeadline(std::chrono::milliseconds deadline);

private:
    struct Work;
    void mainImport(Work &w);
    void handleSuccessfulImport(Work &w);
    void handleImportError(Work &w, const QString &message);
    void discardIncompleteDocument(Work &w);
    void releaseReservation(Work &w);
    bool libraryIsClosing() const;
    bool askDuplicateImport();
    void checkCancelled() const;

    // loading
    void prepareExistingObject(Work &w);
    void prepareDataFromImportData(Work &w);
    void prepareDataFromURL(Work &w);
    void loadLocalFileData(Work &w, const QString &path);
    void loadDataFromURL(Work &w, const QUrl &source, const QString &type);
    // record and dispatch
    bool isDuplicate(Work &w);
    void createDocumentRecord(Work &w);
    void loadRemoteSource(Work &w);
    void loadLocalSource(Work &w);
    void importRemoteURL(Work &w);
    void importLocalFile(Work &w);
    // converters
    void processPDFContent(Work &w);
    void processHTMLContent(Work &w);
    void processXMLContent(Work &w);
    void processImageContent(Work &w);
    void processEmailContent(Work &w);
    void convertWebContentToPDF(Work &w, const QByteArray &html, const QUrl &address, bool isMailBody = false);
    void markEInvoice(Work &w);
    // recognition, values, finishing
    void extractFeaturesAndText(Work &w);
    void extractFeatures(Work &w);
    void handlePDFOCRIfNeeded(Work &w);
    void applyFoundValues(Work &w);
    void finishDocument(Work &w);
    void storeAssets(Work &w);
    void scheduleTrashIfNeeded(Work &w);

    static std::atomic<std::chrono::milliseconds::rep> s_duplicateQuestionDeadline;
    std::weak_ptr<tavrel::library::KVTavrelLibrary> m_library;
    const std::shared_ptr<const WebContentRenderer> m_web;
    ImportOutcome m_outcome = ImportOutcome::notRun;
    bool m_stopped = false;
    std::optional<QString> m_documentUID;
    std::optional<QString> m_errorEntry;
};

using ImportOperationPtr = std::shared_ptr<KVImportOperation>;

} // namespace tavrel::import
