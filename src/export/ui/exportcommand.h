#pragma once

#include "export/exportrun.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::foundation {
class QzURLOpener;
}


namespace tavrel::exports::ui {

class ExportDialog;

// What an export asks of the desktop: the save panel, the help link and
// showing the written files.
struct ExportDesktop
{
    std::shared_ptr<const tavrel::foundation::QzURLOpener> links;
    // The chosen folder, file or archive path; nothing when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const QString &proposedName, bool zip)> choosePath;
    // Shows these files in the file manager.
    std::function<void(const QStringList &paths)> reveal;
};

// The desktop's own save panel; the written files are shown through reveal
// (the file manager the document list shows files in).
ExportDesktop standardExportDesktop(std::shared_ptr<const tavrel::foundation::QzURLOpener> links,
                                    std::function<void(const QStringList &paths)> reveal);

// One export of a library's documents: the options sheet, the save panel,
// the run off the main thread with its progress and cancel, then the
// failures in one alert and the files shown when asked. Deletes itself when
// done.
class ExportCommand : public QObject
{
    Q_OBJECT

public:
    ExportCommand(std::shared_ptr<tavrel::library::LibrarySession> session, QStringList uids, ExportDesktop desktop,
                  QWidget *parent);
    ~ExportCommand() override;

    // Through the export sheet.
    void start();
    // Through the options window, shown as a sheet on the parent window;
    // its start runs the export with the options it stored.
    void startFromOptionsWindow();
    ExportDialog *dialog() const { return m_dialog; }
    QProgressDialog *progress() const { return m_progress; }
    ExportRun *run() const { return m_run; }

signals:
    void finished(const tavrel::exports::ExportResult &result);

private:
    void optionsClosed(int returnCode);
    void exportTo(const QString &destination);
    void gatherStep();
    // Documents read per turn of the event loop: a few milliseconds' work.
    static constexpr int kDocumentsPerStep = 50;
    void done(const tavrel::exports::ExportResult &result);

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    QStringList m_uids;
    ExportDesktop m_desktop;
    QPointer<QWidget> m_parent;
    QPointer<ExportDialog> m_dialog;
    QPointer<QProgressDialog> m_progress;
    ExportRun *m_run = nullptr;
    std::unique_ptr<ExportGatherer> m_gatherer;
    bool m_finished = false;
};

// The entry point of the document list's and the library's Export command.
ExportCommand *exportDocuments(const std::shared_ptr<tavrel::library::LibrarySession> &session, const QStringList &uids,
                               QWidget *parent, ExportDesktop desktop);

} // namespace tavrel::exports::ui
