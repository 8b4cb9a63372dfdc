#pragma once

#include "import/operation/importerror.h"
#include "import/queue/kvimportsession.h"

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

namespace tavrel::foundation {
class QzAlertPresenter;
}
namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::model {
class DocumentSchema;
class KVPrivateManagedObjectContext;
class SettingsSchema;
} // namespace tavrel::model

namespace tavrel::import {

struct Duplicate;
class EarlyAsset;
struct ImportContent;
struct ImportFile;
struct ImportRecord;
struct ImportSource;
class WebContentRenderer;

// How one import ended, for the batch's progress.
enum class ImportOutcome { imported, skipped, failed, notRun };

// One import of one source (a file, a web address, or bytes with their
// content type) into an open library: an operation of the
// library's import queue that works in a private child context of its own
// and ends with a saved document, a skipped duplicate or a failure entry in
// its batch. Inputs are set before the operation is queued.
// Its work runs on the import threads (importWorkers()); while its save
// waits for the main thread, the thread goes on with another import.
//
// It holds its library's session for as long as it lives, so it may run on
// after the library's close stopped waiting for it: it then stops at its
// next step and stores nothing (librarysession.h).
class KVImportOperation : public tavrel::foundation::QzOperation
{
public:
    // Throws std::invalid_argument without a session.
    // Web pages, HTML files and mail bodies are rendered with web; without
    // one they fail to import.
    KVImportOperation(std::shared_ptr<tavrel::library::LibrarySession> session, std::shared_ptr<const WebContentRenderer> web);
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
    // Called once, on the thread that ends it, when it has ended.
    std::function<void(ImportOutcome)> onOutcome;
    // Called on the main thread once its document is kept, while its library
    // is open: chosen when the user brought it in on its own, shown when it
    // is the one of its batch the window shows (KVImport::documentImported).
    std::function<void(const QString &uid, bool chosen, bool shown)> onDocumentImported;

    // Runs the import on the import threads and returns at once; the
    // operation is executing until its end, its save's included.
    void start() override;
    bool isExecuting() const override;
    bool isFinished() const override;

    // --- results, readable once the operation has finished
    ImportOutcome outcome() const { return m_outcome; }
    std::optional<QString> documentUID() const { return m_documentUID; }
    std::optional<QString> errorEntry() const { return m_errorEntry; }
    // Whether a cancel or the closing library stopped it before its end.
    bool wasStopped() const { return m_stopped; }

    // The duplicate question while an existing document's file is replaced;
    // asked on the main thread through the library's alert presenter.
    static bool confirmDuplicateImport(tavrel::foundation::QzAlertPresenter &alerts);
    // How long an import waits for that answer before it leaves the file
    // out (two minutes unless set).
    static void setDuplicateQuestionDeadline(std::chrono::milliseconds deadline);

private:
    // The stages of one import, in the order the pipeline runs them; each
    // takes the parts of the file's value it reads and gives the part it
    // makes (the types are in importfile.h).
    ImportOutcome runPipeline(ImportFile &file, tavrel::model::KVPrivateManagedObjectContext &moc);
    // loading
    ImportRecord prepareExistingObject(tavrel::model::KVPrivateManagedObjectContext &moc) const;
    ImportSource locateSource() const;
    void readSource(ImportSource &source) const;
    QByteArray loadLocalFileData(const QString &path) const;
    // Whether a local file is here to be read without waiting for its
    // download.
    static bool localFileIsHere(const QString &path);
    QByteArray loadDataFromURL(const QUrl &source) const;
    // duplicates
    Duplicate findDuplicate(ImportSource &source, tavrel::model::KVPrivateManagedObjectContext &moc) const;
    bool askDuplicateImport() const;
    // the record
    void createDocumentRecord(const ImportSource &source, ImportRecord &record, tavrel::model::KVPrivateManagedObjectContext &moc) const;
    // converting
    ImportContent convert(const ImportSource &source, ImportRecord &record) const;
    ImportContent convertWebContentToPDF(const QByteArray &html, const QUrl &address, ImportRecord &record,
                                         bool isMailBody = false) const;
    ImportContent processPDFContent(const ImportSource &source, ImportRecord &record) const;
    ImportContent processXMLContent(const ImportSource &source, ImportRecord &record) const;
    ImportContent processImageContent(const ImportSource &source, ImportRecord &record) const;
    ImportContent processEmailContent(const ImportSource &source, ImportRecord &record) const;
    // recognising, values, assets
    std::optional<QVariantMap> recognise(ImportContent &content, const ImportRecord &record,
                                         tavrel::model::KVPrivateManagedObjectContext &moc) const;
    // With pageTexts, a PDF read for the script leaves there the text of
    // each of its pages.
    std::optional<QVariantMap> extractFeatures(const ImportContent &content, const ImportRecord &record,
                                               tavrel::model::KVPrivateManagedObjectContext &moc,
                                               QStringList *pageTexts = nullptr) const;
    void applyFoundValues(const QVariantMap &features, const ImportContent &content, ImportRecord &record,
                          tavrel::model::KVPrivateManagedObjectContext &moc) const;
    // A PDF kept as it came is written while the file is recognised.
    void startStoringAsset(const ImportSource &source, const ImportContent &content, const ImportRecord &record,
                           EarlyAsset &early) const;
    void storeAssets(const ImportSource &source, const ImportContent &content, ImportRecord &record, EarlyAsset &early) const;
    void scheduleTrashIfNeeded(const ImportSource &source) const;
    // the endings
    struct Run;
    enum class RunState { ready, executing, finished };
    void setRunState(RunState next);
    // On an import thread: the pipeline up to the save it asks for, or the
    // end when there is nothing to save.
    void work();
    // After the save, on a pool thread.
    void afterSave(const std::shared_ptr<Run> &run, bool saved);
    // Runs a step of the pipeline: its outcome, or the failure it threw.
    void attempt(Run &run, const std::function<ImportOutcome()> &step);
    // A saved document is kept: what it names becomes its own.
    ImportOutcome keep(ImportFile &file, bool saved);
    // On the private context's queue: what a failed run leaves is taken
    // back, and the journal's entry ends.
    void settle(Run &run);
    void end(const std::shared_ptr<Run> &run);
    QString errorEntryFor(const ImportFile &file, const QString &message) const;
    // False when what it undid did not reach the store.
    bool discardIncompleteDocument(ImportRecord &record, tavrel::model::KVPrivateManagedObjectContext &moc) const;
    void releaseReservation(ImportFile &file) const;

    bool libraryIsClosing() const;
    bool stopRequested() const { return isCancelled() || libraryIsClosing(); }
    void checkCancelled() const;
    tavrel::library::LibrarySession &librarySession() const { return *m_session; }
    // The library's settings as this import reads them: looked up in the
    // store once the record is made, then the same object for the rest of
    // the file (each lookup is a fetch of its own).
    const tavrel::model::SettingsSchema *settings(tavrel::model::KVPrivateManagedObjectContext &moc) const;

    static std::atomic<std::chrono::milliseconds::rep> s_duplicateQuestionDeadline;
    const std::shared_ptr<tavrel::library::LibrarySession> m_session;
    const std::shared_ptr<const WebContentRenderer> m_web;
    ImportOutcome m_outcome = ImportOutcome::notRun;
    bool m_stopped = false;
    std::optional<QString> m_documentUID;
    std::optional<QString> m_errorEntry;
    mutable std::optional<const tavrel::model::SettingsSchema *> m_settings;
    std::atomic<RunState> m_state{RunState::ready};
    std::atomic<bool> m_begun{false};
};

// How many imports do their work at once: reading, recognising and storing
// a file is mostly CPU work, so a batch goes as fast as the cores that take
// it. Four stay the least (the waits on the disk leave a core idle between
// files); more than eight gained little and each holds a script context of
// its own and a file's pages in memory.
int importWorkers();

using ImportOperationPtr = std::shared_ptr<KVImportOperation>;

} // namespace tavrel::import
