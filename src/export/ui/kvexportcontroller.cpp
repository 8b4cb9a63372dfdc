/*
 * Runs the options dialog as a window-modal sheet that also follows settings changed from outside
 * it. An observer on the store context rechecks the output switches and emits canExportChanged()
 * when the answer flips, which enables or disables the export button. accept() and reject() both
 * arrive at done(), which turns the result into 1 or 0 for closeSheet(), and that stores the
 * columns before ending the sheet. presentExportController() sets the modality that closeSheet()
 * looks for.
 */
#include "export/ui/kvexportcontroller.h"

#include "export/columnsconfigviewmodel.h"

#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThread>

namespace tavrel::exports::ui {

namespace {

// The outputs whose switches decide whether there is anything to export.
const QSet<QString> &outputKeys()
{
    // These names have to match the six switches canExport() reads. An output added there but not
    // here would change without the button hearing of it.
    static const QSet<QString> keys{QStringLiteral("lExportPDF"),   QStringLiteral("lExportOriginal"),
                                    QStringLiteral("lExportXLS"),   QStringLiteral("lExportJSON"),
                                    QStringLiteral("lExportDATEV"), QStringLiteral("lExportCSV")};
    return keys;
}

} // namespace

KVExportController::KVExportController(std::weak_ptr<tavrel::library::LibrarySession> session,
                                       std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent)
    : ExportDialog(std::move(session), std::move(links), parent)
{
    setObjectName(QStringLiteral("exportController"));
    // Taken before the observer is added, so that the first change is compared with the real
    // state.
    m_lastCanExport = canExport();
    connect(this, &KVExportController::canExportChanged, exportButton(), &QPushButton::setEnabled);
    watchOutputs();
}

KVExportController::~KVExportController()
{
    // The store context can outlive this window and would go on calling the observer.
    if (const auto held = session().lock())
        if (const auto moc = held->storeContext())
            moc->removeValueObserver(m_observer);
}

bool KVExportController::canExport() const
{
    const auto held = session().lock();
    const tavrel::model::LocalSchema *local = held ? held->settingsLocal() : nullptr;
    return local
           && (local->lExportPDF() || local->lExportOriginal() || local->lExportXLS() || local->lExportJSON()
               || local->lExportDATEV() || local->lExportCSV());
}

void KVExportController::watchOutputs()
{
    const auto held = session().lock();
    const auto moc = held ? held->storeContext() : nullptr;
    if (!moc)
        return;
    // The flags may change from the sheet, a script or a synced record; the
    // window hears each change as its own.
    m_observer = moc->addValueObserver([self = QPointer(this)](tavrel::model::BaseSchema *record, const QString &key) {
        // The observer is called for other records and keys too, so the cheap key test comes
        // before the cast.
        if (!outputKeys().contains(key) || !dynamic_cast<tavrel::model::LocalSchema *>(record))
            return;
        const auto recheck = [self] {
            if (!self)
                return;
            // Only a flip is signalled. With PDF and CSV on, turning PDF off leaves the answer
            // true and emits nothing; turning CSV off as well emits false once.
            const bool now = self->canExport();
            if (now != self->m_lastCanExport) {
                self->m_lastCanExport = now;
                emit self->canExportChanged(now);
            }
        };
        // A change made on another thread is queued to qApp, so the recheck runs on the main
        // thread, where widgets must be touched. The window may be gone by then, which recheck
        // tests first.
        if (self && QThread::currentThread() == self->thread())
            recheck();
        else
            QMetaObject::invokeMethod(qApp, recheck, Qt::QueuedConnection);
    });
}

void KVExportController::saveColumnConfig()
{
    const auto held = session().lock();
    if (tavrel::model::LocalSchema *local = held ? held->settingsLocal() : nullptr)
        tavrel::model::qzSetExportColumns(*local, columns().columnDictionaries());
}

void KVExportController::done(int result)
{
    closeSheet(result == QDialog::Accepted ? 1 : 0);
}

void KVExportController::closeSheet(int returnCode)
{
    // Comes before the test below, so the columns are stored on Cancel and for a free-standing
    // window as well.
    saveColumnConfig();
    // Only a sheet ends; a free-standing window stays as it is.
    if (!parentWidget() || windowModality() != Qt::WindowModal)
        return;
    // Named with its class, since a plain done() would call the override above and recurse.
    QDialog::done(returnCode);
}

KVExportController *presentExportController(const std::shared_ptr<tavrel::library::LibrarySession> &session,
                                            std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *window,
                                            std::function<void(int returnCode)> finished)
{
    // The window must not be null: closeSheet() would take a dialog without a parent for a
    // free-standing one and leave it open. The controller deletes itself on close, so the returned
    // pointer is valid only until then.
    auto *controller = new KVExportController(session, std::move(links), window);
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->setWindowModality(Qt::WindowModal);
    QObject::connect(controller, &QDialog::finished, controller, [finished = std::move(finished)](int code) {
        if (finished)
            finished(code);
    });
    controller->open();
    return controller;
}

} // namespace tavrel::exports::ui
