/*
 * Reads the application's name and version from Qt's application object, and lets link text reach
 * an opener after strict parsing.
 */
#include "foundation/qzbundle.h"

#include <QCoreApplication>

namespace tavrel::foundation {

QString qzBundleName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("App") : name;
}

QString qzBundleShortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0") : version;
}

QString qzBuildNumber()
{
    return QStringLiteral(TAVREL_BUILD);
}

bool qzOpenURLString(const QzURLOpener &opener, const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // "page.html" parses as a valid relative URL, so the scheme test is what stops it.
    if (text.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return false;
    return opener.open(url);
}

} // namespace tavrel::foundation
