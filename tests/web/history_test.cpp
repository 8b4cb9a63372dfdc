// The change history of a document edited on two installations of one
// shared library folder, as the history page asks for it, plain and sealed.
#include "restcall.h"
#include "support/libraryfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "sync/qzsyncmanager.h"
#include "web/appresthandler.h"
#include "web/pluginhistory.h"
#include "web/qzpluginmanager.h"
#include "web/vuebasecore.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using librarytest::Device;
using librarytest::OpenedLibrary;

// Opens one shared library folder as two devices, edits the same document on both and asks the
// history route for the result, once without and once with a password. Device A creates the
// document and B retitles it; A then syncs until it has B's files, and a screen on A must list the
// changes of both clients. historyScreen builds a web core with the history plugin, and historyOf
// turns a request into parsed JSON. The order matters: writes are awaited before the other side
// reads. A second fixture covers the route's answers to a missing id, an empty id and a torn-down
// screen.
struct HistoryRow
{
    const char *name;
    std::optional<QString> password;
};

class HistoryOfTwoInstallations : public ::testing::TestWithParam<HistoryRow>
{
};

// Returns the core by pointer because the plugin is constructed with a reference to it: the
// object's address must not change when the screen is handed to the test.
std::unique_ptr<tavrel::web::VueBaseCore> historyScreen(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library)
{
    tavrel::web::WebAppServices services;
    services.library = library;
    auto screen = std::make_unique<tavrel::web::VueBaseCore>(services);
    screen->setupWebView();
    screen->pluginManager().setupPlugin(std::make_shared<tavrel::web::PluginHistory>(*screen));
    return screen;
}

QJsonObject historyOf(tavrel::web::VueBaseCore &screen, const QString &query)
{
    const auto reply = webtest::call(screen.rest(), QStringLiteral("GET"), QStringLiteral("app-rest://localhost/history") + query);
    EXPECT_TRUE(reply);
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns an
    // object. This check keeps a missing reply from being dereferenced below.
    if (!reply)
        return {};
    EXPECT_EQ(reply->status, 200) << reply->body.toStdString();
    return QJsonDocument::fromJson(reply->body).object();
}

TEST_P(HistoryOfTwoInstallations, ListsTheLinesOfBoth)
{
    // The row name goes into the folder and device names, so the rows do not share state: the
    // first one gets history-plain with the devices history-plainA and history-plainB.
    const QString name = QStringLiteral("history-") + QString::fromLatin1(GetParam().name);
    librarytest::LibrarySpec spec;
    spec.password = GetParam().password;
    const QString root = librarytest::makeLibraryFolder(name, spec);
    // Without a password the list is empty; otherwise both devices open the folder with the same
    // single entry.
    const QStringList passwords = GetParam().password ? QStringList{*GetParam().password} : QStringList{};
    Device deviceA(name + QStringLiteral("A"));
    Device deviceB(name + QStringLiteral("B"));

    OpenedLibrary a = librarytest::openLibrary(deviceA, root, passwords);
    ASSERT_TRUE(a.library && a.library->isReady());
    const QString doc = librarytest::addDocument(*a.library, QStringLiteral("Invoice 1"));
    auto *contact = tavrel::model::ContactSchema::qzInsert(a.library->moc().get(), QString(), QStringLiteral("Muster AG"));
    // Linking a contact gives the document a reference, which the history must later list under
    // the contact's uid.
    tavrel::model::DocumentSchema::qzGetRecord(a.library->moc().get(), doc)->setContact(contact->uid());
    ASSERT_TRUE(a.library->moc()->qzSaveAndHandleError());
    // B reads the folder next, so A's files have to be written by then; otherwise B might not find
    // the document.
    a.library->sync()->waitForWrites();

    OpenedLibrary b = librarytest::openLibrary(deviceB, root, passwords);
    ASSERT_TRUE(b.library && b.library->isReady());
    auto *onB = tavrel::model::DocumentSchema::qzGetRecord(b.library->moc().get(), doc);
    ASSERT_TRUE(onB);
    onB->setTitle(QStringLiteral("Invoice 1 (corrected on B)"));
    ASSERT_TRUE(b.library->moc()->qzSaveAndHandleError());
    b.library->sync()->waitForWrites();
    const QString clientA = a.library->sync()->config().localClientId;
    const QString clientB = b.library->sync()->config().localClientId;
    // Taken after B's writes are done, so this index covers the retitling. A has caught up once
    // its own index for B reaches this number.
    const std::int64_t filesB = b.library->sync()->state().status.copy().localIndex;
    // A client that A has not seen yet counts as index 0, so the condition stays false until files
    // of B have arrived.
    ASSERT_TRUE(librarytest::syncUntil(*a.library, [&] {
        return a.library->sync()->state().status.copy().remoteClientIndex.value(clientB) >= filesB;
    }));

    const auto screen = historyScreen(a.library);
    const QJsonObject history = historyOf(*screen, QStringLiteral("?id=") + doc);
    EXPECT_EQ(history.value(QStringLiteral("_id")).toString(), doc);
    // A made no such edit itself; the title proves that B's change was merged into A's record.
    EXPECT_EQ(history.value(QStringLiteral("current")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Invoice 1 (corrected on B)"));
    EXPECT_FALSE(history.value(QStringLiteral("isRevisionSafety")).toBool());
    EXPECT_TRUE(history.value(QStringLiteral("references")).toObject().contains(contact->uid()));

    // Maps client id to device id. Several transactions of one client overwrite the same entry, so
    // the order of the lines does not matter.
    QMap<QString, QString> deviceOf;
    QStringList titles;
    for (const QJsonValue &value : history.value(QStringLiteral("transactions")).toArray()) {
        const QJsonObject transaction = value.toObject();
        for (const char *key : {"change", "cid", "idx", "ts", "v"})
            EXPECT_TRUE(transaction.contains(QLatin1String(key))) << key;
        const QJsonObject change = transaction.value(QStringLiteral("change")).toObject();
        EXPECT_EQ(change.value(QStringLiteral("_id")).toString(), doc);
        deviceOf.insert(transaction.value(QStringLiteral("cid")).toString(), transaction.value(QStringLiteral("did")).toString());
        // A change need not carry a title, so only those that do are collected.
        if (change.contains(QStringLiteral("title")))
            titles << change.value(QStringLiteral("title")).toString();
    }
    EXPECT_TRUE(deviceOf.contains(clientA));
    EXPECT_TRUE(deviceOf.contains(clientB));
    EXPECT_EQ(deviceOf.value(clientA), a.library->deviceId());
    EXPECT_EQ(deviceOf.value(clientB), b.library->deviceId());
    // The first title must still be there after the retitling: the history holds the single
    // changes, not just the latest state.
    EXPECT_TRUE(titles.contains(QStringLiteral("Invoice 1")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Invoice 1 (corrected on B)")));

    // Asked on B, the same lines.
    const auto screenB = historyScreen(b.library);
    // Only the number of lines is compared, not their content or order. B needs no sync first,
    // because A saved nothing after B had opened the folder.
    EXPECT_EQ(historyOf(*screenB, QStringLiteral("?id=") + doc).value(QStringLiteral("transactions")).toArray().size(),
              history.value(QStringLiteral("transactions")).toArray().size());
    a.library->close();
    b.library->close();
}

INSTANTIATE_TEST_SUITE_P(Libraries, HistoryOfTwoInstallations,
                         ::testing::Values(HistoryRow{"plain", std::nullopt},
                                           HistoryRow{"sealed", QStringLiteral("correct horse battery")}),
                         [](const auto &info) { return std::string(info.param.name); });

class HistoryRoute : public librarytest::FreshLibraryTest
{
};

// Three cases on one screen; the teardown has to come last, since the route has no library to
// answer from afterwards.
TEST_F(HistoryRoute, AnswersForEveryAsk)
{
    const auto screen = historyScreen(opened.library);
    // The route looks for id, so a query with only uid counts as lacking its parameter and gets
    // 404.
    auto reply = webtest::call(screen->rest(), QStringLiteral("GET"), QStringLiteral("app-rest://l/history?uid=x"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_TRUE(reply->body.contains("Missing uid parameter"));

    // An id that is present but empty is no error: historyOf expects status 200, and the object
    // has no transactions and no current record.
    const QJsonObject empty = historyOf(*screen, QStringLiteral("?id="));
    EXPECT_EQ(empty.value(QStringLiteral("_id")).toString(), QString());
    EXPECT_TRUE(empty.value(QStringLiteral("transactions")).toArray().isEmpty());
    EXPECT_FALSE(empty.contains(QStringLiteral("current")));

    // A screen that has gone from its library.
    screen->pluginManager().teardownPlugins();
    // The route still answers after the teardown, with 404 and a reason, although the library
    // itself has not been closed.
    reply = webtest::call(screen->rest(), QStringLiteral("GET"), QStringLiteral("app-rest://l/history?id=x"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_TRUE(reply->body.contains("No library available"));
}

} // namespace
