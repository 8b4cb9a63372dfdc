// Crash and error reports leave the computer only with the user's consent,
// only to the https address of the settings, and a report stays until the
// address has taken it. The address here is a server on this computer,
// with a certificate of an authority the test makes.
#include "app/crashreporter.h"
#include "app/crashreportsender.h"

#include "foundation/userdefaults.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

using namespace tavrel::app;

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertFree
{
    void operator()(X509 *cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_NE(extension, nullptr) << value;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key, signed by the issuer's key (itself when there is
// no issuer): an authority, or a server of this computer.
Cert makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, long serial)
{
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer ? issuer : cert.get();
    if (issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

QByteArray pemOf(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

// A server on this computer that takes reports: https with a certificate of
// its own authority, or plain http. Keeps every body it was sent.
class ReportInbox
{
public:
    explicit ReportInbox(bool https)
    {
        if (https) {
            const Key caKey(EVP_EC_gen("P-256"));
            const Cert ca = makeCertificate(caKey.get(), "Report Test Authority", nullptr, nullptr, 1);
            const Key serverKey(EVP_EC_gen("P-256"));
            const Cert server = makeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), 2);
            m_authority = QSslCertificate(pemOf(ca.get()), QSsl::Pem);
            m_server = std::make_unique<httplib::SSLServer>(server.get(), serverKey.get());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        m_server->Post(".*", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard guard(m_lock);
            m_bodies << QByteArray::fromStdString(request.body);
            response.status = m_status;
            response.set_content("thanks", "text/plain");
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        testsupport::spinUntil([this] { return m_server->is_running(); }, 5000);
    }
    ~ReportInbox()
    {
        m_server->stop();
        m_thread.join();
    }

    QString address(const char *scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/reports").arg(QString::fromLatin1(scheme)).arg(m_port);
    }
    // The requests' certificates: the system's and the test's authority.
    QSslConfiguration trusting() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(m_authority);
        return configuration;
    }
    void answerWith(int status)
    {
        std::lock_guard guard(m_lock);
        m_status = status;
    }
    QList<QByteArray> bodies() const
    {
        std::lock_guard guard(m_lock);
        return m_bodies;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    QSslCertificate m_authority;
    mutable std::mutex m_lock;
    QList<QByteArray> m_bodies;
    int m_status = 200;
};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList reportsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.crash"), QStringLiteral("*.error")}, QDir::Files, QDir::Name);
}

// Runs one sending to its end.
std::pair<QStringList, QStringList> sendAll(CrashReportSender &sender)
{
    QSignalSpy finished(&sender, &CrashReportSender::finished);
    sender.sendPending();
    if (finished.isEmpty() && !finished.wait(30000)) {
        ADD_FAILURE() << "the sending did not finish";
        return {};
    }
    return {finished.first().at(0).toStringList(), finished.first().at(1).toStringList()};
}

enum class Consent { notAsked, granted, refused };

struct SendRow
{
    const char *name;
    Consent consent;
    const char *scheme; // of the address in the settings; null: no address
    bool trustsServer;  // the test's authority added to the requests
    bool taken;         // the https server has the reports and they are gone
    friend void PrintTo(const SendRow &row, std::ostream *os) { *os << row.name; }
};

class CrashReportSending : public ::testing::TestWithParam<SendRow>
{
};

} // namespace

TEST_P(CrashReportSending, OnlyWithConsentAndAnHttpsAddress)
{
    const SendRow &row = GetParam();
    const QString dir = testsupport::freshDir(QStringLiteral("crashsend-") + QString::fromLatin1(row.name));
    const QString folder = dir + QStringLiteral("/reports");
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    CrashReporter reporter(folder, defaults);
    const QString crash = reporter.writeReport(QStringLiteral("uncaught exception"));
    const QString error = reporter.writeReport(QStringLiteral("error at import.cpp:12"), QStringLiteral("error"));
    ASSERT_FALSE(crash.isEmpty());
    ASSERT_FALSE(error.isEmpty());
    const QList<QByteArray> written{contentOf(crash), contentOf(error)};

    ReportInbox https(true);
    ReportInbox plain(false);
    if (row.consent != Consent::notAsked)
        reporter.setConsent(row.consent == Consent::granted);
    if (row.scheme)
        defaults.setValue(QStringLiteral("CrashReportAddress"),
                          (QLatin1String(row.scheme) == QLatin1String("https") ? https : plain).address(row.scheme));
    CrashReportSender sender(reporter);
    if (row.trustsServer)
        sender.setSslConfiguration(https.trusting());

    const auto [sent, kept] = sendAll(sender);
    EXPECT_TRUE(plain.bodies().isEmpty());
    if (row.taken) {
        QList<QByteArray> received = https.bodies();
        std::sort(received.begin(), received.end());
        QList<QByteArray> expected = written;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(received, expected);
        EXPECT_EQ(sent.size(), 2);
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_TRUE(reportsIn(folder).isEmpty());
    } else {
        EXPECT_TRUE(https.bodies().isEmpty());
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(reportsIn(folder).size(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CrashReportSending,
    ::testing::Values(SendRow{"consent_and_https", Consent::granted, "https", true, true},
                      SendRow{"not_asked", Consent::notAsked, "https", true, false},
                      SendRow{"refused", Consent::refused, "https", true, false},
                      SendRow{"plain_http_address", Consent::granted, "http", true, false},
                      SendRow{"no_address", Consent::granted, nullptr, true, false},
                      // The product trusts the system's authorities alone.
                      SendRow{"server_of_an_unknown_authority", Consent::granted, "https", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A report the address did not take waits for the next start, which sends it.
TEST(CrashReportResending, AReportNotTakenIsSentAtTheNextStart)
{
    const QString dir = testsupport::freshDir(QStringLiteral("crashsend-again"));
    const QString folder = dir + QStringLiteral("/reports");
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    ReportInbox https(true);
    https.answerWith(503);
    defaults.setValue(QStringLiteral("CrashReportAddress"), https.address("https"));
    QByteArray written;
    {
        CrashReporter reporter(folder, defaults);
        reporter.setConsent(true);
        const QString crash = reporter.writeReport(QStringLiteral("uncaught exception"));
        written = contentOf(crash);
        CrashReportSender sender(reporter);
        sender.setSslConfiguration(https.trusting());
        const auto [sent, kept] = sendAll(sender);
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(kept, QStringList{crash});
        EXPECT_EQ(https.bodies(), QList<QByteArray>{written});
        EXPECT_EQ(reportsIn(folder).size(), 1);
    }
    https.answerWith(200);
    CrashReporter next(folder, defaults);
    CrashReportSender sender(next);
    sender.setSslConfiguration(https.trusting());
    const auto [sent, kept] = sendAll(sender);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(https.bodies(), (QList<QByteArray>{written, written}));
    EXPECT_TRUE(reportsIn(folder).isEmpty());
}
