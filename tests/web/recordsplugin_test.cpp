// The records plugin over a real open library: the page's first read of all
// live records, and after an announcement exactly the changed ones, with no
// change lost to a request the page gave up on.
#include "restcall.h"
#include "support/libraryfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "sync/qzsyncmanager.h"
#include "web/appresthandler.h"
#include "web/qzmessagebridge.h"
#include "web/vuebasecore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

using tavrel::web::VueBaseCore;

// Keys the records by _id, so size() counts distinct ids and a repeated record would not show. It
// uses EXPECT and an early return because GoogleTest's ASSERT macros only work in functions
// returning void; after a failure the caller goes on with an empty hash.
QHash<QString, QJsonObject> recordsOf(const std::optional<tavrel::web::AppRESTReply> &reply)
{
    QHash<QString, QJsonObject> records;
    EXPECT_TRUE(reply);
    if (!reply)
        return records;
    EXPECT_EQ(reply->status, 200) << reply->body.toStdString();
    const QJsonDocument document = QJsonDocument::fromJson(reply->body);
    EXPECT_TRUE(document.isArray()) << reply->body.toStdString();
    for (const QJsonValue &value : document.array())
        records.insert(value.toObject().value(QStringLiteral("_id")).toString(), value.toObject());
    return records;
}

class RecordsPlugin : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        // Has to come first: the base opens the library that the services below share with the
        // screen.
        FreshLibraryTest::SetUp();
        ASSERT_TRUE(opened.library && opened.library->isReady());
        tavrel::web::WebAppServices services;
        services.library = opened.library;
        screen = std::make_unique<VueBaseCore>(services);
        screen->setupWebView();
    }
    // Drops the screen while the fixture still holds the library; it also works if SetUp() stopped
    // before making one.
    void TearDown() override { screen.reset(); }

    // The path must start with a slash, since it is put directly behind the host.
    std::optional<tavrel::web::AppRESTReply> get(const QString &path)
    {
        return webtest::call(screen->rest(), QStringLiteral("GET"), QStringLiteral("app-rest://localhost") + path);
    }

    std::unique_ptr<VueBaseCore> screen;
};

TEST_F(RecordsPlugin, AllAndUpdatesFromTheStore)
{
    const QString kept = librarytest::addDocument(library(), QStringLiteral("Office chairs"));
    const QString trashed = librarytest::addDocument(library(), QStringLiteral("Train tickets"));
    tavrel::model::DocumentSchema::qzGetRecord(library().moc().get(), trashed)->setQzIsDeleted(true);
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    // The saves' own announcements arrive first, so that only what this test
    // collects is in the collection: the trashing's file stored and the
    // versions stamped for it saved too, which announces the record again.
    library().sync()->waitForWrites();
    // take() empties the collection, so each round's uids are united here; the two documents may
    // be announced in different rounds.
    QSet<QString> announced;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents();
            announced.unite(screen->changedRecords().take());
            return announced.contains(kept) && announced.contains(trashed);
        },
        5000));

    const auto all = recordsOf(get(QStringLiteral("/all")));
    EXPECT_TRUE(all.contains(kept));
    EXPECT_FALSE(all.contains(trashed));

    screen->collectChanges({trashed, kept, QStringLiteral("no-longer-stored")});
    // Reading all records leaves the collection for the next update.
    recordsOf(get(QStringLiteral("/all")));
    const auto updates = recordsOf(get(QStringLiteral("/updates")));
    // Three uids went in and two records come out: the made-up one has no record. The trashed one,
    // absent from /all, is sent here marked as _deleted.
    EXPECT_EQ(updates.size(), 2);
    EXPECT_TRUE(updates.value(trashed).value(QStringLiteral("_deleted")).toBool());
    EXPECT_TRUE(screen->changedRecords().isEmpty()) << "a uid no longer stored is not kept";
    // The request before took the collection, so a second one with no change between answers an
    // empty array.
    EXPECT_TRUE(recordsOf(get(QStringLiteral("/updates"))).isEmpty());
}

// Follows a save the whole way: the page is told by an event, then fetches. The uid must already
// be collected when updatesAvailable goes out, or a page that asks at once would miss it.
TEST_F(RecordsPlugin, SavedChangeIsAnnouncedAndFetched)
{
    QSignalSpy events(screen->bridge(), &tavrel::web::QzMessageBridge::eventForPage);
    screen->bridge()->receive({{QStringLiteral("name"), QStringLiteral("ready")}});
    const QString uid = librarytest::addDocument(library(), QStringLiteral("Printer paper"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto &event : events)
                if (event.at(0).toString() == QStringLiteral("updatesAvailable"))
                    return true;
            return false;
        },
        5000));
    EXPECT_TRUE(recordsOf(get(QStringLiteral("/updates"))).contains(uid));
}

TEST_F(RecordsPlugin, UpdatesTheTransportGaveUpOnArePutBack)
{
    const QString uid = librarytest::addDocument(library(), QStringLiteral("Desk lamp"));
    screen->collectChanges({uid});
    librarytest::LogScope logs;
    int answers = 0;
    // Calls the handler directly because the test needs the request's id to cancel it while it is
    // still under way.
    const quint64 id = screen->rest().handle(
        tavrel::web::AppRESTRequest::fromUrl(QStringLiteral("GET"), QUrl(QStringLiteral("app-rest://localhost/updates")),
                                             tavrel::web::appOrigin()),
        [&answers](const tavrel::web::AppRESTReply &) { ++answers; });
    // The route has started and waits for the main thread, which this test
    // holds: the page stops the request before the records are taken.
    const QDeadlineTimer deadline(5000);
    // Yields without running the event loop. Processing events here would let the waiting route go
    // on and take the records before the cancel.
    while (!logs.log->contains(QStringLiteral("GET /updates nil")) && !deadline.hasExpired())
        std::this_thread::yield();
    // The loop also ends at the deadline, so this tells a started route from a timeout.
    ASSERT_TRUE(logs.log->contains(QStringLiteral("GET /updates nil")));
    screen->rest().cancel(id);
    ASSERT_TRUE(screen->rest().waitForIdle(5000));
    // Runs what may still be queued for the main thread, so that a late answer or a late take
    // would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(screen->changedRecords().take(), QSet<QString>{uid});
    // The check above emptied the collection by taking it, so the uid is added again to show that
    // a later request still delivers it.
    screen->collectChanges({uid});
    EXPECT_TRUE(recordsOf(get(QStringLiteral("/updates"))).contains(uid));
}

// Both routes must answer a valid empty array when there is no store to read. The uid collected
// beforehand has to survive the /updates request, which would otherwise take it without being able
// to send its record.
TEST(RecordsPluginWithoutLibrary, AnswersEmptyArrays)
{
    VueBaseCore screen({});
    screen.setupWebView();
    screen.collectChanges({QStringLiteral("a")});
    for (const char *path : {"/all", "/updates"}) {
        const auto reply = webtest::call(screen.rest(), QStringLiteral("GET"),
                                         QStringLiteral("app-rest://localhost") + QLatin1String(path));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, QByteArray("[]"));
    }
    EXPECT_FALSE(screen.changedRecords().isEmpty()) << "without a library the collection stays";
}

} // namespace
