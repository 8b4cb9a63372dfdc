#include "app/ui/apptransformers.h"
#include "app/ui/shellhooks.h"
#include "app/ui/shellmenus.h"
#include "app/ui/testcontrols.h"

#include "app/appdefaults.h"
#include "app/appdelegate.h"
#include "app/apppaths.h"
#include "app/crashreporter.h"
#include "app/crashreportsender.h"
#include "app/notificationresponses.h"
#include "app/dbusservice.h"
#include "app/reminders.h"
#include "app/terminationsignals.h"
#include "app/updatecheck.h"
#include "app/urlcache.h"

#include "foundation/freedheap.h"
#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/orvlog.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"
#include "uikit/appearance.h"
#include "uikit/valuetransformer.h"
#include "uikit/localization.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>


namespace {

using namespace tavrel::app;

int fail(const QString &text)
{
    QTextStream(stderr) << text << "\n";
    return 2;
}

// What the running instance refused goes to stderr: only answers reach stdout.
int refused(const QString &text)
{
    fail(text);
    return 1;
}

// tavrel export [options]: asks the running application.
int runExportClient(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Exports records of the open library as JSON or property list"));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("kind"), QStringLiteral("DocumentSchema, CategorySchema, ContactSchema or TagSchema"), QStringLiteral("kind")},
        {QStringLiteral("paid"), QStringLiteral("only paid documents")},
        {QStringLiteral("confirmed"), QStringLiteral("only confirmed documents")},
        {QStringLiteral("mark"), QStringLiteral("only starred documents")},
        {QStringLiteral("date-type"), QStringLiteral("date attribute of --from and --to"), QStringLiteral("attribute")},
        {QStringLiteral("from"), QStringLiteral("lower bound (ISO 8601)"), QStringLiteral("date")},
        {QStringLiteral("to"), QStringLiteral("upper bound (ISO 8601)"), QStringLiteral("date")},
        {QStringLiteral("format"), QStringLiteral("json or plist"), QStringLiteral("format")},
        {QStringLiteral("file"), QStringLiteral("also write the answer to this file"), QStringLiteral("path")},
    });
    parser.process(arguments);
    QVariantMap map;
    if (parser.isSet(QStringLiteral("kind")))
        map.insert(QString(), parser.value(QStringLiteral("kind")));
    for (const char *flag : {"paid", "confirmed", "mark"}) {
        if (parser.isSet(QString::fromLatin1(flag)))
            map.insert(QString::fromLatin1(flag), true);
    }
    if (parser.isSet(QStringLiteral("date-type")))
        map.insert(QStringLiteral("dateType"), parser.value(QStringLiteral("date-type")));
    for (const char *key : {"from", "to", "format"}) {
        if (parser.isSet(QString::fromLatin1(key)))
            map.insert(QString::fromLatin1(key), parser.value(QString::fromLatin1(key)));
    }
    if (parser.isSet(QStringLiteral("file")))
        map.insert(QStringLiteral("file"), QFileInfo(parser.value(QStringLiteral("file"))).absoluteFilePath());
    const auto answer = ScriptingClient::call(QStringLiteral("Export"), {map});
    if (!answer)
        return fail(ScriptingClient::unansweredReason());
    if (answer->refused)
        return refused(answer->text);
    QTextStream(stdout) << answer->text << (answer->text.endsWith(QLatin1Char('\n')) ? "" : "\n");
    return 0;
}

// The file of a mail or HTML value, read up to the cap of a scripting value:
// a larger one is refused here, before the bus would have to carry it.
std::optional<QByteArray> readScriptingFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1").arg(path);
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kScriptingValueMaxBytes + 1);
    if (bytes.size() > kScriptingValueMaxBytes) {
        *error = scriptingValueTooLarge(path);
        return std::nullopt;
    }
    return bytes;
}

// tavrel import [--type T] VALUE: a mail or HTML value names a file.
int runImportClient(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Imports into the open library"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("type"), QStringLiteral("url, path, json, mail or html"), QStringLiteral("type"),
                      QStringLiteral("url")});
    parser.addPositionalArgument(QStringLiteral("value"), QStringLiteral("the URL, path, JSON text or file"));
    parser.process(arguments);
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("Give exactly one value to import."));
    const QString type = parser.value(QStringLiteral("type"));
    const QString value = parser.positionalArguments().first();
    QVariantMap map{{QStringLiteral("type"), type}};
    if (type == QLatin1String("path")) {
        map.insert(QString(), QFileInfo(value).absoluteFilePath());
    } else if (type == QLatin1String("mail") || type == QLatin1String("html")) {
        QString error;
        const std::optional<QByteArray> bytes = readScriptingFile(value, &error);
        if (!bytes)
            return fail(error);
        map.insert(QString(), *bytes);
    } else {
        if (value.toUtf8().size() > kScriptingValueMaxBytes)
            return fail(scriptingValueTooLarge(QStringLiteral("The value")));
        map.insert(QString(), value);
    }
    const auto answer = ScriptingClient::call(QStringLiteral("Import"), {map});
    if (!answer)
        return fail(ScriptingClient::unansweredReason());
    if (answer->refused)
        return refused(answer->text);
    QTextStream(stdout) << answer->text << "\n";
    return answer->text.contains(QLatin1String("\"errors\":[]")) ? 0 : 1;
}

// A second start hands its items to the running instance and ends; with
// none it asks it to show itself. A refused hand-over says why, on stderr.
int handOver(const QStringList &paths, const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls)
        texts << url.toString();
    QList<std::pair<QString, QVariantList>> calls;
    if (!paths.isEmpty())
        calls.append({QStringLiteral("OpenFiles"), {paths}});
    if (!texts.isEmpty())
        calls.append({QStringLiteral("OpenURLs"), {texts}});
    if (calls.isEmpty())
        calls.append({QStringLiteral("Reopen"), {}});
    int code = 0;
    for (const auto &[method, arguments] : calls) {
        const auto answer = ScriptingClient::call(method, arguments, 10000);
        if (!answer)
            code = fail(QStringLiteral("Tavrel ended before it took the hand-over."));
        else if (answer->refused)
            code = refused(answer->text);
    }
    return code;
}

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Tavrel, a document manager for bookkeeping papers"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("self-check"), QStringLiteral("list the value transformers the start registers and exit")});
    parser.addPositionalArgument(QStringLiteral("items"), QStringLiteral("libraries, files or tavrel: links"), QStringLiteral("[items…]"));
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(tavrel::foundation::versionString());
}

// Help, version and a mistyped option are answered before the window system
// starts: they need no display, and a shell without one must get them too.
void answerCommandLineWithoutWindows(int &argc, char **argv)
{
    bool option = false;
    for (int i = 1; i < argc; ++i)
        option = option || argv[i][0] == '-';
    if (!option)
        return;
    QCoreApplication probe(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (!parser.parse(probe.arguments()) || parser.isSet(QStringLiteral("help"))
        || parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version")))
        parser.process(probe); // prints the answer and ends the process
}

void raiseLogLevelForDebug()
{
    if (tavrel::foundation::qzIsDebug())
        tavrel::foundation::OrvLog::sharedObject().setFileLevel(0x7F);
}

} // namespace

int main(int argc, char **argv)
{
    // Fixed allocator thresholds: after a large buffer mapped on its own is
    // freed (a page of every record for the dashboard), glibc raises its
    // trim threshold to twice that buffer's size, up to 64 MiB, and the freed
    // heap below it stays with the process. Buffers up to 32 MiB are still
    // taken from the heap; freed heap past 4 MiB at the top of a heap goes
    // back to the system. Every worker thread's heap keeps up to that much
    // free at its top, which no trim reaches (with 16 MiB one worker's heap
    // held 17 MiB, 0.3 MiB of it in use, 5 s after the start); a page's
    // render (9 MiB at 150 dpi) faulted in again measured no slower.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // What the reminder timer of the user's service manager runs.
    if (command == QLatin1String("remind")) {
        QCoreApplication client(argc, argv);
        nameApplication();
        return runReminderCommand();
    }
    if (command == QLatin1String("export") || command == QLatin1String("import")) {
        QCoreApplication client(argc, argv);
        QStringList arguments = client.arguments();
        arguments.removeAt(1);
        return command == QLatin1String("export") ? runExportClient(arguments) : runImportClient(arguments);
    }

    answerCommandLineWithoutWindows(argc, argv);
    ui::registerWebSchemes();
    ui::OrvApplication app(argc, argv);
    // What is let go after the loop (the libraries' close, the windows) may
    // leave pool work that waits for the main thread; the application object's
    // own wait for the pool would not serve it.
    const tavrel::foundation::QzMainThreadEndGuard mainThreadEnd;
    nameApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    // What the thresholds above leave with the process: chunks freed below
    // ones still in use, a burst's freed heap below the trim threshold.
    const tavrel::foundation::FreedHeapKeeper freedHeap;

    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);

    QStringList paths;
    QList<QUrl> urls;
    for (const QString &item : parser.positionalArguments()) {
        const QUrl url(item);
        // A file name with a colon ("AW:Rechnung.pdf") reads as a link of
        // the scheme before it; what exists under that name is the file.
        if (!url.scheme().isEmpty() && url.scheme().size() > 1 && !url.isLocalFile() && !QFileInfo::exists(item))
            urls << url;
        else
            paths << QFileInfo(url.isLocalFile() ? url.toLocalFile() : item).absoluteFilePath();
    }

    if (!parser.isSet(QStringLiteral("self-check")) && ScriptingClient::isRunning())
        return handOver(paths, urls);

    tavrel::foundation::QzUserDefaults &defaults = tavrel::foundation::QzUserDefaults::standard();
    registerAppDefaults(defaults);
    raiseLogLevelForDebug();
    // Before anything reads the recognition settings.
    setupDefaults(defaults);
    const AppPaths paths0 = AppPaths::standard();
    CrashReporter crashReporter(paths0.crashFolder(), defaults);
    crashReporter.install();
    crashReporter.logStart();
    CrashReportSender reportSender(crashReporter);

    // Built once; everything composed below takes the services it needs.
    // Only for the program's own tests, which drive it and answer its panels.
    const std::unique_ptr<ui::TestControls> testControls = ui::TestControls::fromEnvironment();
    const AppServices services = ui::makeDesktopAppServices(testControls.get());
    KVAppDelegate delegate(paths0, defaults, services);
    // Bindings name these from the first window on.
    ui::registerAppTransformers();
    ScriptingService service(delegate);
    ui::ShellUi shell(delegate, service, services);
    shell.install(testControls.get());
    // Light or dark as the desktop prefers, and again whenever that changes;
    // a desktop without the settings portal gets the light one.
    tavrel::uikit::followDesktopAppearance();

    if (parser.isSet(QStringLiteral("self-check"))) {
        int missing = 0;
        QList<std::pair<QString, bool>> states;
        for (const QString &name : ui::appTransformerNames())
            states += {name, tavrel::uikit::ValueTransformer::named(name) != nullptr};
        for (const auto &[name, installed] : states) {
            QTextStream(stdout) << name << (installed ? " set" : " missing") << "\n";
            missing += installed ? 0 : 1;
        }
        return missing == 0 ? 0 : 1;
    }

    if (!service.registerOnSessionBus()) {
        // Another start may have taken the name since the check above.
        if (ScriptingClient::isRunning())
            return handOver(paths, urls);
        QZ_LOG_WARNING(QStringLiteral("The scripting service is not available on the session bus"));
    }

    service.quit = [&delegate] {
        if (delegate.terminate())
            QCoreApplication::quit();
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    // Logout, shutdown and kill end the application as its Quit command does:
    // the libraries close and write their last state, the temporary copies go.
    TerminationSignals terminationSignals;
    terminationSignals.install();
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [&service] { service.quit(); });

    UpdateChecker updates(defaults);
    updates.setURLCacheFolder(urlCacheFolder());
    ReminderScheduler reminders(defaults);
    if (!delegate.notificationResponses().install())
        QZ_LOG_WARNING(QStringLiteral("Clicks on notifications go unanswered: no session bus"));
    reminders.setDelivered([&delegate](uint id, const QVariantMap &userInfo) {
        delegate.notificationResponses().remember(id, userInfo);
    });
    shell.quit = service.quit;
    shell.useUpdateChecker(updates);

    QZ_LOG_USER_INFO(QStringLiteral("Tavrel %1 starts").arg(tavrel::foundation::versionString()));
    QTimer::singleShot(0, &app, [&] {
        delegate.noteLaunchFinished(crashReporter.didCrashLastTime());
        delegate.setupApplication(paths, urls);
        reminders.install();
        updates.start();
        // What the last runs reported goes now, as far as the user agrees;
        // what does not arrive waits for the next start.
        shell.reviewCrashReports(reportSender);
        shell.offerDesktopEntry();
    });
    return app.exec();
}
