#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tavrel::app {

// The schemes the desktop entry registers for the application.
const QStringList &appURLSchemes();
bool isAppURL(const QUrl &url);

// What one hand-over of URLs does: the first URL of the application's own
// schemes alone, else the paths of the file URLs among them.
struct SortedURLs
{
    std::optional<QUrl> appURL;
    QStringList filePaths;
};
SortedURLs sortHandedURLs(const QList<QUrl> &urls);

enum class AppURLRoute { import, support };
AppURLRoute routeAppURL(const QUrl &url);

// The PDF bytes an import link carries ("content", base64url, padding
// optional). Nothing when the link has none, the text does not decode, or it
// decodes to more than maxBytes or to something that is not a PDF.
struct ImportURLContent
{
    std::optional<QByteArray> pdf;
    QString refusal; // why not, for the log; empty when taken
};
ImportURLContent decodeImportURL(const QUrl &url, qint64 maxBytes);

} // namespace tavrel::app
