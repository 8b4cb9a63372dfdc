#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QSslConfiguration;

namespace tavrel::app {

class CrashReporter;

// Sends the reports the crash reporter holds to the address of the settings,
// one request each, over https only and only with the user's consent (what
// CrashReporter::reportsToSend() answers). A report the address took is
// removed; one it did not take stays for the next start. Main thread.
class CrashReportSender : public QObject
{
    Q_OBJECT

public:
    explicit CrashReportSender(const CrashReporter &reporter, QObject *parent = nullptr);
    ~CrashReportSender() override;

    // Starts sending what waits; finished() follows once every request has
    // ended (at once when nothing may be sent).
    void sendPending();
    // Sends one report the user said yes to; it goes like the others (and
    // finished() follows once no request is open).
    void sendConsented(const QString &path);
    bool isSending() const { return m_open > 0; }

    // The certificates the requests trust: the system's, unless a test
    // names its own authority here.
    void setSslConfiguration(const QSslConfiguration &configuration);

signals:
    void finished(const QStringList &sent, const QStringList &kept);

private:
    void send(const QString &path, const QUrl &address);

    const CrashReporter &m_reporter;
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<QSslConfiguration> m_ssl;
    int m_open = 0;
    QStringList m_sent;
    QStringList m_kept;
};

} // namespace tavrel::app
