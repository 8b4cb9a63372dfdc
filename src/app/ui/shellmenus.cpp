#include "app/ui/shellmenus.h"

#include "app/ui/shellwindows.h"

#include "app/crashreporter.h"

#include "foundation/log.h"
#include "foundation/orvlog.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"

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

void installShellMenus(QMainWindow &window, const ShellCommands &commands)
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu(QObject::tr("&File"));
    if (commands.openLibrary)
        file->addAction(QObject::tr("&Open Library…"), QKeySequence::Open, commands.openLibrary);
    if (commands.importFromScanner)
        file->addAction(QObject::tr("Import from &Scanner…"), commands.importFromScanner);
    file->addSeparator();
    if (commands.quit)
        file->addAction(QObject::tr("&Quit"), QKeySequence::Quit, commands.quit);

    QMenu *help = bar->addMenu(QObject::tr("&Help"));
    if (commands.checkForUpdates)
        help->addAction(QObject::tr("Check for &Updates…"), commands.checkForUpdates);
    if (commands.support)
        help->addAction(QObject::tr("&Support…"), commands.support);
    help->addAction(QObject::tr("Show &Log File"), [] {
        tavrel::foundation::qzOpenURLString(
            QUrl::fromLocalFile(tavrel::foundation::OrvLog::sharedObject().currentFilePath()).toString());
    });
    if (tavrel::foundation::qzIsDebug()) {
        help->addSeparator();
        help->addAction(QObject::tr("Crash"), [] { throw std::runtime_error("crash command"); });
        help->addAction(QObject::tr("Error"), [] { tavrel::foundation::qzPresentErrorAlert(QObject::tr("A test error.")); });
    }
    help->addSeparator();
    QWidget *parent = &window;
    help->addAction(QObject::tr("&About Tavrel"), [parent] {
        AboutWindow about(parent);
        about.exec();
    });
}

} // namespace tavrel::app::ui
