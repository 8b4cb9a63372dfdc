// The files plugin as the page uses it: web addresses under the import's
// address check, a save and an open panel that the user answers, and an
// answer for every request.
#include "restcall.h"
#include "support/libraryfixture.h"
#include "support/loopbackservice.h"
#include "support/webdoubles.h"

#include "web/appresthandler.h"
#include "web/vuebasecore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

using tavrel::web::VueBaseCore;

// Sends requests to a web core the way the page would and checks the reply together with what the
// scripted file panels and a loopback service saw. Screen bundles the core with its panels: a test
// first sets savePath or openPath, or leaves them unset for a cancel, then calls a route and looks
// at the recorded names and types. Import is tested for refusals only, export and file for success
// as well as failure. The last test goes through the ways a panel can fail to deliver, each of
// which must still produce a reply.
struct Screen
{
    Screen()
    {
        // The panels already exist here, because member initializers run before the constructor
        // body. They must be in the services before the core is built from them.
        tavrel::web::WebAppServices services;
        services.filePanels = panels;
        core = std::make_unique<VueBaseCore>(services);
        core->setupWebView();
    }
    std::optional<tavrel::web::AppRESTReply> call(const QString &method, const QString &pathAndQuery,
                                                  std::optional<QByteArray> body = std::nullopt)
    {
        // Sends the app's own origin along with the request; body stays empty unless the test
        // passes one.
        return webtest::call(core->rest(), method, QStringLiteral("app-rest://localhost") + pathAndQuery,
                             tavrel::web::appOrigin(), std::move(body));
    }
    std::shared_ptr<ScriptedFilePanels> panels = std::make_shared<ScriptedFilePanels>();
    std::unique_ptr<VueBaseCore> core;
};

// Gives an empty string when there is no reply, no JSON object or no error key, so comparing with
// a real message fails instead of crashing.
QString errorOf(const std::optional<tavrel::web::AppRESTReply> &reply)
{
    return reply ? QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("error")).toString() : QString();
}

// --- GET_/import

struct ImportRow
{
    const char *name;
    const char *url; // "{loopback}" is the local service's address
};

class ImportRefusals : public ::testing::TestWithParam<ImportRow>
{
};

// The refusal must come before any connection is made, so the test checks the service's connection
// count as well as the reply.
TEST_P(ImportRefusals, NeitherLocalFilesNorThisComputer)
{
    LoopbackService service;
    ASSERT_TRUE(service.isListening());
    // A working answer is prepared on purpose: if the request did get through, the body would
    // contain the word and the test would notice.
    service.answer("/secret", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
    QString url = QString::fromLatin1(GetParam().url);
    // Rows without the placeholder pass through unchanged; the port of the service is only known
    // at run time.
    url.replace(QStringLiteral("{loopback}"), QString::fromLatin1(service.address("/secret")));
    Screen screen;
    // Encoding keeps the address in one piece: a colon, slash or question mark inside it cannot be
    // read as part of the outer query.
    const auto reply = screen.call(QStringLiteral("GET"), QStringLiteral("/import?url=") + QString::fromLatin1(QUrl::toPercentEncoding(url)));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(errorOf(reply), QStringLiteral("Fail"));
    EXPECT_FALSE(reply->body.contains("secret"));
    // Lets a connection that is still waiting in the event queue be counted before zero is
    // expected.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Addresses, ImportRefusals,
                         ::testing::Values(ImportRow{"noUrl", ""}, ImportRow{"notAnAddress", "::"},
                                           ImportRow{"localFile", "file:///etc/passwd"},
                                           ImportRow{"loopbackService", "{loopback}"},
                                           ImportRow{"localhostName", "http://localhost:1/x"},
                                           ImportRow{"privateNetwork", "http://192.168.1.1/invoice.pdf"},
                                           ImportRow{"linkLocal", "http://169.254.169.254/latest/meta-data"},
                                           ImportRow{"otherScheme", "ftp://example.com/x.pdf"}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- POST_/export

TEST(PluginFiles, ExportWritesWhereTheUserSaid)
{
    QTemporaryDir folder;
    Screen screen;
    screen.panels->savePath = folder.filePath(QStringLiteral("report.csv"));
    // The name decodes to ../../report.csv. Only its last part, report.csv, may reach the panel;
    // the target folder comes from savePath alone.
    const auto reply = screen.call(QStringLiteral("POST"), QStringLiteral("/export?name=..%2F..%2Freport.csv"), QByteArray("a;b\n1;2\n"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 201);
    EXPECT_TRUE(QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("success")).toBool());
    EXPECT_EQ(screen.panels->proposedNames, QStringList{QStringLiteral("report.csv")}) << "the page proposes a name, no folder";
    QFile written(*screen.panels->savePath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a;b\n1;2\n"));
}

struct ExportRow
{
    const char *name;
    const char *query;
    bool body;
    const char *savePath; // null: the panel is cancelled; "{dir}" the test's folder
    bool panelAsked;
    const char *proposed;
    const char *logged;
};

class ExportFailures : public ::testing::TestWithParam<ExportRow>
{
};

// The reply is the same in all rows, 404 with Fail, so the cases are told apart by whether the
// panel was asked, what it was offered and what was logged.
TEST_P(ExportFailures, AnswerFail)
{
    const ExportRow row = GetParam();
    // Created before the request so that the line logged during it is captured.
    librarytest::LogScope logs;
    QTemporaryDir folder;
    Screen screen;
    // The placeholder is replaced here because the temporary folder's path differs from run to
    // run. A null path leaves the panel cancelled.
    if (row.savePath)
        screen.panels->savePath = QString::fromLatin1(row.savePath).replace(QStringLiteral("{dir}"), folder.path());
    const auto reply = screen.call(QStringLiteral("POST"), QStringLiteral("/export") + QString::fromLatin1(row.query),
                                   row.body ? std::optional<QByteArray>("x") : std::nullopt);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(errorOf(reply), QStringLiteral("Fail"));
    EXPECT_EQ(screen.panels->proposedNames.size(), row.panelAsked ? 1 : 0);
    // Null in proposed or logged means the row makes no claim about it, not that nothing was
    // proposed or logged.
    if (row.proposed) {
        EXPECT_EQ(screen.panels->proposedNames.value(0), QString::fromLatin1(row.proposed));
    }
    if (row.logged) {
        EXPECT_TRUE(logs.log->contains(QString::fromLatin1(row.logged)));
    }
    // Counts folders as well as files, so in the unwritable row a newly created missing/folder
    // would fail the test too.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// The first two rows do have a usable savePath, which shows that the request is turned down before
// the panel and not by it. The cancelled row also sends no name and so covers the fallback,
// untitled.bin.
INSTANTIATE_TEST_SUITE_P(
    Exports, ExportFailures,
    ::testing::Values(ExportRow{"noBody", "?name=a.csv", false, "{dir}/a.csv", false, nullptr, nullptr},
                      ExportRow{"openModeShowsNoPanel", "?name=a.csv&open=tavrel", true, "{dir}/a.csv", false, nullptr, nullptr},
                      ExportRow{"cancelled", "", true, nullptr, true, "untitled.bin", "#web Cannot get URL "},
                      ExportRow{"unwritable", "?name=a.csv", true, "{dir}/missing/folder/a.csv", true, "a.csv",
                                "#web Export error "}),
    [](const auto &info) { return std::string(info.param.name); });

// --- GET_/file

TEST(PluginFiles, OpenPanelFileComesBackWithItsName)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("invoice.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n%%EOF\n");
    // Closing flushes the buffered bytes to disk; the plugin opens the file by its path and would
    // otherwise find it incomplete.
    file.close();
    Screen screen;
    screen.panels->openPath = path;
    // The double comma yields an empty entry, which must be dropped: the panel is asked for two
    // types, not three.
    const auto reply = screen.call(QStringLiteral("GET"), QStringLiteral("/file?accept=application/pdf,,image/png"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->contentType, QByteArray("application/pdf"));
    EXPECT_EQ(reply->body, QByteArray("%PDF-1.4\n%%EOF\n"));
    // The header carries the bare file name, not the path the user picked.
    EXPECT_EQ(webtest::header(*reply, "x-app-filename"), QByteArray("invoice.pdf"));
    EXPECT_EQ(screen.panels->askedTypes, (QList<QStringList>{{"application/pdf", "image/png"}}));

    // The reply is ignored here; only the types passed to the panel matter.
    screen.call(QStringLiteral("GET"), QStringLiteral("/file"));
    EXPECT_EQ(screen.panels->askedTypes.last(), QStringList()) << "without accept every file is allowed";
}

// The page waits for a reply, so a cancel, an unreadable file, a vanished panel and a missing
// panel service each have to end in a status.
TEST(PluginFiles, EveryPanelRequestIsAnswered)
{
    Screen screen;
    // Cancelled.
    auto reply = screen.call(QStringLiteral("GET"), QStringLiteral("/file"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);

    // A file that cannot be read.
    screen.panels->openPath = QStringLiteral("/nonexistent/invoice.pdf");
    reply = screen.call(QStringLiteral("GET"), QStringLiteral("/file"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);

    // A panel that went away with its window without answering.
    screen.panels->holdOpen = true;
    std::optional<tavrel::web::AppRESTReply> dropped;
    // Calls the handler directly with a callback, so that the test gets control back while the
    // panel is still open.
    screen.core->rest().handle(tavrel::web::AppRESTRequest::fromUrl(QStringLiteral("GET"), QUrl(QStringLiteral("app-rest://l/file")),
                                                                    tavrel::web::appOrigin()),
                               [&dropped](const tavrel::web::AppRESTReply &r) { dropped = r; });
    // The panel must be holding the request before it is dropped; otherwise there would be nothing
    // to let go of.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.panels->isHolding(); }, 5000));
    screen.panels->dropHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.has_value(); }, 5000));
    // 500 sets an unanswered panel apart from a cancel or an unreadable file, which both give 404.
    EXPECT_EQ(dropped->status, 500);

    // No panels at all (a screen without a window).
    VueBaseCore bare({});
    bare.setupWebView();
    // A body is sent so that the refusal cannot come from the check for a missing one.
    reply = webtest::call(bare.rest(), QStringLiteral("POST"), QStringLiteral("app-rest://l/export"), tavrel::web::appOrigin(),
                          QByteArray("x"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
}

} // namespace
