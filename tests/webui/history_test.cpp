// The change history of a document edited on two installations, in the
// history web view over the built web application; and what the page may
// open: web and mail addresses after the user agreed, the shown
// document's own files, nothing else.
#include "webuitestsupport.h"

#include "web/ui/appschemes.h"
#include "web/ui/kvhistorywebviewcontroller.h"

#include "web/qzmessagebridge.h"

#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"

#include "common/testsupport.h"

#include "foundation/qzalert.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"

#include <gtest/gtest.h>

using namespace tavrel::web::ui;
using tavrel::model::DocumentSchema;

namespace {

struct Opened
{
    QString uid;
    bool original;
};

class HistoryView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = librarytest::makeLibraryFolder(QStringLiteral("webui-history-lib"));
        // Made on the laptop ...
        {
            librarytest::OpenedLibrary made = librarytest::openLibrary(laptop, root);
            ASSERT_TRUE(made.library && made.library->isReady());
            // Each computer's settings carry the name its user gave it.
            tavrel::model::LocalSchema::qzInsert(made.library->moc().get(), laptop.deviceId, QStringLiteral("Laptop"));
            uid = librarytest::addDocument(*made.library, QStringLiteral("Invoice 3001"));
            auto *doc = DocumentSchema::qzGetRecord(made.library->moc().get(), uid);
            doc->setAsset(QStringLiteral("asset://own-file"));
            other = librarytest::addDocument(*made.library, QStringLiteral("Someone else's"));
            DocumentSchema::qzGetRecord(made.library->moc().get(), other)->setAsset(QStringLiteral("asset://not-this-one"));
            ASSERT_TRUE(made.library->moc()->qzSaveAndHandleError());
            ASSERT_TRUE(made.library->saveDocument());
            made.library->close();
        }
        // ... and changed in the office.
        opened = librarytest::openLibrary(office, root);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        ASSERT_TRUE(librarytest::syncUntil(*opened.library,
                                           [&] { return DocumentSchema::qzGetRecord(opened.library->moc().get(), uid) != nullptr; }));
        tavrel::model::LocalSchema::qzInsert(opened.library->moc().get(), office.deviceId, QStringLiteral("Office"));
        auto *doc = DocumentSchema::qzGetRecord(opened.library->moc().get(), uid);
        doc->setTitle(QStringLiteral("Invoice 3001 (corrected)"));
        doc->setUrlString(QStringLiteral("https://shop.example/orders/3001"));
        ASSERT_TRUE(opened.library->moc()->qzSaveAndHandleError());
        ASSERT_TRUE(opened.library->saveDocument());

        tavrel::web::WebAppServices services;
        services.library = opened.library;
        services.urlOpener = opener;
        services.alerts = alerts;
        HistoryOpening opening;
        opening.openDocumentFile = [this](const QString &documentUid, bool original) { openedFiles.push_back({documentUid, original}); };
        screen = std::make_unique<KVHistoryWebViewController>(services, opening);
        screen->resize(760, 620);
        screen->setCurrentDocument(uid);
        screen->show();
        screen->emitCurrentHistory();
    }
    void TearDown() override
    {
        screen.reset();
        opened = {};
    }

    librarytest::Device laptop{QStringLiteral("webui-history-laptop")};
    librarytest::Device office{QStringLiteral("webui-history-office")};
    QString root;
    QString uid;
    QString other;
    librarytest::OpenedLibrary opened;
    std::shared_ptr<RecordingURLOpener> opener = std::make_shared<RecordingURLOpener>();
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    std::vector<Opened> openedFiles;
    std::unique_ptr<KVHistoryWebViewController> screen;
};

TEST_F(HistoryView, ShowsTheChangesOfBothInstallations)
{
    ASSERT_TRUE(screen->page());
    const QString count = QStringLiteral("document.querySelectorAll('[data-test=\"transaction\"]').length");
    ASSERT_TRUE(webuitest::waitFor(screen->page(), count + QStringLiteral(" >= 2")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    const QString text = webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice 3001 (corrected)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("https://shop.example/orders/3001"))) << text.toStdString();
    const QStringList devices =
        webuitest::evaluate(screen->page(), QStringLiteral("[...new Set([...document.querySelectorAll('[data-test=\"device\"]')].map((e) => e.textContent))]"))
            .toStringList();
    EXPECT_EQ(devices.size(), 2) << devices.join(u'|').toStdString();
    EXPECT_TRUE(devices.contains(QStringLiteral("by Laptop")) && devices.contains(QStringLiteral("by Office")))
        << devices.join(u'|').toStdString();
    EXPECT_FALSE(webuitest::grabTo(screen.get(), QStringLiteral("webui-history.png")).isNull());

    // The link in the change line asks first, then opens in the browser.
    alerts->queueAnswer(true);
    webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"link\"]').click(); 1"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opener->opened().isEmpty(); }, 10000));
    EXPECT_EQ(opener->opened().constFirst(), QUrl(QStringLiteral("https://shop.example/orders/3001")));
    ASSERT_FALSE(alerts->records().empty());
    EXPECT_EQ(alerts->records().front().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::confirm);

    // The shown document's file opens through the list's way.
    webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"open-asset\"]').click(); 1"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !openedFiles.empty(); }, 10000));
    EXPECT_EQ(openedFiles.front().uid, uid);
    EXPECT_FALSE(openedFiles.front().original);
}

struct LinkCase
{
    const char *name;
    const char *text;
    bool agreed;
    bool opens;
};

class HistoryLinks : public HistoryView, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(HistoryLinks, OnlyWebAndMailAddressesTheUserAgreedTo)
{
    alerts->queueAnswer(GetParam().agreed);
    EXPECT_EQ(screen->openUrl(QString::fromUtf8(GetParam().text)), GetParam().opens);
    EXPECT_EQ(opener->opened().size(), GetParam().opens ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, HistoryLinks,
                         ::testing::Values(LinkCase{"https", "https://shop.example/a", true, true},
                                           LinkCase{"mail", "mailto:billing@shop.example", true, true},
                                           LinkCase{"declined", "https://shop.example/a", false, false},
                                           LinkCase{"file", "file:///etc/passwd", true, false},
                                           LinkCase{"program", "javascript:alert(1)", true, false},
                                           LinkCase{"otherScheme", "smb://server/share", true, false},
                                           LinkCase{"notAnAddress", "just text", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HistoryView, OpensOnlyTheShownDocumentsFiles)
{
    EXPECT_FALSE(screen->openAsset(QStringLiteral("asset://not-this-one")));
    EXPECT_FALSE(screen->openAsset(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(openedFiles.empty());
    EXPECT_TRUE(screen->openAsset(QStringLiteral("asset://own-file")));
    ASSERT_EQ(openedFiles.size(), 1u);
    EXPECT_EQ(openedFiles.front().uid, uid);
}

} // namespace
