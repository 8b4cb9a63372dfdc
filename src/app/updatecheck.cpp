/*
 * Reads an update feed over HTTPS, by timer or when the user asks, and reports by signals whether
 * it names a version above the running one. Every check goes through runCheck: requestURL joins
 * the chosen feed address with the installation's parameters, newestVersion takes the highest
 * version out of the reply, and isNewer compares it. The user's checks set m_betaChosen, and the
 * timer's checks only read it.
 */
#include "app/updatecheck.h"

#include "app/appdefaults.h"
#include "settings/qzdefaults.h"
#include "app/urlcache.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"

#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QUrlQuery>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace tavrel::app {

UpdateChecker::UpdateChecker(tavrel::foundation::QzUserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    // The periodic checks keep the feed the last check chose.
    connect(&m_timer, &QTimer::timeout, this, [this] { runCheck(false); });
}

namespace {

// An address that is missing, malformed, not https, without a host or with user info gives
// nothing, so callers need only test the optional.
std::optional<QUrl> httpsSetting(const tavrel::foundation::QzUserDefaults &defaults, const QString &key)
{
    const auto text = defaults.stringForKey(key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// The machine's model as its firmware names it; empty where unreadable.
QString hardwareModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 256 bytes are taken; text after a zero byte is dropped, and trimmed() removes the
    // closing newline.
    QByteArray text = file.read(256);
    if (const qsizetype zero = text.indexOf('\0'); zero >= 0)
        text.truncate(zero);
    return QString::fromUtf8(text).trimmed();
}

} // namespace

std::optional<QUrl> UpdateChecker::releaseFeedURL() const { return httpsSetting(m_defaults, keys::updateFeedURL); }
std::optional<QUrl> UpdateChecker::betaFeedURL() const { return httpsSetting(m_defaults, keys::updateBetaFeedURL); }

std::optional<QUrl> UpdateChecker::feedURL() const
{
    // The condition groups as (beta build or beta chosen). There is no fallback: a beta build
    // without a beta address has no feed, even when the release address is set.
    return isBetaBuild() || m_betaChosen ? betaFeedURL() : releaseFeedURL();
}

bool UpdateChecker::isBetaVersion(const QString &version) { return version.contains(QLatin1Char('b')); }

bool UpdateChecker::isBetaBuild() const
{
    return isBetaVersion(tavrel::foundation::versionString()) || tavrel::settings::QzDefaults(m_defaults).beta();
}

QString UpdateChecker::userAgent()
{
    return releaseId();
}

QList<std::pair<QString, QString>> UpdateChecker::feedParameters() const
{
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // The kernel release up to its first hyphen, so "6.8.0-45-generic" gives "6.8.0"; it stays
    // only where Qt reports no system version.
    QString osVersion = QSysInfo::kernelVersion().section(QLatin1Char('-'), 0, 0);
    // Segments Qt does not know are negative and become 0, so a bare 12 is sent as "12.0.0".
    if (os.majorVersion() > 0)
        osVersion = QStringLiteral("%1.%2.%3").arg(os.majorVersion()).arg(std::max(0, os.minorVersion())).arg(std::max(0, os.microVersion()));
    const QStringList languages = QLocale().uiLanguages();
    const QLocale locale;
    const QString region = locale.territory() == QLocale::AnyTerritory ? QStringLiteral("XX")
                                                                        : QLocale::territoryToCode(locale.territory());
    const QString version = tavrel::foundation::versionString();
    QList<std::pair<QString, QString>> parameters{
        {QStringLiteral("rn"), userAgent()},
        {QStringLiteral("os"), osVersion},
        {QStringLiteral("lang"), languages.isEmpty() ? QStringLiteral("en") : languages.first()},
        {QStringLiteral("locale"), locale.name()},
        {QStringLiteral("regio"), region},
        {QStringLiteral("model"), hardwareModel()},
        {QStringLiteral("version"), version.isEmpty() ? QStringLiteral("0.0") : version},
        {QStringLiteral("build"), buildNumber().isEmpty() ? QStringLiteral("0") : buildNumber()},
    };
    // Without its setting cid is left out, while aid is then sent with an empty value.
    if (const auto cid = m_defaults.stringForKey(keys::installationId))
        parameters.append({QStringLiteral("cid"), *cid});
    parameters.append({QStringLiteral("aid"), m_defaults.stringForKey(keys::appUserId).value_or(QString())});
    return parameters;
}

std::optional<QUrl> UpdateChecker::requestURL() const
{
    std::optional<QUrl> url = feedURL();
    if (!url)
        return std::nullopt;
    // Starting from the address's own query keeps the parameters the setting already carries.
    QUrlQuery query(*url);
    // Encoded here because QUrlQuery leaves a plus sign alone and many servers read it as a space;
    // a "+" in a value goes out as "%2B".
    for (const auto &[key, value] : feedParameters())
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url->setQuery(query);
    return url;
}

void UpdateChecker::start()
{
    if (!tavrel::settings::QzDefaults(m_defaults).automaticUpdates() || !feedURL())
        return;
    QZ_LOG_INFO(QStringLiteral("Starting updater ") + userAgent() + QStringLiteral(", isBeta = ") +
                (isBetaBuild() ? QStringLiteral("true") : QStringLiteral("false")));
    // The interval is worked out once, in milliseconds (240 s gives 240000), so a later change of
    // the beta setting does not reach a running timer. The timer first fires after a full
    // interval, hence the direct check below.
    m_timer.start(checkIntervalSeconds() * 1000);
    runCheck(false);
}

void UpdateChecker::checkNow()
{
    // Must be set before runCheck, which reads it while building the address. In a beta build it
    // changes nothing, since isBetaBuild already selects the beta feed.
    m_betaChosen = false;
    runCheck(true);
}

void UpdateChecker::checkNowForBeta()
{
    m_betaChosen = true;
    runCheck(true);
}

// Each way out emits checkFinished once and then, if userAsked is set, userCheckFinished once. The
// flag is captured per request, so overlapping checks do not mix up who gets an answer.
void UpdateChecker::runCheck(bool userAsked)
{
    const std::optional<QUrl> url = requestURL();
    if (!url) {
        QZ_LOG_INFO(QStringLiteral("update check skipped: no HTTPS feed address is set"));
        emit checkFinished(false);
        if (userAsked)
            emit userCheckFinished(Outcome::noFeed, {});
        return;
    }
    // Made at the first check that has an address and then kept, so the cache folder has to be set
    // before that; a later change has no effect.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        if (!m_cacheFolder.isEmpty())
            useURLCache(*m_network, m_cacheFolder);
    }
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // A transfer stalled for 30 seconds is aborted and arrives below as an error.
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userAsked] {
        // Deferred because this runs inside the reply's own signal; the reply stays readable until
        // control is back in the event loop.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            QZ_LOG_INFO(QStringLiteral("update check failed: ") + reply->errorString());
            emit checkFinished(false);
            if (userAsked)
                emit userCheckFinished(Outcome::failed, reply->errorString());
            return;
        }
        // A feed above 4 MiB is cut here; its XML then ends early and newestVersion returns
        // nothing.
        const auto newest = newestVersion(reply->read(4 * 1024 * 1024));
        if (!newest) {
            QZ_LOG_INFO(QStringLiteral("update check failed: the feed names no version"));
            emit checkFinished(false);
            if (userAsked)
                emit userCheckFinished(Outcome::failed, QStringLiteral("The update feed names no version."));
            return;
        }
        const bool newer = isNewer(*newest, tavrel::foundation::versionString());
        // Nothing remembers what was announced, so this signal repeats at each check while the
        // feed names a newer version.
        if (newer)
            emit newerVersionAvailable(*newest);
        emit checkFinished(true);
        if (userAsked)
            emit userCheckFinished(newer ? Outcome::newer : Outcome::upToDate, newer ? *newest : QString());
    });
}

std::optional<QString> UpdateChecker::newestVersion(const QByteArray &feed)
{
    QXmlStreamReader xml(feed);
    std::optional<QString> newest;
    // Keeps the highest version whatever the feed's order: 1.9, 2.1b1 and 2.0 give 2.1b1.
    const auto consider = [&](const QString &version) {
        if (!version.isEmpty() && (!newest || isNewer(version, *newest)))
            newest = version;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // name() leaves out the namespace prefix, so prefixed elements and attributes match too.
        if (xml.name() == QLatin1String("enclosure")) {
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                if (attribute.name() == QLatin1String("shortVersionString"))
                    consider(attribute.value().toString());
            }
        } else if (xml.name() == QLatin1String("shortVersionString")) {
            // Child elements inside this one raise a reader error, which ends the loop.
            consider(xml.readElementText().trimmed());
        }
    }
    // An error anywhere discards the versions found before it as well.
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
        // Missing parts count as 0, so "2.0" equals "2.0.0", while "2.0b3" (2, 0, -1, 3) loses to
        // "2.0" at the third part, where -1 meets 0.
        const int x = i < a.size() ? a[i].first : 0;
        const int y = i < b.size() ? b[i].first : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace tavrel::app
