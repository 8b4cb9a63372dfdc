// The shell's offers and questions beside the windows: the support package,
// the update checks' answers, the crash reports to send and the desktop entry.
#include "app/ui/shellhooks.h"

#include "app/appdefaults.h"
#include "app/appdelegate.h"
#include "app/appservices.h"
#include "app/crashreporter.h"
#include "app/crashreportsender.h"
#include "app/desktopentry.h"
#include "app/librarycontroller.h"
#include "app/supportform.h"
#include "app/updatecheck.h"
#include "documents/ui/documentsmodule.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "library/kvtavrellibrary.h"
#include "library/ui/windowmodule.h"
#include "uikit/localization.h"

#include "foundation/log.h"
#include "foundation/orvlog.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace tavrel::app::ui {

using tavrel::uikit::localizedText;

// Gathers the files for a support message, hands them to the mail program if there is one, and
// tells the user where they lie. With afterProblem the mail body asks what the user was doing;
// otherwise the body stays empty. The library folder and the selected documents are named as
// sources only when withLibrary is set.
void ShellUi::collectSupportPackage(bool afterProblem, bool withLibrary)
{
    SupportSources sources;
    // Flushed before the log files are listed and collected, so that lines still held in memory
    // can be part of the package.
    tavrel::foundation::OrvLog::sharedObject().flush();
    sources.logFiles = supportLogFiles(tavrel::foundation::OrvLog::sharedObject().currentFilePath());
    // Three conditions guard the folder: the caller asked for the library, one is open, and it has
    // a file URL. If one fails, libraryFolder keeps its initial value and the rest of the package
    // is still collected.
    if (const auto library = m_delegate.libraryController().currentDocument(); withLibrary && library && library->fileUrl())
        sources.libraryFolder = library->fileUrl()->toLocalFile();
    // The support command asked over the document list takes its selection along.
    if (QWidget *window = tavrel::library::ui::shownLibraryWindow(); withLibrary && window)
        if (const auto *list = tavrel::documents::ui::shownDocumentList(window))
            sources.documentFiles = list->supportDocumentFiles();
    const SupportPackage package = tavrel::app::collectSupportPackage(
        m_delegate.paths().supportFormFolder(), m_delegate.defaults(), factoryDefaults().keys(), sources);
    // With nothing collected the command ends here: no mail, no alert and no folder window.
    if (package.files.isEmpty())
        return;
    const QString body = afterProblem ? localizedText(QStringLiteral("Please describe what you were doing when the problem occurred."))
                                      : QString();
    // Becomes true only when a mail program hook is set and its call reports success. The hook is
    // tested first because calling an empty std::function throws. The result chooses the alert's
    // second text and whether the folder is opened below.
    const bool mailed =
        m_services.mailProgram
        && m_services.mailProgram(supportMailArguments(package, localizedText(QStringLiteral("Tavrel Support Request")), body,
                                                       m_delegate.defaults().stringForKey(keys::supportMailAddress).value_or(QString())));
    tavrel::foundation::qzShowAlert(
        *alerts(), localizedText(QStringLiteral("The support attachments are in %1.")).arg(package.folder),
        mailed ? localizedText(QStringLiteral("Your mail program shows a new message with them attached; remove what you do not want to share."))
               : localizedText(QStringLiteral("Look at them and send what you want to share with your message.")));
    // Without a mail the user has to attach the files by hand, so the folder itself is opened.
    if (!mailed)
        tavrel::foundation::qzOpenURLString(links(), QUrl::fromLocalFile(package.folder).toString());
}

// Sets the two check commands and turns the checker's signals into alerts. The commands hold the
// checker by reference, so it must live as long as they can be called. Call this once per checker:
// the slots are lambdas, so a second call would connect them again and show each alert twice.
void ShellUi::useUpdateChecker(UpdateChecker &updates)
{
    checkForUpdates = [&updates] { updates.checkNow(); };
    checkForBetaUpdates = [&updates] { updates.checkNowForBeta(); };
    connect(&updates, &UpdateChecker::newerVersionAvailable, this, [this](const QString &version) {
        tavrel::foundation::qzShowAlert(
            *alerts(), localizedText(QStringLiteral("Tavrel %1 is available.")).arg(version),
            localizedText(QStringLiteral("Download it from the Tavrel web site; nothing is installed by itself.")));
    });
    // Answers a check the user asked for, where silence would look like a failure. The newer case
    // shows nothing here because the other signal already raises that alert; a second one would
    // tell the same news twice.
    connect(&updates, &UpdateChecker::userCheckFinished, this, [this](UpdateChecker::Outcome outcome, const QString &detail) {
        switch (outcome) {
        case UpdateChecker::Outcome::newer:
            break; // told by newerVersionAvailable
        case UpdateChecker::Outcome::noFeed:
            tavrel::foundation::qzShowAlert(*alerts(), localizedText(QStringLiteral("Tavrel cannot look for updates.")),
                                            localizedText(QStringLiteral("No update feed address (HTTPS) is set.")));
            break;
        case UpdateChecker::Outcome::failed:
            tavrel::foundation::qzShowAlert(*alerts(), localizedText(QStringLiteral("The update check failed.")), detail);
            break;
        case UpdateChecker::Outcome::upToDate:
            tavrel::foundation::qzShowAlert(
                *alerts(), localizedText(QStringLiteral("You're up to date!")),
                localizedText(QStringLiteral("Tavrel %1 is the newest version available.")).arg(tavrel::foundation::versionString()));
            break;
        }
    });
}

// Starts the handling of reports left on disk. Without a reporter nothing happens; with consent
// granted, pending reports go out with no question; in every other consent state the list is
// fetched and worked through one question at a time. The sender is kept by reference in the
// question's handlers and must outlive them.
void ShellUi::reviewCrashReports(CrashReportSender &sender)
{
    CrashReporter *reporter = CrashReporter::instance();
    if (!reporter)
        return;
    if (reporter->consent() == CrashReporter::Consent::granted) {
        sender.sendPending();
        return;
    }
    m_reportsToAsk = reporter->reportsToAsk();
    askAboutNextReport(sender);
}

// Takes reports from m_reportsToAsk until one needs a question, opens that box and returns; the
// answer schedules the next call. For example, with reports of problems A, B and A, a yes to the
// first is remembered, B gets its own box, and the third is sent without one.
void ShellUi::askAboutNextReport(CrashReportSender &sender)
{
    CrashReporter *reporter = CrashReporter::instance();
    while (reporter && !m_reportsToAsk.isEmpty()) {
        // The path leaves the list before the answer is known, but the file stays on disk until it
        // is decided upon, so a report left unanswered can be found again later.
        const QString path = m_reportsToAsk.takeFirst();
        QString problem = CrashReporter::problemOf(path);
        // A report without a text of its own gets a general one. That text is also the key for
        // remembered answers, so several such reports with the same wording share one answer.
        if (problem.isEmpty())
            problem = reporter->didCrashLastTime() ? localizedText(QStringLiteral("Tavrel crashed in the previous run"))
                                                   : localizedText(QStringLiteral("An error occurred"));
        const QString name = QFileInfo(path).fileName();
        // Carries out one answer, whether just given or remembered: yes passes the path to the
        // sender, no deletes the file so that it is not asked about again. It copies path and name
        // because it runs after this call has returned.
        const auto decide = [&sender, path, name](bool send) {
            if (send) {
                QZ_LOG_INFO(QStringLiteral("Will send bug report with eventId=") + name);
                sender.sendConsented(path);
            } else {
                QZ_LOG_INFO(QStringLiteral("Will NOT send bug report with eventId=") + name);
                if (!QFile::remove(path))
                    QZ_LOG_WARNING(QStringLiteral("Crash report %1 could not be removed").arg(name));
            }
        };
        // The same problem again (an error each start) is not asked about twice.
        if (const auto answered = m_problemAnswers.constFind(problem); answered != m_problemAnswers.constEnd()) {
            QZ_LOG_INFO(QStringLiteral("Do not ask again, already seen: ") + name);
            decide(*answered);
            continue;
        }
        auto *box = new QMessageBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                                    localizedText(QStringLiteral("May a report of this problem be sent?")), QMessageBox::NoButton,
                                    tavrel::library::ui::shownLibraryWindow());
        box->setObjectName(QStringLiteral("crashReportConsent"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The box shows at most 256 characters of the problem, while answers are remembered under
        // the full text. Two problems that differ only after character 256 therefore still get a
        // question each.
        box->setInformativeText(
            localizedText(QStringLiteral("The report holds where the program was, never the values of your documents. "
                                 "You can change whether to ask in the settings."))
            + QStringLiteral("\n\n") + problem.left(256));
        QPushButton *withComment = box->addButton(localizedText(QStringLiteral("OK with comment")), QMessageBox::AcceptRole);
        QPushButton *ok = box->addButton(localizedText(QStringLiteral("OK")), QMessageBox::AcceptRole);
        QPushButton *cancel = box->addButton(localizedText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        withComment->setObjectName(QStringLiteral("okWithComment"));
        ok->setObjectName(QStringLiteral("ok"));
        cancel->setObjectName(QStringLiteral("cancel"));
        box->setDefaultButton(ok);
        // Makes the Escape key count as Cancel, which is a refusal and deletes the report.
        box->setEscapeButton(cancel);
        const QPointer<ShellUi> self(this);
        // The buttons are compared by pointer because both consenting ones have the same
        // AcceptRole. The answer is stored before the next report is looked at, since the loop
        // reads it there.
        connect(box, &QMessageBox::buttonClicked, this, [self, withComment, ok, problem, decide, &sender](QAbstractButton *chosen) {
            if (!self)
                return;
            const bool send = chosen == withComment || chosen == ok;
            self->m_problemAnswers.insert(problem, send);
            decide(send);
            // The form asks for the comment once this question has gone.
            if (chosen == withComment)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->collectSupportPackage(true);
                });
            // Deferred to the event loop so that this box can finish closing before the next one
            // is opened.
            QTimer::singleShot(0, self, [self, &sender] {
                if (self)
                    self->askAboutNextReport(sender);
            });
        });
        // Closed without an answer (the program quits): this report and the
        // others wait for the next start.
        connect(box, &QMessageBox::finished, this, [self, box] {
            if (self && !box->clickedButton())
                self->m_reportsToAsk.clear();
        });
        // open() returns at once instead of waiting for an answer. The return after it keeps the
        // loop from stacking a box for each remaining report.
        box->open();
        return;
    }
}

// Offers a menu entry at most once per user settings. The early returns and the waiting path leave
// the flag unset, so a later call checks again; it is set just before the question is shown.
void ShellUi::offerDesktopEntry()
{
    tavrel::foundation::QzUserDefaults &defaults = m_delegate.defaults();
    if (defaults.boolForKey(keys::desktopEntryOffered))
        return;
    // Only an installed program has an entry and an icon that stay where
    // they are; one run from its build folder is offered nothing. Nor is one
    // whose entry the desktop already finds.
    const std::optional<InstalledProgram> program = installedProgram(QCoreApplication::applicationFilePath());
    if (!program || isDesktopEntryKnown(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)))
        return;
    // The offer waits while a library opens or asks for its password: it
    // must never stand in front of a window the user has to answer.
    KVLibraryController &controller = m_delegate.libraryController();
    const auto library = controller.currentDocument();
    // Busy means that an opening is under way, or that the current library is neither closed nor
    // ready. A count of 1 waits, for instance; a count of 0 with a ready library, or with none,
    // goes on to the offer.
    if (controller.currentlyOpening() > 0 || (library && !library->isClosed() && !library->isReady())) {
        // Connections in the list mean a wait is already running, so a repeated call must not add
        // a second set.
        if (!m_desktopEntryWait.isEmpty())
            return;
        const QPointer<ShellUi> self(this);
        auto retry = [self] {
            if (!self)
                return;
            // Whichever of the three signals comes first ends the whole wait. The list is emptied
            // as well, or the next call would take the wait as still running and return.
            for (const QMetaObject::Connection &connection : std::exchange(self->m_desktopEntryWait, {}))
                QObject::disconnect(connection);
            // The whole check runs again once the signal's handlers are done. It may find another
            // library still opening and start a new wait.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->offerDesktopEntry();
            });
        };
        m_desktopEntryWait = {connect(&controller, &KVLibraryController::documentReady, this, retry),
                              connect(&controller, &KVLibraryController::documentClosed, this, retry),
                              connect(&controller, &KVLibraryController::openingFinished, this, retry)};
        return;
    }
    // Stored before the answer, so quitting with the question still open also counts as asked.
    defaults.setValue(keys::desktopEntryOffered, true);
    const QString folder = userApplicationsFolder();
    // Asked once, whatever the answer, in a window of its own that leaves
    // every other window free.
    auto *offer = new QMessageBox(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                                  localizedText(QStringLiteral("Add Tavrel to your applications menu?")),
                                  QMessageBox::Yes | QMessageBox::No);
    offer->setObjectName(QStringLiteral("desktopEntryOffer"));
    offer->setInformativeText(
        localizedText(QStringLiteral("Tavrel then opens its libraries and links from the desktop.")));
    offer->setWindowModality(Qt::NonModal);
    offer->setAttribute(Qt::WA_DeleteOnClose);
    // Anything but Yes, closing the window included, changes nothing. The program details are
    // copied because the local optional is gone by the time the answer comes.
    connect(offer, &QMessageBox::finished, this, [program = *program, folder, alerts = alerts()](int answer) {
        if (answer != QMessageBox::Yes)
            return;
        if (!installDesktopEntry(folder, program))
            tavrel::foundation::qzShowAlert(
                *alerts,
                localizedText(QStringLiteral("The desktop entry could not be written to %1.")).arg(folder));
    });
    // show() keeps the box non-modal; open() would make it window modal.
    offer->show();
}


} // namespace tavrel::app::ui
