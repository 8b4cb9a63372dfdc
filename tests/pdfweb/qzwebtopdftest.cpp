/*
 * Turns small HTML snippets into PDF and judges each result by reading the bytes back as a
 * document and looking for words in its text. Most tests go through convert(), which runs the
 * blocking performSync() on a worker while the calling thread keeps spinning events; two call
 * performSync() directly to check what happens without that arrangement. What must not happen,
 * such as a script running or a local file being read, is shown by a marker word that stays out of
 * the PDF. Fetches are judged by captured log lines or by the connections a loopback service
 * counts.
 */
#include "pdf/web/qzwebtopdf.h"

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "common/logcapture.h"
#include "common/testsupport.h"
#include "support/loopbackservice.h"

#include "foundation/log.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace tavrel::pdf;

namespace {

// Runs a conversion on a worker thread, as the import does, while the main
// thread runs its event loop.
std::optional<QByteArray> convert(const QzWebToPDF::Load &load, double timeout = 10.0)
{
    QzWebToPDF converter;
    converter.setTimeoutSeconds(timeout);
    // The worker writes this before it sets done, and it is read only after join(), so it needs no
    // lock of its own.
    std::optional<QByteArray> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = converter.performSync(load);
        done = true;
    });
    // The outcome of the spin is ignored on purpose: whether it ends through done or through its
    // limit, join() still waits for the worker, which uses converter and result by reference.
    testsupport::spinUntil([&] { return done.load(); }, 30000);
    worker.join();
    return result;
}

// A failed conversion and an unreadable PDF both give an empty string. A check that a word is
// absent would then pass by itself, so tests pair it with a check that some other word is present.
QString pdfText(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return {};
    auto doc = SmartPDFDocument::fromData(*bytes);
    return doc ? doc->string() : QString();
}

} // namespace

TEST(WebToPDF, PrintsHtmlOnA4WithTheText)
{
    const auto bytes = convert(QzWebToPDF::loadHTML(QStringLiteral("<h1>Hello Tavrel</h1><p>Invoice 42</p>")));
    ASSERT_TRUE(bytes);
    auto doc = SmartPDFDocument::fromData(*bytes);
    ASSERT_TRUE(doc);
    ASSERT_GE(doc->pageCount(), 1);
    // A4 is about 595.28 x 841.89 points, hence the tolerance of one point.
    const QRectF box = doc->smartPage(0)->boundsForBox();
    EXPECT_NEAR(box.width(), 595, 1);
    EXPECT_NEAR(box.height(), 842, 1);
    EXPECT_TRUE(doc->string().contains(QStringLiteral("Hello Tavrel")));
}

TEST(WebToPDF, PageScriptsNeverRun)
{
    // The script would overwrite the paragraph, so "static" in the text shows both that the page
    // was printed and that the script left it alone.
    const auto bytes = convert(QzWebToPDF::loadData(
        "<p id='t'>static</p><script>document.getElementById('t').textContent='SCRIPTRAN';</script>"));
    const QString text = pdfText(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("static")));
    EXPECT_FALSE(text.contains(QStringLiteral("SCRIPTRAN")));
}

TEST(WebToPDF, HtmlBytesReachNoLocalFile)
{
    const QString dir = testsupport::freshDir(QStringLiteral("web"));
    QFile secret(dir + QStringLiteral("/secret.html"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("<p>TOPSECRET</p>");
    secret.close();
    const QByteArray html = "<p>outer</p><iframe src='file://" + secret.fileName().toUtf8() + "'></iframe>";
    const QString text = pdfText(convert(QzWebToPDF::loadData(html)));
    EXPECT_TRUE(text.contains(QStringLiteral("outer")));
    EXPECT_FALSE(text.contains(QStringLiteral("TOPSECRET")));
}

TEST(WebToPDF, MailBodiesFetchNothingAndDoNotWaitForRemoteImages)
{
    // Must exist before the conversion starts, or the lines checked below would be missed.
    testsupport::LogCapture log;
    // A remote image that would never arrive: a mail body does not wait for it.
    const auto bytes = convert(QzWebToPDF::loadMailBody("<p>Mail text</p><img src='http://127.0.0.1:9/x.png'>"), 60.0);
    EXPECT_TRUE(pdfText(bytes).contains(QStringLiteral("Mail text")));
    // The body does hold an img element, yet the count has to be 0: the remote image is not among
    // those waited for.
    EXPECT_TRUE(log.contains(QStringLiteral("qzWebToPDF: All 0 images loaded")));
    EXPECT_FALSE(log.contains(QStringLiteral("Timeout reached")));
}

// The caller's deadline must hold even while the main thread is stuck: the
// clean-up is queued there, never waited for.
TEST(WebToPDF, ExternalDeadlineReturnsWhileTheMainThreadIsBlocked)
{
    QzWebToPDF converter;
    converter.setTimeoutSeconds(0.2);
    // Starts out filled, so that the check below proves performSync() returned an empty result and
    // not merely that nothing was assigned.
    std::optional<QByteArray> result = QByteArray("unset");
    std::thread worker([&] { result = converter.performSync(QzWebToPDF::loadHTML(QStringLiteral("<p>x</p>"))); });
    worker.join(); // the main thread runs no events meanwhile
    EXPECT_FALSE(result);
    // The condition is never true, so this spins for its full limit while converter is still
    // alive.
    testsupport::spinUntil([] { return false; }, 500); // let the queued clean-up run
}

TEST(WebToPDF, RefusesTheMainThread)
{
    // Called directly, since convert() would move the call to a worker.
    QzWebToPDF converter;
    EXPECT_FALSE(converter.performSync(QzWebToPDF::loadHTML(QStringLiteral("<p>x</p>"))));
}

TEST(WebToPDF, WebAddressesAreOnlyWebPages)
{
    // The local page really exists and is closed before use, so its refusal comes from the kind of
    // address and not from a missing file.
    const QString dir = testsupport::freshDir(QStringLiteral("web"));
    QFile local(dir + QStringLiteral("/page.html"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("<p>LOCALFILE</p>");
    local.close();
    for (const QUrl &url : {QUrl::fromLocalFile(local.fileName()), QUrl(QStringLiteral("ftp://127.0.0.1/x")),
                            QUrl(QStringLiteral("data:text/html,<p>x</p>")), QUrl()}) {
        EXPECT_FALSE(convert(QzWebToPDF::loadURL(url))) << url.toString().toStdString();
    }
}

// A page's images are requests like any other: the caller's filter decides
// them too.
TEST(WebToPDF, RequestsTheCallerRefusesAreNeverMade)
{
    LoopbackService service;
    ASSERT_TRUE(service.isListening());
    const QByteArray html = "<p>Invoice text</p><img src='" + service.address("/logo.png") + "'>";
    for (const bool allowed : {false, true}) {
        // Each round must count only its own connections.
        service.reset();
        QzWebToPDF::Load load = QzWebToPDF::loadData(html);
        // Even in the refusing round only the loopback host is turned down, so the text has to be
        // printed both times and only the image request differs.
        load.allowRequest = [allowed](const QUrl &url) { return allowed || url.host() != QLatin1String("127.0.0.1"); };
        EXPECT_TRUE(pdfText(convert(load, 2.0)).contains(QStringLiteral("Invoice text"))) << allowed;
        if (allowed)
            EXPECT_TRUE(testsupport::spinUntil([&] { return service.connections() > 0; }, 5000));
        else
            EXPECT_EQ(service.connections(), 0);
    }
}
