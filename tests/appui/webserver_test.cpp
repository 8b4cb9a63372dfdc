// The local web server of the running application: the document forms that
// `tavrel export` hands out name their files on it, and it answers those
// addresses, and nothing else, with the stored bytes (decrypted from a
// sealed library).
#include "support/libraryfixture.h"
#include "appsession.h"
#include "common/testsupport.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "storage/qzlibraryassets.h"
#include "sync/qzsyncmanager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

namespace {

using appuitest::AppSession;
using appuitest::startAndUnlock;

const QString kPassword = QStringLiteral("correct horse");

struct Answer
{
    bool connected = false;
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One request as raw text, so that its method, path and Host header are
// exactly the ones under test.
Answer ask(const QString &host, quint16 port, const QByteArray &request)
{
    Answer answer;
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(5000))
        return answer;
    answer.connected = true;
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray all;
    while (socket.waitForReadyRead(10000))
        all += socket.readAll();
    all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    answer.head = end < 0 ? all : all.left(end);
    answer.body = end < 0 ? QByteArray() : all.mid(end + 4);
    const QList<QByteArray> statusLine = answer.head.left(answer.head.indexOf("\r\n")).split(' ');
    if (statusLine.size() >= 2)
        answer.status = statusLine.at(1).toInt();
    return answer;
}

QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &host)
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

struct Fixture
{
    QString root;
    QString uid;
    QByteArray file;
    QByteArray original;
};

// A library holding one document with a stored file and an original.
Fixture libraryWithAFile(const QString &name, const QString &password)
{
    Fixture fixture;
    librarytest::LibrarySpec spec;
    if (!password.isEmpty())
        spec.password = password;
    fixture.root = librarytest::makeLibraryFolder(name, spec);
    librarytest::Device device(name + QStringLiteral("-maker"));
    librarytest::OpenedLibrary opened =
        librarytest::openLibrary(device, fixture.root, password.isEmpty() ? QStringList{} : QStringList{password});
    if (!opened.library || !opened.library->isReady())
        return {};
    QFile sample(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")));
    if (!sample.open(QIODevice::ReadOnly))
        return {};
    fixture.file = sample.readAll();
    fixture.original = "%PDF-1.4 the original as imported\n";
    fixture.uid = librarytest::addDocument(*opened.library, QStringLiteral("Office chairs"));
    const auto store = [&](const QByteArray &bytes, const QString &fileName) {
        return testsupport::offMainThread([&] {
            return opened.library->libraryAssets()->qzAssetStoreInLibrary(bytes, fileName, QStringLiteral("application/pdf"), {});
        });
    };
    const std::optional<QString> file = store(fixture.file, QStringLiteral("chairs.pdf"));
    const std::optional<QString> original = store(fixture.original, QStringLiteral("scan.pdf"));
    if (!file || !original)
        return {};
    auto *doc = tavrel::model::DocumentSchema::qzGetRecord(opened.library->moc().get(), fixture.uid);
    doc->setAsset(*file);
    doc->setAssetOriginal(*original);
    opened.library->moc()->qzSaveAndHandleError();
    opened.library->sync()->waitForWrites();
    opened.library->close();
    return fixture;
}

QJsonObject exportedDocument(AppSession &session, const QString &uid)
{
    const auto [code, json] = session.run({QStringLiteral("export")});
    EXPECT_EQ(code, 0) << json.toStdString();
    for (const QJsonValue &item : QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray())
        if (item.toObject().value(QStringLiteral("id")).toString() == uid)
            return item.toObject();
    return {};
}

class AppUiWebServer : public ::testing::TestWithParam<bool>
{
};

TEST_P(AppUiWebServer, ExportedAddressesAnswerTheFileAndNothingElseIsAnswered)
{
    const bool sealed = GetParam();
    const QString name = QStringLiteral("appui-webserver") + (sealed ? QStringLiteral("-sealed") : QString());
    const QString password = sealed ? kPassword : QString();
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const Fixture fixture = libraryWithAFile(name + QStringLiteral("-lib"), password);
    ASSERT_FALSE(fixture.root.isEmpty());
    if (sealed) {
        ASSERT_TRUE(session.useKeyboardScreen());
        session.setLocale(QStringLiteral("en_US.UTF-8"));
    }
    ASSERT_TRUE(startAndUnlock(session, fixture.root, password));

    const QJsonObject doc = exportedDocument(session, fixture.uid);
    const QUrl url(doc.value(QStringLiteral("asset")).toObject().value(QStringLiteral("url")).toString());
    const QUrl originalUrl(doc.value(QStringLiteral("assetOriginal")).toObject().value(QStringLiteral("url")).toString());
    ASSERT_TRUE(url.isValid()) << QJsonDocument(doc).toJson().toStdString();
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(originalUrl.query().contains(QStringLiteral("original")));
    const quint16 port = quint16(url.port());
    ASSERT_GT(port, 0);
    // The plain copies handed out beside the addresses are named as the
    // files were stored, their extension once, and hold their bytes.
    const struct
    {
        const char *key;
        const char *name;
        QByteArray bytes;
    } copies[] = {{"asset", "chairs.pdf", fixture.file}, {"assetOriginal", "scan.pdf", fixture.original}};
    for (const auto &copy : copies) {
        const QString path = doc.value(QString::fromLatin1(copy.key)).toObject().value(QStringLiteral("path")).toString();
        EXPECT_EQ(QFileInfo(path).fileName().toStdString(), copy.name) << copy.key;
        QFile handed(path);
        EXPECT_TRUE(handed.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(handed.readAll(), copy.bytes) << copy.key;
    }
    // A second export reuses the server: the same addresses.
    EXPECT_EQ(exportedDocument(session, fixture.uid).value(QStringLiteral("asset")).toObject().value(QStringLiteral("url")).toString(),
              url.toString());

    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    const Answer file = ask(QStringLiteral("127.0.0.1"), port, request("GET", path, host));
    EXPECT_EQ(file.status, 200) << file.head.toStdString();
    EXPECT_EQ(file.body, fixture.file);
    EXPECT_TRUE(file.head.contains("Content-Type: application/pdf")) << file.head.toStdString();
    EXPECT_FALSE(file.head.toLower().contains("access-control-allow-origin"));
    const Answer original = ask(QStringLiteral("127.0.0.1"), port,
                                request("GET", originalUrl.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toUtf8(), host));
    EXPECT_EQ(original.status, 200);
    EXPECT_EQ(original.body, fixture.original);
    const Answer named = ask(QStringLiteral("127.0.0.1"), port, request("HEAD", path, "localhost:" + QByteArray::number(port)));
    EXPECT_EQ(named.status, 200);
    EXPECT_TRUE(named.body.isEmpty());

    // Each request below differs from the answered one in one point only.
    const QByteArray token = path.split('/').value(1);
    const QByteArray untokened = "/asset/" + fixture.uid.toUtf8();
    QByteArray wrongToken = token;
    wrongToken[0] = wrongToken[0] == 'A' ? 'B' : 'A';
    const struct
    {
        const char *what;
        QByteArray request;
        int status;
    } refused[] = {
        {"no token", request("GET", untokened, host), 404},
        {"a wrong token", request("GET", "/" + wrongToken + untokened, host), 404},
        {"a page's own name as host", request("GET", path, "attacker.example:" + QByteArray::number(port)), 403},
        {"another port as host", request("GET", path, "127.0.0.1:1"), 403},
        {"no host", path.isEmpty() ? QByteArray() : "GET " + path + " HTTP/1.1\r\nConnection: close\r\n\r\n", 403},
        {"a POST", request("POST", path, host), 405},
        {"a PUT", request("PUT", path, host), 405},
        {"an OPTIONS preflight", request("OPTIONS", path, host), 405},
        {"an unknown document", request("GET", "/" + token + "/asset/no-such-uid", host), 404},
    };
    for (const auto &row : refused) {
        const Answer answer = ask(QStringLiteral("127.0.0.1"), port, row.request);
        EXPECT_EQ(answer.status, row.status) << row.what << "\n" << answer.head.toStdString();
        EXPECT_FALSE(answer.body.contains(fixture.file.left(64))) << row.what;
        EXPECT_FALSE(answer.body.contains("attacker")) << row.what;
        EXPECT_FALSE(answer.head.toLower().contains("access-control-allow-origin")) << row.what;
    }
    // Nothing listens on any other address.
    for (const QString &other : {QStringLiteral("127.0.0.2"), QStringLiteral("::1")})
        EXPECT_FALSE(ask(other, port, request("GET", path, host)).connected) << other.toStdString();

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    // Closing the library stopped the server.
    EXPECT_FALSE(ask(QStringLiteral("127.0.0.1"), port, request("GET", path, host)).connected);
}

INSTANTIATE_TEST_SUITE_P(Access, AppUiWebServer, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "sealed" : "plain"; });

// The application started where no port of 127.0.0.1 is free: a network of
// its own whose one port for the system to hand out is already taken.
QString startWhereNoPortIsFree(AppSession &session, const QStringList &arguments)
{
    const QString wrapper = session.home + QStringLiteral("/no-free-port.sh");
    QFile script(wrapper);
    if (!script.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + wrapper;
    script.write(R"(#!/bin/sh
sysctl -qw net.ipv4.ip_local_port_range="40000 40000" || exit 97
exec python3 -c '
import os, socket, sys
held = socket.socket()
held.bind(("127.0.0.1", 40000))
held.listen()
os.set_inheritable(held.fileno(), True)
os.execv(sys.argv[1], sys.argv[1:])
' "$@"
)");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    session.app.setProcessEnvironment(session.env);
    session.app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session.app.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-n"), QStringLiteral("--"), wrapper, session.program} + arguments);
    return {};
}

// A server that cannot listen fails the export, saying why, instead of
// handing out addresses where nothing answers; a second export alike.
TEST(AppUiWebServerFailure, AnExportWhoseServerCannotListenFailsNamingWhy)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "making a network namespace needs root";
    AppSession session(QStringLiteral("appui-webserver-noport"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const Fixture fixture = libraryWithAFile(QStringLiteral("appui-webserver-noport-lib"), QString());
    ASSERT_FALSE(fixture.root.isEmpty());
    const QString failed = startWhereNoPortIsFree(session, {fixture.root});
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return appuitest::isReadyOn(s, fixture.root); }));

    for (int attempt = 0; attempt < 2; ++attempt) {
        const AppSession::Finished exported = session.runToEnd({QStringLiteral("export")});
        EXPECT_NE(exported.code, 0) << exported.out.toStdString();
        EXPECT_TRUE(exported.out.isEmpty()) << exported.out.toStdString();
        EXPECT_TRUE(exported.err.contains("The local web server could not listen on 127.0.0.1: Address already in use"))
            << exported.err.toStdString();
    }
    // Records without files still export.
    EXPECT_EQ(session.run({QStringLiteral("export"), QStringLiteral("--kind"), QStringLiteral("TagSchema")}).first, 0);

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

} // namespace
