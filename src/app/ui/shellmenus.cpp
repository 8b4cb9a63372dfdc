#include "app/ui/shellmenus.h"

#include "app/ui/shellwindows.h"

#include "app/crashreporter.h"

#include "foundation/log.h"
#include "foundation/orvlog.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"
#include "uikit/localization.h"

#include <QMenuBar>

#include <cstdlib>
#include <stdexcept>

namespace tavrel::app::ui {

OrvApplication::OrvApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool OrvApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        QZ_LOG_ERROR(QStringLiteral("Fatal exception of type %1").arg(QString::fromLatin1(typeid(e).name())));
        if (CrashReporter *reporter = CrashReporter::instance())
            reporter->writeReport(QStringLiteral("exception in an event handler: %1").arg(QString::fromLatin1(typeid(e).name())));
    } catch (...) {
        QZ_LOG_ERROR(QStringLiteral("Fatal exception of unknown type"));
        if (CrashReporter *reporter = CrashReporter::instance())
            reporter->writeReport(QStringLiteral("exception of unknown type in an event handler"));
    }
    tavrel::foundation::OrvLog::sharedObject().flush();
    std::abort();
}

void installShellMenus(QMainWindow &window, const ShellCommands &commands, const tavrel::foundation::QzURLOpener &links)
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    if (commands.newLibrary)
        file->addAction(QStringLiteral("&New Library…"), QKeySequence::New, commands.newLibrary);
    if (commands.newLibraryFolder)
        file->addAction(QStringLiteral("New Library &Folder…"), commands.newLibraryFolder);
    if (commands.openLibrary)
        file->addAction(QStringLiteral("&Open Library…"), QKeySequence::Open, commands.openLibrary);
    if (commands.saveCopy)
        file->addAction(QStringLiteral("Save a &Copy…"), commands.saveCopy);
    if (commands.saveCopyToFolder)
        file->addAction(QStringLiteral("Save a Copy to a Fo&lder…"), commands.saveCopyToFolder);
    if (commands.importFromScanner)
        file->addAction(QStringLiteral("Import from &Scanner…"), commands.importFromScanner);
    if (commands.importFromScannerWithFileMode)
        file->addAction(QStringLiteral("Import from Scanner with File &Mode…"), commands.importFromScannerWithFileMode);
    file->addSeparator();
    if (commands.quit)
        file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, commands.quit);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    if (commands.checkForUpdates)
        help->addAction(QStringLiteral("Check for &Updates…"), commands.checkForUpdates);
    if (commands.checkForBetaUpdates)
        help->addAction(QStringLiteral("Check for &Beta Updates…"), commands.checkForBetaUpdates);
    if (commands.support)
        help->addAction(QStringLiteral("&Support…"), commands.support);
    help->addAction(QStringLiteral("Show &Log File"), [&links] {
        tavrel::foundation::qzOpenURLString(
            links,
            QUrl::fromLocalFile(tavrel::foundation::OrvLog::sharedObject().currentFilePath()).toString());
    });
    if (!commands.links.isEmpty()) {
        help->addSeparator();
        for (const auto &[title, url] : commands.links) {
            const QString address = url.toString(QUrl::FullyEncoded);
            help->addAction(title, [&links, address] { tavrel::foundation::qzOpenURLString(links, address); });
        }
    }
    // The debug commands follow "Debug" each time the menu opens.
    QAction *debugSeparator = help->addSeparator();
    QAction *crash = help->addAction(QStringLiteral("Crash"), [] { throw std::runtime_error("crash command"); });
    QAction *error = help->addAction(QStringLiteral("Error"), [] {
        tavrel::foundation::qzPresentErrorAlert(tavrel::uikit::localizedText(QStringLiteral("A test error.")));
    });
    const auto followDebug = [debugSeparator, crash, error, show = commands.showDebugCommands] {
        const bool debug = show ? show() : tavrel::foundation::qzIsDebug();
        for (QAction *action : {debugSeparator, crash, error}) {
            action->setVisible(debug);
            action->setEnabled(debug);
        }
    };
    followDebug();
    QObject::connect(help, &QMenu::aboutToShow, help, followDebug);
    help->addSeparator();
    help->addAction(QStringLiteral("&About Tavrel"), [show = commands.showAbout] {
        if (show)
            show();
    });
    // Built with the English texts, which are the keys of the string tables.
    tavrel::uikit::localize(bar);
}

} // namespace tavrel::app::ui
