/*
 * Runs an httplib server on a loopback port in a thread of its own and records what is posted to
 * it. For https the constructor first makes an authority and a server certificate signed by it
 * with OpenSSL, then keeps the authority's certificate so that trusting() can hand it to a Qt
 * client. The request handlers run on the server's threads and share the bodies, the GET counter
 * and the chosen answers with the test through m_lock. The destructor stops the server before it
 * joins the thread.
 */
#include "support/reportinbox.h"

#include "common/testsupport.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QSslConfiguration>

#include <stdexcept>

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

// Throws when OpenSSL cannot make an extension from value. No configuration database is attached
// to the context, so value has to be spelled out in full and cannot refer to a section.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error(std::string("certificate extension refused: ") + value);
    // The certificate gets its own copy, appended at the end (-1), so the extension made here
    // still has to be freed.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key, signed by the issuer's key (itself when there is
// no issuer): an authority, or a server of this computer.
Cert makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, long serial)
{
    Cert cert(X509_new());
    // The encoded version counts from zero: 2 means X.509 v3, the version that may carry
    // extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past makes the certificate valid at once, even when two clocks
    // differ a little; it ends 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // Without an issuer the subject name is used twice, and the key signs its own certificate
    // below.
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
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

QByteArray pemOf(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    // The bytes still belong to the BIO, so they are copied into the QByteArray before BIO_free().
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

} // namespace

ReportInbox::ReportInbox(bool https)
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
    // The pattern matches any path, so a report is recorded wherever it is posted.
    m_server->Post(".*", [this](const httplib::Request &request, httplib::Response &response) {
        std::lock_guard guard(m_lock);
        m_bodies << QByteArray::fromStdString(request.body);
        response.status = m_status;
        response.set_content("thanks", "text/plain");
    });
    m_server->Get(".*", [this](const httplib::Request &, httplib::Response &response) {
        std::lock_guard guard(m_lock);
        ++m_gets;
        response.status = m_feedStatus;
        response.set_header("Cache-Control", "max-age=3600");
        response.set_content("<rss><channel><item><enclosure shortVersionString=\"" + m_feedVersion.toStdString()
                                 + "\"/></item></channel></rss>",
                             "application/rss+xml");
    });
    // Binding before the thread starts settles the port the system picks, so m_port is written
    // before any other thread runs.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    testsupport::spinUntil([this] { return m_server->is_running(); }, 5000);
}

ReportInbox::~ReportInbox()
{
    // stop() makes listen_after_bind() return; without it join() would wait forever.
    m_server->stop();
    m_thread.join();
}

QString ReportInbox::address(const char *scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2/reports").arg(QString::fromLatin1(scheme)).arg(m_port);
}

QSslConfiguration ReportInbox::trusting() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_authority);
    return configuration;
}

void ReportInbox::answerFeedWith(int status, const QByteArray &version)
{
    std::lock_guard guard(m_lock);
    m_feedStatus = status;
    m_feedVersion = version;
}

void ReportInbox::answerWith(int status)
{
    std::lock_guard guard(m_lock);
    m_status = status;
}

QList<QByteArray> ReportInbox::bodies() const
{
    std::lock_guard guard(m_lock);
    return m_bodies;
}

int ReportInbox::getCount() const
{
    std::lock_guard guard(m_lock);
    return m_gets;
}
