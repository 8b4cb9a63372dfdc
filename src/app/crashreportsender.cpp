#include "app/crashreportsender.h"

#include "app/crashreporter.h"

#include "foundation/log.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace tavrel::app {

CrashReportSender::CrashReportSender(const CrashReporter &reporter, QObject *parent)
    : QObject(parent), m_reporter(reporter), m_network(new QNetworkAccessManager(this))
{
}

CrashReportSender::~CrashReportSender() = default;

void CrashReportSender::setSslConfiguration(const QSslConfiguration &configuration)
{
    m_ssl = std::make_unique<QSslConfiguration>(configuration);
}

void CrashReportSender::sendPending()
{
    if (m_open > 0)
        return;
    m_sent.clear();
    m_kept.clear();
    // Both ask the settings afresh: consent or the address may have gone
    // since the last start.
    const QStringList reports = m_reporter.reportsToSend();
    const std::optional<QUrl> address = m_reporter.reportAddress();
    if (address)
        for (const QString &path : reports)
            send(path, *address);
    if (m_open == 0)
        emit finished(m_sent, m_kept);
}

void CrashReportSender::sendConsented(const QString &path)
{
    const std::optional<QUrl> address = m_reporter.reportAddress();
    if (!address)
        return;
    if (m_open == 0) {
        m_sent.clear();
        m_kept.clear();
    }
    send(path, *address);
    if (m_open == 0)
        emit finished(m_sent, m_kept);
}

void CrashReportSender::send(const QString &path, const QUrl &address)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_kept << path;
        return;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    // A redirect could lead anywhere, plain http included: the report goes
    // to the address the user's settings name or stays.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(30000);
    request.setSslConfiguration(m_ssl ? *m_ssl : QSslConfiguration::defaultConfiguration());
    ++m_open;
    QNetworkReply *reply = m_network->post(request, file.readAll());
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString name = QFileInfo(path).fileName();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            if (!QFile::remove(path))
                QZ_LOG_WARNING(QStringLiteral("Crash report %1 was sent but could not be removed").arg(name));
            m_sent << path;
        } else {
            QZ_LOG_WARNING(QStringLiteral("Crash report %1 not sent (%2), kept for the next start")
                               .arg(name, status ? QString::number(status) : reply->errorString()));
            m_kept << path;
        }
        if (--m_open == 0)
            emit finished(m_sent, m_kept);
    });
}

} // namespace tavrel::app
