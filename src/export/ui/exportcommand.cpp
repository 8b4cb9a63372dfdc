/*
 * Carries one export from its options to the written files as a chain of callbacks. Closing the
 * options leads to optionsClosed(), the chosen path to exportTo(), and gatherStep() then reads the
 * records turn by turn until it can hand a finished job to the run, whose end arrives in done().
 * The session is held weakly and locked again at each stage, since the library may close in
 * between. A stage that cannot go on deletes the command without emitting finished(); done() is
 * the one place that emits it. While m_gatherer exists the export is still reading, and Cancel
 * depends on that.
 */
#include "export/ui/exportcommand.h"

#include "export/exportrun.h"
#include "export/kvexport.h"
#include "export/ui/exportdialog.h"
#include "export/ui/kvexportcontroller.h"
#include "export/ui/savepanel.h"

#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"
#include "foundation/qzfiles.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "uikit/localization.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

namespace tavrel::exports::ui {

using tavrel::uikit::localizedText;

ExportDesktop standardExportDesktop(std::shared_ptr<const tavrel::foundation::QzURLOpener> links,
                                    std::function<void(const QStringList &paths)> reveal)
{
    ExportDesktop desktop;
    desktop.links = std::move(links);
    desktop.choosePath = [](QWidget *parent, const QString &proposed, bool zip) -> std::optional<QString> {
        // The proposed name is only a name: the panel opens in the documents folder.
        if (zip)
            return runSavePanel(parent, localizedText(QStringLiteral("Export")), proposed, QStringLiteral("zip"), QStringLiteral("ZIP (*.zip)"));
        // No filter is passed here, unlike the ZIP panel, because the path may name a folder as
        // well as a file.
        const QString path = QFileDialog::getSaveFileName(parent, localizedText(QStringLiteral("Export")),
                                                          QDir(tavrel::foundation::qzDocumentsFolder()).filePath(proposed));
        // QFileDialog reports a cancelled panel as an empty string; callers test the optional
        // instead.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    desktop.reveal = std::move(reveal);
    return desktop;
}

ExportCommand::ExportCommand(std::shared_ptr<tavrel::library::LibrarySession> session, QStringList uids, ExportDesktop desktop,
                             QWidget *parent)
    : QObject(parent), m_session(session), m_uids(std::move(uids)), m_desktop(std::move(desktop)), m_parent(parent)
{
}

ExportCommand::~ExportCommand()
{
    // Both windows are children of the parent window, not of this command, so they would outlive
    // it. The QPointers read null if the parent has already destroyed them, and deleting null does
    // nothing.
    delete m_dialog;
    delete m_progress;
}

void ExportCommand::start()
{
    m_dialog = new ExportDialog(m_session, m_desktop.links, m_parent);
    connect(m_dialog, &QDialog::finished, this, [this](int code) {
        // Deleted later, because the dialog is still emitting finished() at this point.
        m_dialog->deleteLater();
        optionsClosed(code == QDialog::Accepted ? 1 : 0);
    });
    m_dialog->open();
}

void ExportCommand::startFromOptionsWindow()
{
    const auto session = m_session.lock();
    if (!session) {
        deleteLater();
        return;
    }
    // This window deletes itself on close, so the callback has no deleteLater() for it, and its
    // code is already 1 or 0. The callback keeps a bare this, which holds because the destructor
    // deletes the window first.
    m_dialog = presentExportController(session, m_desktop.links, m_parent, [this](int code) { optionsClosed(code); });
}

void ExportCommand::optionsClosed(int returnCode)
{
    if (returnCode != 1) {
        deleteLater();
        return;
    }
    const auto session = m_session.lock();
    tavrel::model::LocalSchema *local = session ? session->settingsLocal() : nullptr;
    if (!local) {
        deleteLater();
        return;
    }
    // The name stored by the last export wins. Otherwise the library's file name loses its last
    // suffix, so "Receipts.2024.db" proposes "Receipts.2024 Export"; without a file the proposal
    // is "Tavrel Export".
    QString proposed = local->lExportFileName();
    if (proposed.isEmpty()) {
        const std::optional<QUrl> place = session->fileUrl();
        const QString name = place ? QFileInfo(place->toLocalFile()).completeBaseName() : QString();
        proposed = (name.isEmpty() ? QStringLiteral("Tavrel") : name) + localizedText(QStringLiteral(" Export"));
    }
    // A desktop without a choosePath function counts as a cancelled panel.
    const auto chosen = m_desktop.choosePath ? m_desktop.choosePath(m_parent, proposed, local->lExportZIP()) : std::nullopt;
    if (!chosen) {
        deleteLater();
        return;
    }
    exportTo(*chosen);
}

void ExportCommand::exportTo(const QString &chosenPath)
{
    // Looked up again rather than passed on from optionsClosed(), as the library can close while
    // the panel is up.
    const auto session = m_session.lock();
    const auto library = session ? session->library() : nullptr;
    tavrel::model::LocalSchema *local = library ? session->settingsLocal() : nullptr;
    const auto moc = library ? session->storeContext() : nullptr;
    if (!local || !moc) {
        deleteLater();
        return;
    }
    const ExportOptions options = ExportOptions::fromLocal(*local);
    const QString destination = options.zip ? withSuffix(chosenPath, QStringLiteral("zip")) : chosenPath;
    const QFileInfo chosen(destination);
    // The name the next export proposes: an archive's without its suffix,
    // which the panel adds again; a folder's whole.
    QString name = chosen.completeBaseName();
    // withSuffix() has made the path end in ".zip", so four characters come off: "March.zip" gives
    // "March". A folder "March.2024" stays whole, where completeBaseName() would cut it to
    // "March".
    if (options.zip)
        name = chosen.fileName().chopped(4);
    else if (options.createFolder)
        name = chosen.fileName();
    // Stored before the export begins, so a cancelled or failed one still sets the next proposal.
    local->setLExportFileName(name);
    moc->qzSaveAndHandleError();
    // The records are read here, on the main thread, a few at a time so the
    // window keeps answering; the files are written by the run on its own
    // thread.
    std::weak_ptr<tavrel::library::LibrarySession> weak = session;
    m_gatherer = std::make_unique<ExportGatherer>(
        KVExport(library), int(m_uids.size()),
        [this, weak](int i) -> tavrel::model::DocumentSchema * {
            // Yields null once the library is gone, so the gatherer's callback never reaches into
            // a closed session.
            const auto held = weak.lock();
            const auto context = held ? held->storeContext() : nullptr;
            return context ? tavrel::model::DocumentSchema::qzGetRecord(context.get(), m_uids[i]) : nullptr;
        },
        destination, options);
    m_progress = new QProgressDialog(localizedText(QStringLiteral("Exporting…")), localizedText(QStringLiteral("Cancel")), 0,
                                     int(m_uids.size()), m_parent);
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setWindowTitle(localizedText(QStringLiteral("Export")));
    m_progress->setMinimumDuration(0);
    // The bar reaches its maximum when reading ends, before any file is written. With auto close
    // or auto reset the dialog would vanish there; done() hides it instead.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_run = new ExportRun(this);
    connect(m_run, &ExportRun::progressChanged, m_progress, [this](int done, int total) {
        // The run counts against its own total, so the maximum goes first: the bar ignores a value
        // above its current maximum.
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    });
    connect(m_progress, &QProgressDialog::canceled, this, [this] {
        if (m_gatherer) {
            // Nothing was written yet.
            m_gatherer.reset();
            // Told later, as a run's end is, never from inside the click.
            QTimer::singleShot(0, this, [this] {
                ExportResult result;
                result.cancelled = true;
                done(result);
            });
            return;
        }
        m_run->cancel();
    });
    connect(m_run, &ExportRun::finished, this, &ExportCommand::done);
    m_progress->show();
    QTimer::singleShot(0, this, &ExportCommand::gatherStep);
}

void ExportCommand::gatherStep()
{
    // A step that was already queued when Cancel dropped the gatherer ends here.
    if (!m_gatherer)
        return;
    const bool all = m_gatherer->step(kDocumentsPerStep);
    m_progress->setValue(m_gatherer->done());
    if (!all) {
        QTimer::singleShot(0, this, &ExportCommand::gatherStep);
        return;
    }
    // From here Cancel goes to the run, because the gatherer is gone before the run starts. With
    // 120 documents this is reached on the third turn, after 50, 50 and 20.
    ExportJob job = m_gatherer->take();
    m_gatherer.reset();
    m_run->start(std::move(job));
}

void ExportCommand::done(const ExportResult &result)
{
    if (m_progress)
        m_progress->hide();
    // Keeps a second end, such as a late signal from the run, from reporting twice.
    if (m_finished)
        return;
    m_finished = true;
    const auto session = m_session.lock();
    // A cancelled export raises no alert, whatever errors it collected. The alert and the reveal
    // below are independent: a result that is ok but lists errors gets both.
    if (!result.cancelled && !result.errors.isEmpty() && session && session->alerts())
        session->alerts()->showAlert(localizedText(QStringLiteral("The export could not be completed")),
                                     result.errors.join(QLatin1Char('\n')));
    const auto local = session ? session->settingsLocal() : nullptr;
    if (result.ok && local && local->lExportShowDestination() && m_desktop.reveal)
        m_desktop.reveal(result.outputs);
    emit finished(result);
    // Deferred because the run, a child of this command, may be emitting the signal that led here.
    deleteLater();
}

ExportCommand *exportDocuments(const std::shared_ptr<tavrel::library::LibrarySession> &session, const QStringList &uids,
                               QWidget *parent, ExportDesktop desktop)
{
    // The command deletes itself, so a caller that keeps the returned pointer needs a QPointer.
    auto *command = new ExportCommand(session, uids, std::move(desktop), parent);
    command->start();
    return command;
}

} // namespace tavrel::exports::ui
