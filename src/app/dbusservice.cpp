#include "app/dbusservice.h"

#include "app/appdelegate.h"
#include "app/scripting.h"

#include "import/queue/importmodules.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

namespace tavrel::app {

namespace {

const QString kNoLibrary = QStringLiteral("No library is open.");
const QString kRefused = QStringLiteral("de.brannock.tavrel.Error.Refused");
// Callers remembered at most; a bus whose clients come and go by the
// thousand starts the list again.
constexpr qsizetype kKnownCallers = 256;

QString argumentsText(const QVariantMap &arguments)
{
    QStringList parts;
    for (auto it = arguments.constBegin(); it != arguments.constEnd(); ++it) {
        // Values (paths, mail text) stay out of the log; their kinds suffice.
        parts << QStringLiteral("%1: <%2>").arg(it.key().isEmpty() ? QStringLiteral("value") : it.key(),
                                                 QString::fromLatin1(it.value().typeName()));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

qsizetype valueBytes(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        return value.toByteArray().size();
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString().size(); // never more than its UTF-8 bytes, which the client counts
    return 0;
}

// The bus library stops reading a connection while the messages it holds
// pass 63 MiB (its default), and Qt re-enables the reading from the thread
// that let the message go, where the socket notifier ignores it: one large
// call silenced the service until it was restarted. The limit is raised
// above the largest message the bus library reads at all (128 MiB), so that
// no single call reaches it. Qt offers no call for this; the bus library is
// loaded with Qt's D-Bus module.
void raiseReceiveLimit(const QDBusConnection &bus)
{
    using SetMaxReceivedSize = void (*)(void *connection, long size);
    const auto set = reinterpret_cast<SetMaxReceivedSize>(::dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
    if (!set || !bus.internalPointer()) {
        QZ_LOG_WARNING(QStringLiteral("The scripting service keeps the bus library's limit for received messages"));
        return;
    }
    set(bus.internalPointer(), 256L * 1024 * 1024);
}

} // namespace

QString scriptingValueTooLarge(const QString &what)
{
    return QStringLiteral("%1 is larger than %2 MiB, the most one scripting command takes.")
        .arg(what)
        .arg(kScriptingValueMaxBytes / (1024 * 1024));
}

ScriptingService::ScriptingService(KVAppDelegate &delegate, QObject *parent) : QObject(parent), m_delegate(delegate)
{
}

bool ScriptingService::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    raiseReceiveLimit(bus);
    if (!bus.registerService(kServiceName))
        return false;
    return bus.registerObject(kObjectPath, kInterfaceName, this, QDBusConnection::ExportAllSlots);
}

bool ScriptingService::callerAllowed()
{
    if (!calledFromDBus())
        return true;
    const QString sender = message().service();
    if (const auto known = m_callerUids.constFind(sender); known != m_callerUids.cend() && *known == ::getuid())
        return true;
    const QDBusReply<uint> uid = connection().interface()->serviceUid(sender);
    if (uid.isValid() && uid.value() == ::getuid()) {
        // Only unique names: a well-known name may pass to another owner.
        if (sender.startsWith(QLatin1Char(':'))) {
            if (m_callerUids.size() >= kKnownCallers)
                m_callerUids.clear();
            m_callerUids.insert(sender, uid.value());
        }
        return true;
    }
    // The bus may not name the caller's user at all (the caller has left,
    // the bus refused to say): that is no call from another user, and the
    // log says which it was.
    if (!uid.isValid()) {
        QZ_LOG_WARNING(QStringLiteral("Scripting call refused: the bus could not name the user of its sender %1 (%2)")
                           .arg(message().service(), uid.error().message()));
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("The user of this call could not be checked: ") + uid.error().message());
        return false;
    }
    QZ_LOG_WARNING(QStringLiteral("Scripting call from user %1 refused").arg(uid.value()));
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user running Tavrel may script it"));
    return false;
}

QString ScriptingService::refuse(const QString &text)
{
    if (calledFromDBus())
        sendErrorReply(kRefused, text);
    return text;
}

QString ScriptingService::Export(const QVariantMap &arguments)
{
    if (!callerAllowed())
        return {};
    QZ_LOG_INFO(QStringLiteral("Export Script: ") + argumentsText(arguments));
    // A refusal goes to the script alone: nobody may be at the screen to
    // close an alert, and the reply must not wait for one.
    const auto library = m_delegate.libraryController().currentDocument();
    if (!library || !library->moc() || !library->isReady()) {
        QZ_LOG_WARNING(QStringLiteral("Export Script refused: no library is open"));
        return refuse(kNoLibrary);
    }
    QString error;
    const std::optional<ExportArguments> parsed = parseExportArguments(arguments, &error);
    if (!parsed)
        return refuse(error);
    // The document forms hand out their files' addresses on the library's
    // web server: an export whose addresses would lead nowhere is refused.
    if (parsed->entity == QLatin1String("DocumentSchema") && !library->startWebServer(&error)) {
        QZ_LOG_ERROR(QStringLiteral("Export Script refused: ") + error);
        return refuse(error);
    }
    const ExportAnswer answer = runExport(*library->moc(), *parsed);
    return answer.ok ? QString::fromUtf8(answer.bytes) : refuse(answer.error);
}

QString ScriptingService::Import(const QVariantMap &arguments)
{
    // Before anything else asks the bus: while a message this large is held,
    // the connection takes in nothing more, not even the bus's answer about
    // the caller, and the service would stand still until it is let go.
    if (valueBytes(arguments.value(QString())) > kScriptingValueMaxBytes) {
        QZ_LOG_WARNING(QStringLiteral("Import Script refused: the value is above the cap"));
        return refuse(scriptingValueTooLarge(QStringLiteral("The value")));
    }
    if (!callerAllowed())
        return {};
    const auto library = m_delegate.libraryController().currentDocument();
    if (!library) {
        QZ_LOG_WARNING(QStringLiteral("Applescript: Library not available"));
        return refuse(kNoLibrary);
    }
    tavrel::import::ImportModules *modules = tavrel::import::ImportModules::of(*library);
    if (!modules) {
        QZ_LOG_WARNING(QStringLiteral("Applescript: Import module not available"));
        return refuse(kNoLibrary);
    }

    QZ_LOG_INFO(QStringLiteral("Import Script: ") + argumentsText(arguments));
    QString error;
    const std::optional<ImportArguments> parsed = parseImportArguments(arguments, &error);
    if (!parsed) {
        QZ_LOG_ERROR(error);
        return ImportOutcome{0, {error}}.toText();
    }
    // The answer waits until the batch's imports have ended: the script
    // learns what was imported and what failed.
    if (calledFromDBus()) {
        setDelayedReply(true);
        const QDBusMessage request = message();
        QDBusConnection bus = connection();
        runImport(modules->importModule(), *parsed, [request, bus](const ImportOutcome &outcome) mutable {
            bus.send(request.createReply(outcome.toText()));
        });
        return {};
    }
    runImport(modules->importModule(), *parsed, [](const ImportOutcome &) {});
    return {};
}

void ScriptingService::OpenFiles(const QStringList &paths)
{
    if (!callerAllowed())
        return;
    QStringList absolute;
    for (const QString &path : paths) {
        if (QDir::isAbsolutePath(path))
            absolute << QDir::cleanPath(path);
    }
    QTimer::singleShot(0, &m_delegate, [this, absolute] { m_delegate.openFiles(absolute); });
}

void ScriptingService::OpenURLs(const QStringList &urls)
{
    if (!callerAllowed())
        return;
    QList<QUrl> list;
    for (const QString &text : urls)
        list << QUrl(text);
    QTimer::singleShot(0, &m_delegate, [this, list] { m_delegate.openURLs(list); });
}

void ScriptingService::Reopen()
{
    if (!callerAllowed())
        return;
    QTimer::singleShot(0, &m_delegate, [this] { m_delegate.reopen(); });
}

QString ScriptingService::Status()
{
    if (!callerAllowed())
        return {};
    const auto library = m_delegate.libraryController().currentDocument();
    // Counted from the store only once the library is ready: folders are
    // tracked from then on, and a poller asking while a first start rebuilds
    // the store would have each call read it on the main thread between the
    // rebuild's saves, which slowed the rebuild to twice its time.
    const bool ready = library && library->isReady();
    QJsonObject status{
        {QStringLiteral("library"),
         library && library->fileUrl() ? library->fileUrl()->toLocalFile() : QString()},
        {QStringLiteral("ready"), ready},
        {QStringLiteral("opening"), m_delegate.libraryController().currentlyOpening()},
        {QStringLiteral("firstLaunch"), firstLaunchVisible ? firstLaunchVisible() : false},
        {QStringLiteral("modal"), modalVisible ? modalVisible() : false},
        {QStringLiteral("windows"), QJsonArray::fromStringList(visibleWindows ? visibleWindows() : QStringList())},
        {QStringLiteral("observedFolders"), ready && library->modules() ? library->modules()->observedFolderCount() : 0},
    };
    return QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact));
}

bool ScriptingService::SetText(const QString &field, const QString &text)
{
    return callerAllowed() && setFieldText && setFieldText(field, text);
}

bool ScriptingService::Press(const QString &button)
{
    return callerAllowed() && pressButton && pressButton(button);
}

QList<int> ScriptingService::Geometry(const QString &name)
{
    if (!callerAllowed() || !widgetGeometry)
        return {};
    return widgetGeometry(name);
}

QStringList ScriptingService::WindowTexts()
{
    if (!callerAllowed())
        return {};
    return frontWindowTexts ? frontWindowTexts() : QStringList();
}

QStringList ScriptingService::HookStates()
{
    if (!callerAllowed())
        return {};
    // Every service is handed down at construction: an object cannot be
    // made without it, so no hook is left to be installed or missing.
    return {};
}

bool ScriptingService::Grab(const QString &path)
{
    if (!callerAllowed())
        return false;
    if (!QDir::isAbsolutePath(path) || !path.endsWith(QLatin1String(".png")))
        return false;
    return grabWindow ? grabWindow(path) : false;
}

bool ScriptingService::CloseWindow()
{
    if (!callerAllowed())
        return false;
    return closeWindow ? closeWindow() : false;
}

void ScriptingService::Quit()
{
    if (!callerAllowed())
        return;
    QTimer::singleShot(0, this, [this] {
        if (quit)
            quit();
    });
}

bool ScriptingClient::isRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kServiceName).value();
}

QString ScriptingClient::unansweredReason()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return QStringLiteral("Tavrel is not running.");
    const QString why = bus.lastError().message();
    return QStringLiteral("The session bus turned this program away%1, so whether Tavrel is running cannot be told.")
        .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
}

std::optional<ScriptingClient::Answer> ScriptingClient::call(const QString &method, const QVariantList &arguments,
                                                             int timeoutMs)
{
    if (!isRunning())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterfaceName, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return Answer{reply.errorMessage(), true};
    if (reply.arguments().isEmpty())
        return Answer{};
    const QVariant first = reply.arguments().first();
    if (first.metaType() == QMetaType::fromType<QStringList>())
        return Answer{first.toStringList().join(QLatin1Char('\n'))};
    return Answer{first.toString()};
}

} // namespace tavrel::app
