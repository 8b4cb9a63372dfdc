#include "app/updatecheck.h"

#include "app/appdefaults.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace tavrel::app {

UpdateChecker::UpdateChecker(tavrel::foundation::QzUserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    connect(&m_timer, &QTimer::timeout, this, &UpdateChecker::checkNow);
}

std::optional<QUrl> UpdateChecker::feedURL() const
{
    const auto text = m_defaults.stringForKey(keys::updateFeedURL);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void UpdateChecker::start()
{
    if (!m_defaults.boolForKey(keys::automaticUpdateChecks) || !feedURL())
        return;
    const qint64 seconds = std::max<qint64>(3600, m_defaults.integerForKey(keys::updateCheckInterval));
    m_timer.start(static_cast<int>(std::min<qint64>(seconds * 1000, 24LL * 3600 * 1000)));
    checkNow();
}

void UpdateChecker::checkNow()
{
    const std::optional<QUrl> url = feedURL();
    if (!url) {
        QZ_LOG_INFO(QStringLiteral("update check skipped: no HTTPS feed address is set"));
        emit checkFinished(false);
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Tavrel/%1").arg(tavrel::foundation::versionString()));
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            QZ_LOG_INFO(QStringLiteral("update check failed: ") + reply->errorString());
            emit checkFinished(false);
            return;
        }
        const auto newest = newestVersion(reply->read(4 * 1024 * 1024));
        if (newest && isNewer(*newest, tavrel::foundation::versionString()))
            emit newerVersionAvailable(*newest);
        emit checkFinished(true);
    });
}

std::optional<QString> UpdateChecker::newestVersion(const QByteArray &feed)
{
    QXmlStreamReader xml(feed);
    std::optional<QString> newest;
    const auto consider = [&](const QString &version) {
        if (!version.isEmpty() && (!newest || isNewer(version, *newest)))
            newest = version;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("enclosure")) {
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                if (attribute.name() == QLatin1String("shortVersionString"))
                    consider(attribute.value().toString());
            }
        } else if (xml.name() == QLatin1String("shortVersionString")) {
            consider(xml.readElementText().trimmed());
        }
    }
    if (xml.hasError())
        return std::nullopt;
    return newest;
}

bool UpdateChecker::isNewer(const QString &candidate, const QString &current)
{
    static const QRegularExpression part(QStringLiteral("(\\d+)|([a-z]+)"));
    const auto parts = [](const QString &text) {
        QList<std::pair<int, int>> out; // (number, pre-release rank)
        QRegularExpressionMatchIterator it = part.globalMatch(text.toLower());
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength(1))
                out.append({m.captured(1).toInt(), 0});
            else
                out.append({-1, 0}); // a letter marks a pre-release: below the release
        }
        return out;
    };
    const auto a = parts(candidate);
    const auto b = parts(current);
    for (int i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = i < a.size() ? a[i].first : 0;
        const int y = i < b.size() ? b[i].first : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace tavrel::app
