/*
 * Exercises the reading of asset bytes from a JSON description: embedded data, files in allowed
 * folders, and HTTP downloads. The fixture builds one allowed and one outside folder and a policy
 * that the tests tighten before they call the reader or the fetch functions. Remote cases run
 * against a small server on the loopback interface, so limits, time-outs and redirects are tried
 * without an outside network. Refusals are checked through empty results, failure codes and the
 * captured log.
 */
#include "model/context/assetsource.h"

#include "common/testsupport.h"
#include "common/logcapture.h"
#include "foundation/log.h"
#include "foundation/orvlog.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

using testsupport::LogCapture;

using tavrel::foundation::QzJSONValue;
using namespace tavrel::model;

namespace {

// ASSERT_TRUE returns from the function it stands in, which must therefore be void. A failed open
// ends only this helper, and the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A loopback HTTP server that answers every request with one canned reply
// (or never answers, to exercise the time-out, or redirects elsewhere).
class CannedHttpServer
{
public:
    // The server lives in the thread of the test that creates it, so it accepts and answers only
    // while the fetch under test lets that thread process events. The handlers capture this, so
    // the object has to stay in place while they are connected.
    explicit CannedHttpServer(QByteArray body, bool answer = true, QString redirect = QString())
        : m_body(std::move(body)), m_answer(answer), m_redirect(std::move(redirect))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!m_answer)
                        return;
                    // A redirect takes precedence over the body, which is why the redirecting
                    // servers are created with an empty one.
                    if (!m_redirect.isEmpty()) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_redirect.toUtf8() +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    // The socket closes only after the pending bytes are written, so the reply is
                    // not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, so several servers can run side by side. url()
        // reads the chosen port back and is useful only after this call.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const char *path = "/file.pdf") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_answer;
    QString m_redirect;
};

class AssetSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        allowed = testsupport::freshDir(QStringLiteral("asset-allowed"));
        outside = testsupport::freshDir(QStringLiteral("asset-outside"));
        writeFile(allowed + "/inside.pdf", "%PDF-inside");
        writeFile(outside + "/secret.txt", "secret");
        // The link itself lies in the allowed folder while its target does not, which gives the
        // symlink row below its case.
        QFile::link(outside + "/secret.txt", allowed + "/link-out.pdf");
        QDir(allowed).mkdir(QStringLiteral("sub"));
        policy.allowedFolders = {allowed};
    }
    // The policy is read at call time, so a test can change it between two reads.
    std::optional<AssetBytes> read(QzJSONValue::Object asset) { return qzAssetBytesFromJSON(asset, policy); }

    QString allowed;
    QString outside;
    AssetSourcePolicy policy;
};

} // namespace

TEST_F(AssetSourceTest, EmbeddedDataComesFirst)
{
    auto bytes = read({{"data", QByteArray("raw")}, {"path", allowed + "/inside.pdf"}, {"name", "a.pdf"}, {"mime", "application/pdf"}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->bytes, "raw");
    EXPECT_EQ(bytes->name, "a.pdf");
    EXPECT_EQ(bytes->type, QStringLiteral("application/pdf"));

    // Base64 text, characters outside the alphabet ignored; type from "uti".
    bytes = read({{"data", "cm F3\n"}, {"uti", "com.adobe.pdf"}});
    ASSERT_TRUE(bytes);
    // Without the space and the line break the text is "cmF3", whose four characters decode to the
    // three bytes "raw".
    EXPECT_EQ(bytes->bytes, "raw");
    EXPECT_EQ(bytes->name, "unnamed");
    EXPECT_EQ(bytes->type, QStringLiteral("application/pdf"));
}

TEST_F(AssetSourceTest, LocalFilesOnlyInsideAllowedFolders)
{
    // Rows without bytes expect a refusal. The dot-dot row starts with the allowed path, but its
    // first ".." only leaves "sub" and the second leaves the allowed folder. The sibling row
    // shares the allowed path's leading characters without lying inside that folder.
    const struct { const char *what; QzJSONValue::Object asset; std::optional<QByteArray> bytes; } rows[] = {
        {"empty data falls through to path", {{"data", ""}, {"path", allowed + "/inside.pdf"}}, QByteArray("%PDF-inside")},
        {"file url inside", {{"fileurl", QUrl::fromLocalFile(allowed + "/inside.pdf").toString()}}, QByteArray("%PDF-inside")},
        {"file url in url key", {{"url", QUrl::fromLocalFile(allowed + "/inside.pdf").toString()}}, QByteArray("%PDF-inside")},
        {"dot-dot escape", {{"path", allowed + "/sub/../../asset-outside/secret.txt"}}, std::nullopt},
        {"path outside", {{"path", outside + "/secret.txt"}}, std::nullopt},
        {"symlink pointing outside", {{"path", allowed + "/link-out.pdf"}}, std::nullopt},
        {"folder", {{"path", allowed + "/sub"}}, std::nullopt},
        {"system file", {{"fileurl", "file:///etc/passwd"}}, std::nullopt},
        {"prefix-named sibling folder", {{"path", allowed + "-evil/x"}}, std::nullopt},
        {"other scheme", {{"url", "ftp://example.com/x.pdf"}}, std::nullopt},
        {"nothing at all", {{"name", "n"}}, std::nullopt},
    };
    for (const auto &row : rows) {
        // A fresh capture for each row keeps the count of one from including messages of earlier
        // rows.
        LogCapture log;
        const auto bytes = read(row.asset);
        EXPECT_EQ(bytes.has_value(), row.bytes.has_value()) << row.what;
        // EXPECT_EQ does not stop the test, so both optionals are checked again before they are
        // dereferenced.
        if (bytes && row.bytes) {
            EXPECT_EQ(bytes->bytes, *row.bytes) << row.what;
        }
        if (!row.bytes) {
            EXPECT_EQ(log.countStartingWith(QStringLiteral("No asset data found for ")), 1) << row.what;
        }
    }
}

TEST_F(AssetSourceTest, LocalFileOverTheCapIsRefused)
{
    policy.maxBytes = 4;
    EXPECT_FALSE(qzReadAllowedLocalFile(allowed + "/inside.pdf", policy));
    // The file holds exactly 11 bytes, so this pins the cap as inclusive: a size equal to maxBytes
    // is still read.
    policy.maxBytes = 11;
    EXPECT_EQ(qzReadAllowedLocalFile(allowed + "/inside.pdf", policy), QByteArray("%PDF-inside"));
}

TEST_F(AssetSourceTest, RemoteFilesOverHttpWithinLimits)
{
    if (!qzRemoteFetchAvailable())
        GTEST_SKIP() << "built without the network module";
    CannedHttpServer server("%PDF-remote");
    auto bytes = read({{"url", server.url()}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->bytes, "%PDF-remote");

    // The same 11-byte body that was just fetched is now over the cap, so the size is the only
    // reason left for the refusal.
    policy.maxBytes = 4;
    EXPECT_FALSE(qzFetchRemoteFile(QUrl(server.url()), policy));
}

TEST_F(AssetSourceTest, RemoteFetchGivesUpAfterTheTimeout)
{
    if (!qzRemoteFetchAvailable())
        GTEST_SKIP() << "built without the network module";
    // With answer set to false the server accepts the connection and reads the request but writes
    // nothing, so the fetch can end only by its own time limit.
    CannedHttpServer silent("never", false);
    policy.timeoutMs = 200;
    EXPECT_FALSE(qzFetchRemoteFile(QUrl(silent.url()), policy));
}

TEST_F(AssetSourceTest, RemoteFetchAsksTheAddressCheckForTheAddressAndEveryRedirect)
{
    if (!qzRemoteFetchAvailable())
        GTEST_SKIP() << "built without the network module";
    CannedHttpServer target("%PDF-target");
    CannedHttpServer hop("", true, target.url("/inner.pdf"));
    QList<QUrl> asked;
    // Only the redirect target is refused. The first address passes, the 302 is followed up to the
    // second question, and the fetch stops there.
    policy.allowAddress = [&](const QUrl &url) {
        asked << url;
        return url.path() != QLatin1String("/inner.pdf");
    };
    EXPECT_FALSE(qzFetchRemoteFile(QUrl(hop.url()), policy));
    // Both addresses must appear once each and in the order they are reached, the redirect target
    // after the starting one.
    EXPECT_EQ(asked, (QList<QUrl>{QUrl(hop.url()), QUrl(target.url("/inner.pdf"))}));

    policy.allowAddress = [](const QUrl &) { return true; };
    const auto bytes = qzFetchRemoteFile(QUrl(hop.url()), policy);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "%PDF-target");
    policy.allowAddress = [](const QUrl &) { return false; };
    EXPECT_FALSE(qzFetchRemoteFile(QUrl(hop.url()), policy));
}

// A host name is resolved where the connection is made, and every address
// it leads to is asked, for the address and for each redirect: a name that
// resolves to this computer cannot pass as an outside host.
TEST_F(AssetSourceTest, RemoteFetchAsksTheConnectionCheckForEveryResolvedAddress)
{
    if (!qzRemoteFetchAvailable())
        GTEST_SKIP() << "built without the network module";
    const QString host = QHostInfo::localHostName();
    const QHostInfo info = QHostInfo::fromName(host);
    // The servers listen on the loopback address only, so the name can reach them just when it
    // resolves there.
    if (host.isEmpty() || info.addresses().isEmpty() || !info.addresses().first().isLoopback())
        GTEST_SKIP() << "this computer's name does not resolve to a loopback address";
    CannedHttpServer target("%PDF-target");
    // Only the host part changes. The port stays, so the name leads to the same target server as
    // the numeric address.
    const QString byName = QString(target.url("/inner.pdf")).replace(QStringLiteral("127.0.0.1"), host);
    CannedHttpServer hop("", true, byName);
    struct Row
    {
        const char *what;
        QString start;
        std::function<bool(const QUrl &, const QHostAddress &)> check;
        bool fetched;
        RemoteFetchFailure failure;
    };
    const Row rows[] = {
        {"name refused", byName, [](const QUrl &, const QHostAddress &a) { return !a.isLoopback(); }, false,
         RemoteFetchFailure::refusedAddress},
        {"redirect to the name refused", hop.url(), [](const QUrl &u, const QHostAddress &) { return u.host() == QLatin1String("127.0.0.1"); },
         false, RemoteFetchFailure::refusedRedirect},
        {"all allowed", hop.url(), [](const QUrl &, const QHostAddress &) { return true; }, true, RemoteFetchFailure::none},
    };
    for (const Row &row : rows) {
        policy.allowConnection = row.check;
        // No row expects this starting value, so a fetch that never sets the failure code is
        // noticed, on success too.
        RemoteFetchFailure failure = RemoteFetchFailure::failed;
        const auto bytes = qzFetchRemoteFile(QUrl(row.start), policy, &failure);
        EXPECT_EQ(bytes.has_value(), row.fetched) << row.what;
        EXPECT_EQ(failure, row.failure) << row.what;
        if (bytes) {
            EXPECT_EQ(*bytes, "%PDF-target") << row.what;
        }
    }
}

// A record whose name is megabytes long logs one line about it: the
// application's log file keeps the lines written before it.
TEST_F(AssetSourceTest, AHugeNameLeavesTheLogHistoryInPlace)
{
    using tavrel::foundation::OrvLog;
    const QString before = QStringLiteral("#test history before a huge asset name");
    QZ_LOG_WARNING(before);
    EXPECT_FALSE(read({{"name", QString(6 * 1024 * 1024, 'n')}}));
    // The log is read back from disk below, so buffered lines have to be written out first.
    OrvLog::sharedObject().flush();
    QFile current(OrvLog::sharedObject().currentFilePath());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray text = current.readAll();
    EXPECT_TRUE(text.contains(before.toUtf8()));
    const qsizetype at = text.indexOf("No asset data found for nnn");
    // A position of -1 would make the length below meaningless, so the test stops here if the
    // message is not found.
    ASSERT_GE(at, 0);
    // The name has 6,291,456 characters and the limit is 65,536 bytes, so the message passes only
    // if the name was shortened.
    EXPECT_LT(text.indexOf('\n', at) - at, 64 * 1024);
}
