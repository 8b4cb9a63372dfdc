#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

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

    // The feed address when it is set and uses HTTPS; nothing otherwise.
    std::optional<QUrl> feedURL() const;
    // Starts the periodic checks when the settings allow them.
    void start();
    void checkNow();

    // The highest version the feed names, from its enclosures or titles.
    static std::optional<QString> newestVersion(const QByteArray &feed);
    // Dotted numbers compared part by part; "2.0b3" is below "2.0".
    static bool isNewer(const QString &candidate, const QString &current);

signals:
    void newerVersionAvailable(const QString &version);
    void checkFinished(bool ok);

private:
    tavrel::foundation::QzUserDefaults &m_defaults;
    QNetworkAccessManager *m_network = nullptr;
    QTimer m_timer;
};

} // namespace tavrel::app
