#include "import/convert/mailmessage.h"
#include "import/web/importwebrenderer.h"
#include "import/convert/webcontent.h"

#include "pdf/smartpdfdocument.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tavrel::import;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Outcome
{
    std::optional<QByteArray> pdf;
    std::chrono::milliseconds took{};
};

// Converts on a worker thread, as an import operation does, while the main
// thread runs its event loop (or, with mainBlocked, waits for the worker).
Outcome convertOnWorker(const std::shared_ptr<const WebContentRenderer> &renderer, const WebContent &content,
                        std::chrono::milliseconds deadline,
                        const std::function<bool()> &isCancelled = {}, bool mainBlocked = false)
{
    Outcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const auto start = Clock::now();
        outcome.pdf = convertWebContentToPDF(renderer, content, deadline, isCancelled);
        outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        done = true;
    });
    if (!mainBlocked)
        testsupport::spinUntil([&] { return done.load(); }, 60000);
    worker.join();
    return outcome;
}

// The PDF layer reads the bytes as a document with a page that shows every
// one of the texts.
::testing::AssertionResult isPDFShowing(const std::optional<QByteArray> &bytes, const QStringList &texts)
{
    if (!bytes)
        return ::testing::AssertionFailure() << "no PDF";
    const auto doc = tavrel::pdf::SmartPDFDocument::fromData(*bytes);
    if (!doc || doc->pageCount() < 1)
        return ::testing::AssertionFailure() << "no PDF page in " << bytes->size() << " bytes";
    const QString shown = doc->string();
    for (const QString &text : texts) {
        if (!shown.contains(text))
            return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" not in: " << shown.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Renders that outlived their caller end before the next test (and before
// the application object goes).
void settle() { EXPECT_TRUE(testsupport::spinUntil([] { return webContentConversionsInFlight() == 0; }, 30000)); }

class WebContentToPDF : public ::testing::Test
{
protected:
    void TearDown() override { settle(); }

    const std::shared_ptr<const WebContentRenderer> renderer = makeWebContentRenderer();
};

TEST_F(WebContentToPDF, HtmlBytesFromAnImportThreadBecomeAPdfWithTheText)
{
    const Outcome outcome = convertOnWorker(renderer, {"<h1>Invoice 4711</h1><p>Total 12,50 EUR</p>", {}, false, {}}, 15s);
    EXPECT_TRUE(isPDFShowing(outcome.pdf, {QStringLiteral("Invoice 4711"), QStringLiteral("Total 12,50 EUR")}));
}

// The plain-text page of a mail shows markup of the body as text.
TEST_F(WebContentToPDF, PlainMailBodyShowsItsMarkupAsText)
{
    QFile file(testsupport::dataPath(QStringLiteral("import/mail/plain.eml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto mail = MailMessage::fromData(file.readAll());
    ASSERT_TRUE(mail);
    const auto page = mail->qzHTMLDocument();
    ASSERT_TRUE(page);
    const Outcome outcome = convertOnWorker(renderer, {page->toUtf8(), {}, true, {}}, 15s);
    EXPECT_TRUE(isPDFShowing(outcome.pdf, {QStringLiteral("<script>alert('x')</script>"),
                                           QStringLiteral("Total 12 < 15 & paid.")}));
}

// A server that takes the connection and never answers: the page never
// finishes loading.
TEST_F(WebContentToPDF, PageThatNeverFinishesEndsWithinTheDeadline)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.push_back(socket);
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/never").arg(silent.serverPort()));
    const Outcome outcome = convertOnWorker(renderer, {{}, url, false, {}}, 2s);
    EXPECT_LE(outcome.took, 2s + 1500ms);
    settle();
}

// The main thread is busy (here: waiting for the import thread, as a closing
// library waits for its imports); the import thread must not wait on it for
// ever.
TEST_F(WebContentToPDF, DeadlineHoldsWhileTheMainThreadWaitsForTheImport)
{
    testsupport::LogCapture log;
    const Outcome outcome = convertOnWorker(renderer, {"<p>x</p>", {}, false, {}}, 1500ms, {}, true);
    EXPECT_FALSE(outcome.pdf);
    EXPECT_LE(outcome.took, 1500ms + 1500ms);
    EXPECT_TRUE(log.contains(QStringLiteral("Web content conversion timed out")));
}

TEST_F(WebContentToPDF, CancellationReleasesTheImportThreadBeforeTheDeadline)
{
    // Cancelled from the third look on, while the page is still on its way.
    std::atomic<int> looks{0};
    const Outcome outcome = convertOnWorker(renderer, {"<p>x</p>", {}, false, {}}, 60s, [&] { return ++looks > 2; }, true);
    EXPECT_FALSE(outcome.pdf);
    EXPECT_LT(outcome.took, 30s);
}

// Only web pages are loaded by address: nothing of this computer, no other scheme.
TEST_F(WebContentToPDF, AddressesThatAreNoWebPagesGiveNothing)
{
    for (const char *address : {"file:///etc/hostname", "data:text/html,<p>x</p>", "ftp://127.0.0.1/x", ""})
        EXPECT_FALSE(convertOnWorker(renderer, {{}, QUrl(QString::fromLatin1(address)), false, {}}, 5s).pdf) << address;
}

TEST(WebContentWithoutRenderer, GivesNothing)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(convertOnWorker(nullptr, {"<p>x</p>", {}, false, {}}, 5s).pdf);
    EXPECT_TRUE(log.contains(QStringLiteral("No renderer for web content installed")));
}

TEST(WebContentOnTheMainThread, GivesNothingRatherThanDeadlock)
{
    EXPECT_FALSE(convertWebContentToPDF(makeWebContentRenderer(), {"<p>x</p>", {}, false, {}}, 5s));
}

} // namespace
