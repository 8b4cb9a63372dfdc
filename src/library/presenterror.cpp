/*
 * Shows a library error to the user and builds its detail text and support link. The work is
 * queued to the application object's thread, so a caller on another thread need not switch first
 * and returns before anything shows. The same detail goes to the log and into the support link.
 */
#include "library/kvtavrellibrary.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzstrings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrlQuery>

namespace tavrel::library {

// ---------------------------------------------------------------- errors

QString qzErrorDetail(const LibraryError &error)
{
    QString message = error.description();
    if (!error.recoverySuggestion().isEmpty())
        message += QStringLiteral("\n\n") + error.recoverySuggestion();
    // The message is filled in last, so a "%1" within it stays as it is.
    return QStringLiteral("Domain: %1, Code: %2\n%3").arg(error.domain()).arg(error.code()).arg(message);
}

QUrl qzSupportUrl(const QUrl &site, const QString &detail)
{
    QUrl url = site;
    url.setPath(url.path() + QStringLiteral("/support"));
    QUrlQuery query;
    // Encoded beforehand so that the detail stays one value: "&" goes in as %26, "+" as %2B and a
    // newline as %0A.
    query.addQueryItem(QStringLiteral("error"), QString::fromLatin1(QUrl::toPercentEncoding(detail)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void qzPresentError(std::shared_ptr<tavrel::foundation::QzAlertPresenter> presenter, const LibraryError &error)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [presenter = std::move(presenter), error] {
            QZ_LOG_WARNING(QStringLiteral("qzPresenError: ") + error.description());
            const QString detail = qzErrorDetail(error);
            QZ_LOG_WARNING(QStringLiteral("#library Error: ") + detail);
            // The user reads only the description and suggestion; domain and code go to the log
            // and the support link.
            tavrel::foundation::QzUserError shown{error.description()};
            if (!error.recoverySuggestion().isEmpty())
                shown.localizedDescription += QStringLiteral("\n\n") + error.recoverySuggestion();
            shown.title = tavrel::foundation::qzLocalized(QStringLiteral("error.alert.title"));
            // The product's help, and a request to its support that carries
            // what went wrong; neither without the site's address.
            if (const std::optional<QString> site = tavrel::foundation::qzHelpSite()) {
                shown.links.append({tavrel::foundation::qzLocalized(QStringLiteral("error.alert.help")),
                                    QUrl(*site + QStringLiteral("/help"))});
                shown.links.append({tavrel::foundation::qzLocalized(QStringLiteral("error.alert.contact_support")),
                                    qzSupportUrl(QUrl(*site), detail)});
            }
            // Queued once more, so the alert opens after this call has returned to the event loop.
            // The captured pointer keeps the presenter alive until then.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [presenter, shown] { presenter->presentError(shown); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace tavrel::library
