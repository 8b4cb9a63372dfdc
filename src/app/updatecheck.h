#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// Looks for a newer version in the update feed (an appcast over HTTPS whose
// address and interval are settings) and says so; it never downloads or
// installs anything.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    explicit UpdateChecker(tavrel::foundation::QzUserDefaults &defaults, QObject *parent = nullptr);

    // The feed in use when it is set and uses HTTPS; nothing otherwise. A
    // beta build reads the beta feed; a release build reads it after a beta
    // check, until a plain check.
    std::optional<QUrl> feedURL() const;
    std::optional<QUrl> releaseFeedURL() const;
    std::optional<QUrl> betaFeedURL() const;
    // A version with a "b" in it, or "Beta" set.
    bool isBetaBuild() const;
    static bool isBetaVersion(const QString &version);
    // bundle id "@" version "+" build.
    static QString userAgent();
    // What the feed request tells about this installation, in this order:
    // rn, os, lang, locale, regio, model, version, build, cid (when there is
    // one) and aid.
    QList<std::pair<QString, QString>> feedParameters() const;
    // The feed in use with its parameters as the query.
    std::optional<QUrl> requestURL() const;
    // Feed replies are kept in a disk cache there (none while empty).
    void setURLCacheFolder(const QString &folder) { m_cacheFolder = folder; }
    // How a check the user asked for ended.
    enum class Outcome { noFeed, failed, upToDate, newer };
    // Between two periodic checks: a minute for a beta build, four minutes
    // otherwise.
    int checkIntervalSeconds() const { return isBetaBuild() ? 60 : 240; }
    // Starts the periodic checks when the settings allow them.
    void start();
    // A check the user asked for: on the release feed, or on the beta feed.
    void checkNow();
    void checkNowForBeta();

    // The highest version the feed names, from its enclosures or titles.
    static std::optional<QString> newestVersion(const QByteArray &feed);
    // Dotted numbers compared part by part; "2.0b3" is below "2.0".
    static bool isNewer(const QString &candidate, const QString &current);

signals:
    void newerVersionAvailable(const QString &version);
    void checkFinished(bool ok);
    // Only for the checks the user asked for, who is owed an answer also
    // when nothing was found: the version found (newer), or why it failed.
    void userCheckFinished(tavrel::app::UpdateChecker::Outcome outcome, const QString &detail);

private:
    void runCheck(bool userAsked);

    tavrel::foundation::QzUserDefaults &m_defaults;
    bool m_betaChosen = false;
    QNetworkAccessManager *m_network = nullptr;
    QString m_cacheFolder;
    QTimer m_timer;
};

} // namespace tavrel::app
