#include "app/appurls.h"

#include <QUrlQuery>

namespace tavrel::app {

const QStringList &appURLSchemes()
{
    static const QStringList schemes{QStringLiteral("tavrel"), QStringLiteral("tavrelhub"), QStringLiteral("tavrel2"),
                                     QStringLiteral("tavrel-sync")};
    return schemes;
}

bool isAppURL(const QUrl &url)
{
    return !url.scheme().isEmpty() && appURLSchemes().contains(url.scheme());
}

SortedURLs sortHandedURLs(const QList<QUrl> &urls)
{
    SortedURLs sorted;
    for (const QUrl &url : urls) {
        if (isAppURL(url)) {
            sorted.appURL = url;
            sorted.filePaths.clear();
            return sorted;
        }
        if (url.isLocalFile())
            sorted.filePaths << url.toLocalFile();
    }
    return sorted;
}

AppURLRoute routeAppURL(const QUrl &url)
{
    return url.host() == QLatin1String("import") ? AppURLRoute::import : AppURLRoute::support;
}

ImportURLContent decodeImportURL(const QUrl &url, qint64 maxBytes)
{
    ImportURLContent result;
    // A later item of the same name replaces an earlier one.
    std::optional<QString> content;
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("content"))
            content = value;
    }
    if (!content) {
        result.refusal = QStringLiteral("no content");
        return result;
    }
    // Four base64 characters carry three bytes; refuse before decoding.
    if (maxBytes >= 0 && content->size() / 4 * 3 > maxBytes) {
        result.refusal = QStringLiteral("content larger than %1 bytes").arg(maxBytes);
        return result;
    }
    QByteArray text = content->toLatin1();
    text.replace('-', '+').replace('_', '/');
    if (text.size() % 4 == 1) {
        result.refusal = QStringLiteral("content is not base64url");
        return result;
    }
    while (text.size() % 4 != 0)
        text.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        result.refusal = QStringLiteral("content is not base64url");
        return result;
    }
    if (decoded.decoded.size() > maxBytes) {
        result.refusal = QStringLiteral("content larger than %1 bytes").arg(maxBytes);
        return result;
    }
    if (!decoded.decoded.startsWith("%PDF-")) {
        result.refusal = QStringLiteral("content is not a PDF");
        return result;
    }
    result.pdf = decoded.decoded;
    return result;
}

} // namespace tavrel::app
