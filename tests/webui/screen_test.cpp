// A web-app screen showing the built web application over a real library:
// the page reads the records over the page channel, hears of changes
// through "updatesAvailable" and fetches them; pages of another origin
// reach none of it.
#include "webuitestsupport.h"

#include "web/ui/appschemes.h"
#include "web/ui/pagechannel.h"
#include "web/ui/vuebaseviewcontroller.h"

#include "web/qzmessagebridge.h"

#include "support/libraryfixture.h"
#include "support/loopbackservice.h"
#include "support/recordingurlopener.h"

#include "common/testsupport.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace tavrel::web::ui;

namespace {

const QString incomeFigure = QStringLiteral(
    "((document.querySelector('[data-test=\"card-income\"] [data-test=\"figure\"]') || {}).textContent || '')");

void makeReceipt(tavrel::library::KVTavrelLibrary &library, const QString &uid, int gross, int tax, bool credit)
{
    auto *doc = tavrel::model::DocumentSchema::qzGetRecord(library.moc().get(), uid);
    ASSERT_TRUE(doc);
    doc->setCredit(credit);
    doc->setGross(tavrel::foundation::Decimal(gross));
    doc->setTax(tavrel::foundation::Decimal(tax));
    ASSERT_TRUE(library.moc()->qzSaveAndHandleError());
}

class WebAppScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_unique<librarytest::Device>(QStringLiteral("webui-screen"));
        opened = librarytest::openLibrary(*device, librarytest::makeLibraryFolder(QStringLiteral("webui-screen-lib")));
        ASSERT_TRUE(opened.library && opened.library->isReady());
        invoice = librarytest::addDocument(*opened.library, QStringLiteral("Invoice 7"));
        receipt = librarytest::addDocument(*opened.library, QStringLiteral("Receipt 8"));
        makeReceipt(*opened.library, invoice, 1190, 190, true);
        makeReceipt(*opened.library, receipt, 119, 19, false);
        tavrel::web::WebAppServices services;
        services.library = opened.library;
        services.urlOpener = opener;
        screen = std::make_unique<VueBaseViewController>(services);
        screen->resize(900, 640);
        screen->show();
    }
    void TearDown() override
    {
        screen.reset();
        opened = {};
    }
    QWebEnginePage *page() { return screen->page(); }

    std::shared_ptr<RecordingURLOpener> opener = std::make_shared<RecordingURLOpener>();
    std::unique_ptr<librarytest::Device> device;
    librarytest::OpenedLibrary opened;
    QString invoice;
    QString receipt;
    std::unique_ptr<VueBaseViewController> screen;
};

TEST_F(WebAppScreen, ShowsTheLibrarysFiguresAndFollowsAChange)
{
    ASSERT_TRUE(page());
    ASSERT_TRUE(webuitest::waitFor(page(), incomeFigure + QStringLiteral(".includes('1,190.00')")))
        << webuitest::evaluate(page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    EXPECT_TRUE(webuitest::evaluate(page(), QStringLiteral("document.querySelector('[data-test=\"card-expense\"] [data-test=\"figure\"]').textContent"))
                    .toString()
                    .contains(QStringLiteral("119.00")));
    EXPECT_TRUE(screen->core().bridge()->isReady());
    const QImage shot = webuitest::grabTo(screen.get(), QStringLiteral("webui-screen.png"));
    EXPECT_FALSE(shot.isNull());

    // A change saved into the library is announced and fetched by itself.
    makeReceipt(*opened.library, invoice, 2380, 380, true);
    EXPECT_TRUE(webuitest::waitFor(page(), incomeFigure + QStringLiteral(".includes('2,380.00')")));
    // Every announcement is followed by a fetch that takes what was collected.
    EXPECT_TRUE(testsupport::spinUntil([&] { return screen->core().changedRecords().isEmpty(); }, 10000));
}

TEST_F(WebAppScreen, PagesOfAnotherOriginReachNothing)
{
    ASSERT_TRUE(webuitest::waitFor(page(), incomeFigure + QStringLiteral(".includes('1,190.00')")));
    LoopbackService other;
    other.answer("/", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 18\r\n\r\n<p>other page</p>\n");
    ASSERT_TRUE(other.isListening());

    // A frame of that origin inside the page is never loaded.
    webuitest::evaluate(page(), QStringLiteral("const f = document.createElement('iframe'); f.src = '%1'; document.body.appendChild(f); 1")
                                     .arg(QString::fromLatin1(other.address("/"))));
    // The page's own calls without the token are dropped: a route is not
    // answered and a command not taken.
    const QString forged = QStringLiteral(R"JS(
        new Promise((done) => new QWebChannel(qt.webChannelTransport, (channel) => {
          const host = channel.objects.qzHost;
          let answered = false;
          host.answered.connect((id) => { if (id === 4242) answered = true; });
          host.request('not-the-token', 4242, 'GET', 'app-rest://localhost/all', '', false);
          host.post('not-the-token', { name: 'forged' });
          setTimeout(() => done(answered ? 'answered' : 'silent'), 500);
        })))JS");
    // runJavaScript gives no promise's value; keep it in the page.
    webuitest::evaluate(page(), QStringLiteral("window.__forged = 'pending'; (%1).then((v) => { window.__forged = v; }); 1").arg(forged));
    ASSERT_TRUE(webuitest::waitFor(page(), QStringLiteral("window.__forged !== 'pending'")));
    EXPECT_EQ(webuitest::evaluate(page(), QStringLiteral("window.__forged")).toString(), QStringLiteral("silent"));
    testsupport::spinUntil([] { return false; }, 300);
    EXPECT_EQ(other.connections(), 0);

    // The main frame is never taken to that origin: the link opens outside.
    page()->load(QUrl(QString::fromLatin1(other.address("/"))));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opener->opened().isEmpty(); }, 10000));
    EXPECT_EQ(opener->opened().constFirst(), QUrl(QString::fromLatin1(other.address("/"))));
    EXPECT_TRUE(isAppOrigin(page()->url())) << page()->url().toString().toStdString();
    EXPECT_EQ(other.connections(), 0);
}

TEST_F(WebAppScreen, APageOfAnotherOriginGetsNeitherTheFilesNorTheChannel)
{
    ASSERT_TRUE(webuitest::waitFor(page(), incomeFigure + QStringLiteral(".includes('1,190.00')")));
    LoopbackService other;
    // A script element loads across origins without asking; only the
    // scheme's own refusal tells the page nothing is there.
    const QByteArray html =
        "<script>window.onerror = () => true;</script>"
        "<script src='app-http://localhost:8080/index.html' onload=\"document.title = 'read'\""
        " onerror=\"document.title = 'refused'\"></script>";
    other.answer("/", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(html.size())
                          + "\r\n\r\n" + html);
    // The same profile, so the application's scheme is installed there too.
    QWebEnginePage foreign(page()->profile());
    foreign.load(QUrl(QString::fromLatin1(other.address("/"))));
    ASSERT_TRUE(testsupport::spinUntil([&] { return foreign.title() == QLatin1String("refused") || foreign.title() == QLatin1String("read"); },
                                       20000))
        << foreign.title().toStdString();
    EXPECT_EQ(foreign.title(), QStringLiteral("refused"));
    // Nor does the channel reach it: the page is not the application's.
    EXPECT_EQ(webuitest::evaluate(&foreign, QStringLiteral("typeof window.qzTransport")).toString(), QStringLiteral("undefined"));
}

} // namespace
