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

#include <algorithm>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <vector>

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

QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &host, const QByteArray &extra = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\nContent-Length: 0\r\n" + extra
           + "\r\n";
}

// The value of a header of the answer; nothing when it has none.
std::optional<QByteArray> headerOf(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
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

// The program started on a library with one document, which it exported:
// the address of the document's file on the program's server.
struct Served
{
    Fixture fixture;
    quint16 port = 0;
    QByteArray path;
    QByteArray host;
};

Served exportOnStart(AppSession &session, const QString &name)
{
    Served served;
    served.fixture = libraryWithAFile(name + QStringLiteral("-lib"), QString());
    if (served.fixture.root.isEmpty() || !startAndUnlock(session, served.fixture.root, QString()))
        return {};
    const QJsonObject doc = exportedDocument(session, served.fixture.uid);
    const QUrl url(doc.value(QStringLiteral("asset")).toObject().value(QStringLiteral("url")).toString());
    served.port = quint16(url.port(0));
    served.path = url.path(QUrl::FullyEncoded).toUtf8();
    served.host = "127.0.0.1:" + QByteArray::number(served.port);
    return served;
}

TEST(AppUiWebServerRanges, ARangeIsAnsweredAsAskedOrWithTheWholeFile)
{
    AppSession session(QStringLiteral("appui-webserver-ranges"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const Served served = exportOnStart(session, QStringLiteral("appui-webserver-ranges"));
    ASSERT_GT(served.port, 0);
    const QByteArray &file = served.fixture.file;
    const QByteArray size = QByteArray::number(file.size());
    const QByteArray last = QByteArray::number(file.size() - 1);
    const struct
    {
        const char *what;
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange; // empty: none is checked
        QByteArray header = "Range";
    } rows[] = {
        {"no range", {}, 200, file, {}},
        {"the first ten bytes", "bytes=0-9", 206, file.left(10), "bytes 0-9/" + size},
        {"from an offset to the end", "bytes=10-", 206, file.mid(10), "bytes 10-" + last + "/" + size},
        {"the last five bytes", "bytes=-5", 206, file.right(5), "bytes " + QByteArray::number(file.size() - 5) + "-" + last + "/" + size},
        {"a suffix longer than the file", "bytes=-99999999", 206, file, "bytes 0-" + last + "/" + size},
        {"an end past the file", "bytes=5-999999999", 206, file.mid(5), "bytes 5-" + last + "/" + size},
        {"the last byte", "bytes=" + last + "-" + last, 206, file.right(1), "bytes " + last + "-" + last + "/" + size},
        {"a start past the file", "bytes=999999999-", 416, {}, "bytes */" + size},
        {"a start at the file's length", "bytes=" + size + "-", 416, {}, "bytes */" + size},
        {"an empty suffix", "bytes=-0", 416, {}, "bytes */" + size},
        {"a start beyond 64 bits", "bytes=99999999999999999999-", 416, {}, {}},
        {"two ranges", "bytes=0-1,5-6", 200, file, {}},
        // A range in a unit the server does not know, or one it cannot
        // parse, is ignored: the whole file, not a refusal.
        {"another unit", "items=0-5", 200, file, {}},
        {"no numbers", "bytes=abc", 200, file, {}},
        {"an end before its start", "bytes=9-5", 200, file, {}},
        {"the unit in capitals", "Bytes=0-9", 206, file.left(10), "bytes 0-9/" + size},
        {"an end beyond 64 bits", "bytes=0-99999999999999999999", 206, file, "bytes 0-" + last + "/" + size},
        {"a suffix beyond 64 bits", "bytes=-99999999999999999999", 206, file, "bytes 0-" + last + "/" + size},
        {"the header's name in small letters", "bytes=0-9", 206, file.left(10), "bytes 0-9/" + size, "range"},
        {"a header that only resembles it", "bytes=0-9", 200, file, {}, "Tavrel-Range"},
    };
    for (const auto &row : rows) {
        const QByteArray extra = row.range.isEmpty() ? QByteArray() : row.header + ": " + row.range + "\r\n";
        const Answer answer = ask(QStringLiteral("127.0.0.1"), served.port, request("GET", served.path, served.host, extra));
        EXPECT_EQ(answer.status, row.status) << row.what << "\n" << answer.head.toStdString();
        EXPECT_EQ(answer.body, row.body) << row.what << ": " << answer.body.size() << " bytes";
        // The length said is the length sent.
        EXPECT_EQ(headerOf(answer.head, "Content-Length").value_or("none"), QByteArray::number(answer.body.size()))
            << row.what << "\n" << answer.head.toStdString();
        if (!row.contentRange.isEmpty()) {
            EXPECT_EQ(headerOf(answer.head, "Content-Range").value_or("none"), row.contentRange) << row.what;
        }
    }
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

// Put into the trash in the window, the document's handed-out address stops
// answering; put back, it answers again.
TEST(AppUiWebServerTrash, ADocumentInTheTrashIsNotServed)
{
    AppSession session(QStringLiteral("appui-webserver-trash"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    const Served served = exportOnStart(session, QStringLiteral("appui-webserver-trash"));
    ASSERT_GT(served.port, 0);
    const auto status = [&] { return ask(QStringLiteral("127.0.0.1"), served.port, request("GET", served.path, served.host)).status; };
    const auto press = [&](const QString &control) {
        return testsupport::spinUntil([&] { return session.call(QStringLiteral("Press"), {control}).toBool(); }, 30000);
    };
    ASSERT_EQ(status(), 200);

    ASSERT_TRUE(press(QStringLiteral("list:select:Office chairs")));
    ASSERT_TRUE(press(QStringLiteral("list:doTrash")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return status() == 404; }, 20000)) << "still answered from the trash";
    const Answer trashed = ask(QStringLiteral("127.0.0.1"), served.port, request("GET", served.path, served.host));
    EXPECT_FALSE(trashed.body.contains(served.fixture.file.left(64)));

    // The row is chosen in the trash's list once that list shows it: until
    // then the list of all documents may still hold it, and a row chosen
    // there is no longer chosen once the trash is shown.
    const auto listsTheDocument = [&] {
        const QStringList texts = session.windowTexts();
        return std::any_of(texts.begin(), texts.end(), [](const QString &text) { return text.startsWith(QStringLiteral("Office chairs")); });
    };
    EXPECT_TRUE(testsupport::spinUntil([&] { return !listsTheDocument(); }, 20000)) << "still listed once trashed";
    ASSERT_TRUE(press(QStringLiteral("tree:trash")));
    ASSERT_TRUE(testsupport::spinUntil(listsTheDocument, 20000)) << "the trash does not list it";
    // The trash's list may still arrange itself once shown, which lets go
    // of a row chosen before: the row is chosen and put back again until
    // the address answers (putting back what is back changes nothing).
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return press(QStringLiteral("list:select:Office chairs")) && press(QStringLiteral("list:doTrashRestore"))
               && testsupport::spinUntil([&] { return status() == 200; }, 2000);
    }, 30000)) << "not answered once put back";

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

// The plain copies that `tavrel export` names for a sealed library's files
// are decrypted bytes: a run killed before it could remove them leaves them
// behind, and the next start removes them before anything else.
TEST(AppUiWebServerCopies, TheDecryptedCopiesAKilledRunLeftGoAtTheNextStart)
{
    AppSession session(QStringLiteral("appui-webserver-copies"));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const Fixture fixture = libraryWithAFile(QStringLiteral("appui-webserver-copies-lib"), kPassword);
    ASSERT_FALSE(fixture.root.isEmpty());
    ASSERT_TRUE(session.useKeyboardScreen());
    session.setLocale(QStringLiteral("en_US.UTF-8"));
    ASSERT_TRUE(startAndUnlock(session, fixture.root, kPassword));
    const QJsonObject doc = exportedDocument(session, fixture.uid);
    const QString copy = doc.value(QStringLiteral("asset")).toObject().value(QStringLiteral("path")).toString();
    ASSERT_FALSE(copy.isEmpty()) << QJsonDocument(doc).toJson().toStdString();
    QFile decrypted(copy);
    ASSERT_TRUE(decrypted.open(QIODevice::ReadOnly)) << copy.toStdString();
    EXPECT_EQ(decrypted.readAll(), fixture.file);
    decrypted.close();

    session.app.kill();
    ASSERT_TRUE(session.app.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(copy)) << "the killed run removed its copies after all";

    session.start({});
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFile::exists(copy); }, 60000)) << copy.toStdString();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

// A plain socket to the server, or -1.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the server has closed the socket (or reset it).
bool closedByServer(int fd)
{
    char byte = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (got > 0)
            continue; // an answer before the close
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

struct CrowdCase
{
    const char *name;
    int clients;
    bool slow; // trickle their request a byte at a time; otherwise ask once and keep the connection
};

class AppUiWebServerCrowd : public ::testing::TestWithParam<CrowdCase>
{
};

// Many clients hold connections to the server while another one asks for
// the file: the other one is answered each time, and a client that sends
// its request too slowly is cut off.
TEST_P(AppUiWebServerCrowd, OtherClientsAreAnsweredMeanwhile)
{
    const CrowdCase &crowd = GetParam();
    AppSession session(QStringLiteral("appui-webserver-") + QString::fromLatin1(crowd.name));
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const Served served = exportOnStart(session, QStringLiteral("appui-webserver-") + QString::fromLatin1(crowd.name));
    ASSERT_GT(served.port, 0);

    // A request head longer than a slow client gets to send.
    const QByteArray slowRequest = "GET " + served.path + " HTTP/1.1\r\nHost: " + served.host + "\r\nX-Filler: "
                                   + QByteArray(400, 'x') + "\r\n\r\n";
    const QByteArray keptRequest = "GET " + served.path + " HTTP/1.1\r\nHost: " + served.host + "\r\n\r\n";
    std::vector<int> held;
    for (int i = 0; i < crowd.clients; ++i) {
        const int fd = connectTo(served.port);
        ASSERT_GE(fd, 0) << "client " << i;
        held.push_back(fd);
        const QByteArray first = crowd.slow ? slowRequest.left(1) : keptRequest;
        ASSERT_EQ(::send(fd, first.constData(), std::size_t(first.size()), MSG_NOSIGNAL), first.size());
    }

    auto other = std::async(std::launch::async, [&] {
        QStringList failures;
        for (int i = 0; i < 10; ++i) {
            const Answer answer = ask(QStringLiteral("127.0.0.1"), served.port, request("GET", served.path, served.host));
            if (answer.status != 200 || answer.body != served.fixture.file)
                failures << QStringLiteral("request %1: status %2").arg(i).arg(answer.status);
        }
        return failures;
    });
    if (crowd.slow) {
        // A byte each round until the other client is done and the server
        // has cut every slow one off, or their request is sent.
        std::vector<pollfd> polled;
        for (int fd : held)
            polled.push_back(pollfd{fd, POLLIN, 0});
        std::vector<bool> cut(held.size(), false);
        qsizetype sent = 1;
        for (int round = 0; round < 300; ++round) {
            if (other.wait_for(std::chrono::seconds(0)) == std::future_status::ready
                && std::all_of(cut.begin(), cut.end(), [](bool c) { return c; }))
                break;
            if (sent < slowRequest.size()) {
                for (std::size_t i = 0; i < held.size(); ++i)
                    if (!cut[i])
                        ::send(held[i], slowRequest.constData() + sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                ++sent;
            }
            // Paced by the sockets: a close by the server ends the wait early.
            ::poll(polled.data(), nfds_t(polled.size()), 200);
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (!cut[i] && polled[i].revents && closedByServer(held[i])) {
                    cut[i] = true;
                    polled[i].fd = -1;
                }
            }
        }
        EXPECT_LT(sent, slowRequest.size()) << "the slow clients sent their whole request";
        EXPECT_EQ(std::count(cut.begin(), cut.end(), true), qsizetype(held.size())) << "slow clients still connected";
    }
    ASSERT_EQ(other.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const QStringList failures = other.get();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    if (!crowd.slow) {
        // Each kept connection had its answer as well.
        int answered = 0;
        for (int fd : held) {
            QByteArray got;
            char chunk[16];
            pollfd polled{fd, POLLIN, 0};
            while (got.size() < 12 && ::poll(&polled, 1, 30000) > 0) {
                const ssize_t read = ::recv(fd, chunk, sizeof chunk, 0);
                if (read <= 0)
                    break;
                got.append(chunk, read);
            }
            answered += got.startsWith("HTTP/1.1 200") ? 1 : 0;
        }
        EXPECT_EQ(answered, crowd.clients);
    }
    for (int fd : held)
        ::close(fd);

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(Clients, AppUiWebServerCrowd,
                         ::testing::Values(CrowdCase{"slow", 40, true}, CrowdCase{"keptalive", 200, false}),
                         [](const auto &info) { return std::string(info.param.name); });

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
