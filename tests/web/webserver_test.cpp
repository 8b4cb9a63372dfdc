// The local web server over a real open library: requests still in flight
// when the library closes are answered or cut off, and closing does not
// wait on them for ever (their document lookup waits on the main thread,
// which is the one closing).
#include "support/libraryfixture.h"
#include "common/testsupport.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "storage/qzlibraryassets.h"
#include "web/librarywebservers.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

struct Served
{
    librarytest::OpenedLibrary opened;
    std::unique_ptr<tavrel::library::LibraryWebServer> server;
    QByteArray file;
    QString path;
};

Served serveOneDocument(librarytest::Device &device, const QString &name)
{
    Served served;
    const QString root = librarytest::makeLibraryFolder(name);
    served.opened = librarytest::openLibrary(device, root);
    if (!served.opened.library || !served.opened.library->isReady())
        return served;
    auto &library = *served.opened.library;
    served.file = "%PDF-1.4 served while the library closes\n";
    const QString uid = librarytest::addDocument(library, QStringLiteral("Chairs"));
    const auto url = testsupport::offMainThread([&] {
        return library.libraryAssets()->qzAssetStoreInLibrary(served.file, QStringLiteral("chairs.pdf"),
                                                              QStringLiteral("application/pdf"), {});
    });
    if (!url)
        return served;
    tavrel::model::DocumentSchema::qzGetRecord(library.moc().get(), uid)->setAsset(*url);
    library.moc()->qzSaveAndHandleError();
    served.server = tavrel::web::startLibraryWebServer(library);
    if (served.server->port())
        served.path = QUrl(served.server->address() + QStringLiteral("/asset/") + uid).path();
    return served;
}

TEST(WebServer, RequestsInFlightWhenTheServerStopsEndAndTheStopReturns)
{
    librarytest::Device device(QStringLiteral("web-stop"));
    Served served = serveOneDocument(device, QStringLiteral("web-stop-lib"));
    ASSERT_TRUE(served.server && served.server->port()) << (served.server ? served.server->failure().toStdString() : "");
    const int port = *served.server->port();
    const std::string path = served.path.toStdString();

    // Answered while the main thread takes its events.
    auto first = std::async(std::launch::async, [&] {
        httplib::Client client("127.0.0.1", port);
        auto answer = client.Get(path.c_str());
        return answer ? std::pair(answer->status, answer->body) : std::pair(-1, std::string());
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const auto [status, body] = first.get();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(QByteArray::fromStdString(body), served.file);

    // These wait on the main thread, which stops the server instead of
    // answering them: each ends, answered or cut off, and so does the stop.
    std::atomic<int> ended{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30, 0);
            auto answer = client.Get(path.c_str());
            if (!answer || answer->status == 404 || answer->status == 200)
                ++ended;
        });
    }
    served.server->stop();
    for (std::thread &client : clients)
        client.join();
    EXPECT_EQ(ended, 8);
    EXPECT_FALSE(httplib::Client("127.0.0.1", port).Get(path.c_str()));
}

// A library closed at once after its export started the server: the stop
// must not wait for a listener that has not begun to accept.
TEST(WebServer, StoppedRightAfterItsStartTheStopReturns)
{
    librarytest::Device device(QStringLiteral("web-quick-stop"));
    Served served = serveOneDocument(device, QStringLiteral("web-quick-stop-lib"));
    ASSERT_TRUE(served.server && served.server->port());
    served.server->stop();
    for (int round = 0; round < 20; ++round) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<tavrel::library::LibraryWebServer> server = tavrel::web::startLibraryWebServer(*served.opened.library);
        ASSERT_TRUE(server->port());
        // A stop that hangs fails the test instead of holding it up.
        std::thread([server, done] {
            server->stop();
            *done = true;
        }).detach();
        ASSERT_TRUE(testsupport::spinUntil([&] { return done->load(); }, 10000)) << "round " << round;
    }
}

// Another program of the same user that asks to share the port would take
// some of the connections, and the tokens in their paths, for itself.
TEST(WebServer, NoOtherSocketSharesItsPort)
{
    librarytest::Device device(QStringLiteral("web-port"));
    Served served = serveOneDocument(device, QStringLiteral("web-port-lib"));
    ASSERT_TRUE(served.server && served.server->port()) << (served.server ? served.server->failure().toStdString() : "");
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(*served.server->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    EXPECT_NE(bound, 0);
    EXPECT_EQ(error, EADDRINUSE);
}

} // namespace
