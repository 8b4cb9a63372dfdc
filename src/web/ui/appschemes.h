#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace tavrel::web::ui {

// The scheme the web application is served through. Its pages have the
// origin "app-http://localhost:8080", the only origin that reaches native
// code.
inline constexpr const char *appHttpScheme = "app-http";

// Registers the scheme with the browser engine; before the application
// object is made, once per process.
void registerAppSchemes();

// The start page of the web application, "app-http://localhost:8080/index.html".
QUrl appStartUrl();
// Whether the address is a page of the web application (scheme, host and
// port of its origin).
bool isAppOrigin(const QUrl &url);

// The folder the built web application is read from: TAVREL_WEB_DIR, the
// folder beside the executable or installed with it, or the build's own.
// Empty when none holds an index.html.
QString webContentFolder();

// The file of the folder that a request path names, or nothing when the
// path leads out of the folder (also through a link) or names nothing.
std::optional<QString> resolveWebContentPath(const QString &folder, const QString &urlPath);
// The content type by extension: the type database's when it knows one,
// else the fixed table, else "application/octet-stream".
QByteArray webContentType(const QString &fileName);

// Answers "app-http" requests with the files of one folder, and only those;
// requests made by pages of another origin are refused. Main thread.
class AppHttpSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit AppHttpSchemeHandler(QString folder, QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_folder;
};

} // namespace tavrel::web::ui
