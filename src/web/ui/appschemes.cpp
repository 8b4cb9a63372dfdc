/*
 * Serves the web application's files to the browser engine under its own scheme, and settles which
 * addresses belong to that origin. Registration comes first, before any page uses the scheme. For
 * each request the handler checks who asks, then the method and address, then resolves the path
 * inside its folder, and answers with the whole file and a type taken from its extension.
 * Registration and the origin check share one port number, so the two must change together with
 * the start address, which spells it out.
 */
#include "web/ui/appschemes.h"

#include "foundation/log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tavrel::web::ui {

namespace {

constexpr int appPort = 8080;

} // namespace

void registerAppSchemes()
{
    // A second call returns here, so the engine is given the scheme once. The flag has no lock:
    // calls are expected from one thread.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(appHttpScheme);
    // Host and port become part of the origin under this syntax, which also needs a default port.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(appPort);
    // Secure, so the page's module scripts load; no local access and no
    // content of other origins' rights.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl appStartUrl()
{
    return QUrl(QStringLiteral("app-http://localhost:8080/index.html"));
}

bool isAppOrigin(const QUrl &url)
{
    return url.scheme() == QLatin1String(appHttpScheme) && url.host() == QLatin1String("localhost")
           && url.port(appPort) == appPort && url.userInfo().isEmpty();
}

QString webContentFolder()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("TAVREL_WEB_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    // The executable's folder is known only once the application object exists; before that these
    // two candidates are left out.
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        folders << app + QStringLiteral("/resources/web") << app + QStringLiteral("/../share/tavrel/web");
    }
#ifdef TAVREL_WEB_BUILD_DIR
    folders << QStringLiteral(TAVREL_WEB_BUILD_DIR);
#endif
    // The first folder holding an index.html wins. An environment folder without one is passed
    // over silently and the next is tried.
    for (const QString &folder : folders) {
        if (QFileInfo(folder + QStringLiteral("/index.html")).isFile())
            return QFileInfo(folder).canonicalFilePath();
    }
    return {};
}

std::optional<QString> resolveWebContentPath(const QString &folder, const QString &urlPath)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || urlPath.contains(QChar(0)))
        return std::nullopt;
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + urlPath);
    // Canonical, so neither ".." nor a link inside the folder leads out of it.
    const QString canonical = QFileInfo(joined).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    // The slash matters: for the root "/srv/web", the path "/srv/web-old/a.js" begins with the
    // root's text but not with "/srv/web/".
    if (canonical != root && !canonical.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return canonical;
}

QByteArray webContentType(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (!extension.isEmpty()) {
        // Looked up by name alone, so the file's content is not read: "app.min.js" is asked about
        // as "x.js".
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
        for (const QMimeType &type : types) {
            if (type.isValid() && !type.isDefault())
                return type.name().toUtf8();
        }
    }
    static const QHash<QString, QByteArray> table{
        {QStringLiteral("html"), "text/html"},         {QStringLiteral("htm"), "text/html"},
        {QStringLiteral("xml"), "text/xml"},           {QStringLiteral("js"), "application/javascript"},
        {QStringLiteral("css"), "text/css"},           {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},         {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},          {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("json"), "application/json"},
    };
    return table.value(extension, "application/octet-stream");
}

AppHttpSchemeHandler::AppHttpSchemeHandler(QString folder, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_folder(std::move(folder))
{
}

void AppHttpSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    // A page of another origin gets nothing of the application, not even
    // its files; a navigation has no initiator.
    const QUrl initiator = job->initiator();
    if (!initiator.isEmpty() && !isAppOrigin(initiator)) {
        QZ_LOG_WARNING(QStringLiteral("#web app-http refused for ") + initiator.toDisplayString());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (job->requestMethod() != "GET" || !isAppOrigin(url)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Decoded before the path is resolved, so "%2e%2e" is judged as "..".
    const auto file = resolveWebContentPath(m_folder, url.path(QUrl::FullyDecoded));
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile reader(*file);
    // The root or a subfolder resolves as a path but is no file, so "/" fails here; index.html
    // must be named.
    if (!QFileInfo(*file).isFile() || !reader.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The engine reads the buffer after this method returns, so the job owns it and both go
    // together.
    auto *buffer = new QBuffer(job);
    buffer->setData(reader.readAll());
    buffer->open(QIODevice::ReadOnly);
    job->reply(webContentType(*file), buffer);
}

} // namespace tavrel::web::ui
