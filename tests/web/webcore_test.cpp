// The web side's core without a web engine: the native routes as the
// transport hands them requests, the message bridge between a page and
// native code, the payload records, the plugins and the screen core.
#include "restcall.h"
#include "support/libraryfixture.h"

#include "foundation/librarychanges.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "web/appresthandler.h"
#include "web/bridgepayloads.h"
#include "web/qzmessagebridge.h"
#include "web/qzplugin.h"
#include "web/qzpluginmanager.h"
#include "web/vuebasecore.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using tavrel::web::AppRESTHandler;
using tavrel::web::AppRESTOperationPtr;
using tavrel::web::AppRESTReply;
using tavrel::web::appOrigin;

// A body that is no JSON object, or has no such key, gives an empty text through Qt's defaults, so
// a comparison with an expected error fails without a crash.
QString errorOf(const AppRESTReply &reply)
{
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString();
}

// --- Route keys and queries

struct RouteRow
{
    // Used as the test's name, so letters, digits and underscores, and unique in the table.
    const char *name;
    const char *method;
    const char *url;
    int status;      // 200: the route "GET_/env" answered
    const char *key; // what the route saw, or the error text
};

class RouteTable : public ::testing::TestWithParam<RouteRow>
{
};

// Both routes answer with the key they were found by, so the body of a 200 shows how method and
// path were normalised. A miss has no such body and is told by its error text.
TEST_P(RouteTable, KeyFromMethodAndPath)
{
    const RouteRow row = GetParam();
    AppRESTHandler handler;
    handler.addRoute(QStringLiteral("GET_/env"), [](const AppRESTOperationPtr &operation) {
        operation->respondJSON(operation->request().routeKey().toUtf8());
    });
    // The key holds a real space, so it can match only if the path was percent-decoded before the
    // lookup.
    handler.addRoute(QStringLiteral("GET_/a b"), [](const AppRESTOperationPtr &operation) {
        operation->respondJSON(operation->request().routeKey().toUtf8());
    });
    const auto reply = webtest::call(handler, QString::fromLatin1(row.method), QString::fromLatin1(row.url));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, row.status);
    if (row.status == 200) {
        EXPECT_EQ(reply->body, QByteArray(row.key));
    } else {
        EXPECT_EQ(errorOf(*reply), QString::fromLatin1(row.key));
    }
}

// The scheme's host and the query are left out of the key, a trailing slash is dropped and an
// empty method counts as GET. OPTIONS gets no special treatment: a preflight finds no route and
// ends in 404, as a POST to a GET route does.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTable,
    ::testing::Values(RouteRow{"queryAndHostPlayNoPart", "GET", "app-rest://elsewhere/env?x=1", 200, "GET_/env"},
                      RouteRow{"trailingSlash", "GET", "app-rest://localhost/env/", 200, "GET_/env"},
                      RouteRow{"noMethodIsGet", "", "app-rest://localhost/env", 200, "GET_/env"},
                      RouteRow{"percentDecoded", "GET", "app-rest://localhost/a%20b", 200, "GET_/a b"},
                      RouteRow{"postToGetRoute", "POST", "app-rest://localhost/env", 404, "Fail"},
                      RouteRow{"preflight", "OPTIONS", "app-rest://localhost/env", 404, "Fail"},
                      RouteRow{"unknownPath", "GET", "app-rest://localhost/nothing", 404, "Fail"}),
    [](const auto &info) { return std::string(info.param.name); });

struct QueryRow
{
    const char *name;
    const char *query;
    const char *expected; // "key=value;..." sorted
};

class QueryTable : public ::testing::TestWithParam<QueryRow>
{
};

// Looks at the parsed request alone, with no handler involved.
TEST_P(QueryTable, ItemsAsTheRouteSeesThem)
{
    const auto request = tavrel::web::AppRESTRequest::fromUrl(
        QStringLiteral("GET"), QUrl(QStringLiteral("app-rest://localhost/history?") + QString::fromLatin1(GetParam().query)),
        appOrigin());
    QStringList items;
    for (auto it = request.query.cbegin(); it != request.query.cend(); ++it)
        items << it.key() + QLatin1Char('=') + it.value();
    // Sorted so that the expected text doesn't depend on the order in which the container yields
    // its items.
    items.sort();
    EXPECT_EQ(items.join(QLatin1Char(';')), QString::fromLatin1(GetParam().expected));
}

// For a repeated key the last value stays, and an item without "=" disappears. Decoding comes
// after the split: in "name=a%20b%26c" the %26 becomes part of the value "a b&c" and doesn't start
// a second item.
INSTANTIATE_TEST_SUITE_P(Queries, QueryTable,
                         ::testing::Values(QueryRow{"laterReplaces", "uid=a&uid=b", "uid=b"},
                                           QueryRow{"bareItemIsDropped", "flag&uid=a", "uid=a"},
                                           QueryRow{"decoded", "name=a%20b%26c", "name=a b&c"}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Origins: only the application's own page reaches a route

struct OriginRow
{
    const char *name;
    const char *origin;
    int status;
};

class OriginTable : public ::testing::TestWithParam<OriginRow>
{
};

TEST_P(OriginTable, OnlyTheAppsOwnOriginIsServed)
{
    AppRESTHandler handler;
    // Atomic because routes run on a thread other than the one that reads the count here.
    std::atomic<int> ran{0};
    handler.addRoute(QStringLiteral("GET_/all"), [&ran](const AppRESTOperationPtr &operation) {
        ++ran;
        operation->respondJSON("[]");
    });
    const auto reply = webtest::call(handler, QStringLiteral("GET"), QStringLiteral("app-rest://localhost/all"),
                                     QString::fromLatin1(GetParam().origin));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, GetParam().status);
    // The status alone would not show whether the route had run before the refusal; the count
    // proves that a 403 is given without running it.
    EXPECT_EQ(ran.load(), GetParam().status == 200 ? 1 : 0);
    // Checked for served and refused origins alike: no reply may carry a field that opens it to
    // another origin.
    for (const auto &[key, value] : reply->headers)
        EXPECT_FALSE(key.toLower().startsWith("access-control")) << key.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Origins, OriginTable,
                         ::testing::Values(OriginRow{"appHttp", "app-http://localhost:8080", 200},
                                           OriginRow{"devServer", "http://localhost:8080", 403},
                                           OriginRow{"otherSite", "https://example.com", 403},
                                           OriginRow{"opaque", "null", 403},
                                           OriginRow{"none", "", 403},
                                           OriginRow{"filePage", "file://", 403}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Every request is answered exactly once

TEST(AppRESTHandler, JsonAnswerCarriesItsHeadersAndNoCrossOriginField)
{
    AppRESTHandler handler;
    handler.addRoute(QStringLiteral("GET_/all"), [](const AppRESTOperationPtr &operation) {
        operation->respondJSON(QByteArrayLiteral("[1,2]"));
    });
    const auto reply = webtest::call(handler, QStringLiteral("GET"), QStringLiteral("app-rest://localhost/all"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->contentType, QByteArray("application/json"));
    EXPECT_EQ(reply->body, QByteArray("[1,2]"));
    // The exact count guards against additional fields, which the lookups by name below would not
    // notice.
    ASSERT_EQ(reply->headers.size(), 4);
    // The length in bytes of the body "[1,2]".
    EXPECT_EQ(webtest::header(*reply, "Content-Length"), QByteArray("5"));
    EXPECT_EQ(webtest::header(*reply, "Cache-Control"), QByteArray("nocache, max-age=0"));
    // header() returns an empty value both for a missing field and for one without content, so
    // this line accepts either.
    EXPECT_EQ(webtest::header(*reply, "x-app-filename"), QByteArray());
}

// One way a route can behave and the single answer the transport must get for it. The route is a
// std::function, so rows can hold different lambdas.
struct BehaviourRow
{
    const char *name;
    std::function<void(const AppRESTOperationPtr &)> route;
    int status;
    // Null where the body is not an error; the text is not compared then.
    const char *error;
};

class AnswerTable : public ::testing::TestWithParam<BehaviourRow>
{
};

// Calls handle() directly and not through webtest::call(), because the number of answers has to be
// visible here. The callback refers to locals of this test, so the handler must be idle before the
// test returns.
TEST_P(AnswerTable, AnsweredOnce)
{
    AppRESTHandler handler;
    handler.addRoute(QStringLiteral("GET_/x"), GetParam().route);
    int answers = 0;
    std::optional<AppRESTReply> reply;
    handler.handle(tavrel::web::AppRESTRequest::fromUrl(QStringLiteral("GET"), QUrl(QStringLiteral("app-rest://l/x")), appOrigin()),
                   [&](const AppRESTReply &r) {
                       ++answers;
                       reply = r;
                   });
    const QDeadlineTimer deadline(5000);
    while (!reply && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Seeing the first answer is not enough. Waiting for the route to end and then running the
    // event loop once more gives a second answer the chance to arrive, and only after that does
    // the count of 1 mean something.
    ASSERT_TRUE(handler.waitForIdle(5000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(reply);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(reply->status, GetParam().status);
    if (GetParam().error) {
        EXPECT_EQ(errorOf(*reply), QString::fromUtf8(GetParam().error));
    }
}

// A missing answer is noticed when the last holder lets go of the operation, not when the route
// returns. That is why work handed to another thread may still answer with 200, while a route that
// keeps nothing, or whose thread ends without answering, gets 500. An exception becomes a 404 with
// its text as the error.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTable,
    ::testing::Values(
        BehaviourRow{"throws", [](const AppRESTOperationPtr &) { throw std::runtime_error("broken route"); }, 404,
                     "broken route"},
        BehaviourRow{"neverAnswers", [](const AppRESTOperationPtr &) {}, 500, "No answer"},
        BehaviourRow{"answersTwice",
                     [](const AppRESTOperationPtr &operation) {
                         // The first answer counts; the error after it is dropped, so the status
                         // stays 200.
                         operation->respondJSON("1");
                         operation->responseError(QStringLiteral("late"), 404);
                     },
                     200, nullptr},
        BehaviourRow{"dropsItsLaterWork",
                     [](const AppRESTOperationPtr &operation) {
                         // Work that was to answer later but was let go.
                         std::thread([held = operation] {}).join();
                     },
                     500, "No answer"},
        BehaviourRow{"answersLaterFromAnotherThread",
                     [](const AppRESTOperationPtr &operation) {
                         // The copy of the pointer in the lambda keeps the operation alive after
                         // the route has returned. Without it the request would end as "No
                         // answer".
                         std::thread([operation] { operation->respondJSON("{}"); }).detach();
                     },
                     200, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// The flag holds the route in the middle of its work until the request has been cancelled, so the
// test doesn't depend on timing.
TEST(AppRESTHandler, CancelledRequestGetsNoAnswer)
{
    AppRESTHandler handler;
    std::atomic<bool> release{false};
    handler.addRoute(QStringLiteral("GET_/slow"), [&release](const AppRESTOperationPtr &operation) {
        // Works only because handle() returns while the route is still running; on the calling
        // thread this loop would never end.
        while (!release)
            std::this_thread::yield();
        // The return value tells a route that its answer was not taken.
        EXPECT_FALSE(operation->respondJSON("[]"));
    });
    int answers = 0;
    const quint64 id = handler.handle(
        tavrel::web::AppRESTRequest::fromUrl(QStringLiteral("GET"), QUrl(QStringLiteral("app-rest://l/slow")), appOrigin()),
        [&answers](const AppRESTReply &) { ++answers; });
    // Must come before the release, or the route could answer before the cancellation.
    handler.cancel(id);
    release = true;
    // Waits for the route's end and then runs the event loop, so that an answer still on its way
    // would be counted before the check for zero.
    ASSERT_TRUE(handler.waitForIdle(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

// --- The message bridge

TEST(QzMessageBridge, EventsWaitForThePagesFirstMessageThenFollowItsOwn)
{
    // Three events are emitted before the page has spoken, and the handler of its first message
    // emits a fourth. The bridge has to send that fourth one first and then the held ones in the
    // order they were emitted.
    tavrel::web::QzMessageBridge bridge;
    QSignalSpy events(&bridge, &tavrel::web::QzMessageBridge::eventForPage);
    bridge.on(QStringLiteral("ready"), [&bridge](const std::optional<QString> &) {
        bridge.emitEvent(QStringLiteral("answer"), QStringLiteral("{\"a\":1}"));
    });
    bridge.emitEvent(QStringLiteral("one"), QStringLiteral("1"));
    bridge.emitEvent(QStringLiteral("two"));
    bridge.emitEvent(QStringLiteral("three"), QStringLiteral("[3]"));
    // Runs the loop so that the zero below means the events are held back, not merely queued for
    // delivery.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.count(), 0);
    EXPECT_FALSE(bridge.isReady());

    // A message without a value. Its handler emits "answer" while it is being received, before the
    // held events go out.
    bridge.receive({{QStringLiteral("name"), QStringLiteral("ready")}});
    // One event from the handler and the three held ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 4; }, 5000));
    QStringList order;
    for (const auto &event : events)
        order << event.at(0).toString() + QLatin1Char('=') + event.at(1).toString();
    // An event emitted without a value reaches the page as the text "null".
    EXPECT_EQ(order, (QStringList{"answer={\"a\":1}", "one=1", "two=null", "three=[3]"}));

    // The bridge is ready now, yet the count is still 4 right after the emit; the fifth event
    // arrives once the event loop runs.
    bridge.emitEvent(QStringLiteral("later"));
    EXPECT_EQ(events.count(), 4) << "an event never runs page script inside its emitter";
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 5; }, 5000));
}

struct FirstMessageRow
{
    const char *name;
    const char *body; // JSON object
};

class FirstMessageTable : public ::testing::TestWithParam<FirstMessageRow>
{
};

// What opens the bridge is that a message came, not what it says. If a bad first message left it
// closed, the held events would wait for ever.
TEST_P(FirstMessageTable, AnyFirstMessageMakesTheBridgeReady)
{
    librarytest::LogScope logs;
    tavrel::web::QzMessageBridge bridge;
    QSignalSpy events(&bridge, &tavrel::web::QzMessageBridge::eventForPage);
    // The exception must stay inside receive(); if it got out, neither the readiness nor the held
    // event would be reached here.
    bridge.on(QStringLiteral("boom"), [](const std::optional<QString> &) { throw std::runtime_error("kaput"); });
    bridge.emitEvent(QStringLiteral("held"));
    bridge.receive(QJsonDocument::fromJson(GetParam().body).object());
    // Holds as soon as receive() returns, without running the event loop; only the delivery of
    // events is deferred.
    EXPECT_TRUE(bridge.isReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 5000));
}

// Four messages that no handler completes: one without a name, one with nothing in it, one nobody
// listens for and one whose handler throws.
INSTANTIATE_TEST_SUITE_P(
    FirstMessages, FirstMessageTable,
    ::testing::Values(FirstMessageRow{"withoutName", R"({"value":"x"})"}, FirstMessageRow{"empty", "{}"},
                      FirstMessageRow{"unknownCommand", R"({"name":"nobody"})"},
                      FirstMessageRow{"throwingHandler", R"({"name":"boom"})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Registering a command again replaces its handler, so the first list has to stay empty.
TEST(QzMessageBridge, ValueOnlyAsTextAndTheLaterHandlerWins)
{
    librarytest::LogScope logs;
    tavrel::web::QzMessageBridge bridge;
    QList<std::optional<QString>> first, second;
    bridge.on(QStringLiteral("cmd"), [&first](const std::optional<QString> &v) { first << v; });
    bridge.on(QStringLiteral("cmd"), [&second](const std::optional<QString> &v) { second << v; });
    EXPECT_TRUE(logs.log->contains(QStringLiteral("Handler on cmd 1")));
    // An object as value is not turned into text: the handler is still called, but with no value.
    // A page has to send its payload as a JSON string, as the next message does.
    bridge.receive(QJsonDocument::fromJson(R"({"name":"cmd","value":{"id":"x"}})").object());
    bridge.receive(QJsonDocument::fromJson(R"({"name":"cmd","value":"{\"id\":\"x\"}"})").object());
    EXPECT_TRUE(first.isEmpty());
    // Asserted, as the two reads by index below need both entries.
    ASSERT_EQ(second.size(), 2);
    EXPECT_FALSE(second.at(0).has_value());
    EXPECT_EQ(second.at(1), QStringLiteral("{\"id\":\"x\"}"));

    bridge.on(QStringLiteral("boom"), [](const std::optional<QString> &) { throw std::runtime_error("kaput"); });
    bridge.receive({{QStringLiteral("name"), QStringLiteral("boom")}});
    EXPECT_TRUE(logs.log->contains(QStringLiteral("#bridge #server Some problem inside task 'boom': kaput")));
    // After a handler has thrown, the bridge goes on serving messages; this one, without a value,
    // is the third call.
    bridge.receive({{QStringLiteral("name"), QStringLiteral("cmd")}});
    EXPECT_EQ(second.size(), 3);
}

// The value is placed in the script as it is, so it has to be valid JSON already; a missing one is
// written as null. The name goes between single quotes.
TEST(QzMessageBridge, EventScriptForThePage)
{
    EXPECT_EQ(tavrel::web::QzMessageBridge::eventScript(QStringLiteral("ready"), std::nullopt),
              QStringLiteral("window.qzAppInterface('ready', null)"));
    EXPECT_EQ(tavrel::web::QzMessageBridge::eventScript(QStringLiteral("updateHistory"), QStringLiteral("{\"id\":\"D\"}")),
              QStringLiteral("window.qzAppInterface('updateHistory', {\"id\":\"D\"})"));
}

// --- Payload records

struct DecodeRow
{
    const char *name;
    std::function<QString(const std::optional<QString> &)> decode; // empty: decoded, else the error
    std::optional<QString> value;
    const char *result; // a printout of the record, or the error's start
};

class DecodeTable : public ::testing::TestWithParam<DecodeRow>
{
};

// The record type is named by the caller, the printer's type is deduced. The function it returns
// prints a decoded record or turns a BridgError into "error: " and its message. Any other
// exception passes through and fails the test.
template <typename Record, typename Print>
std::function<QString(const std::optional<QString> &)> decoding(Print print)
{
    return [print](const std::optional<QString> &value) {
        try {
            return print(tavrel::web::decodeBridgePayload<Record>(value));
        } catch (const tavrel::web::BridgError &error) {
            return QStringLiteral("error: ") + error.message();
        }
    };
}

const auto tree = decoding<tavrel::web::BridgeOnSelectTreeItemInfo>([](const tavrel::web::BridgeOnSelectTreeItemInfo &i) {
    return i.id + QLatin1Char('|') + i.type.value_or(QStringLiteral("<none>")) + QLatin1Char('|') +
           (i.alt ? QStringLiteral("alt") : QStringLiteral("plain"));
});
// Prints the version as a number, so the rows with "1" and 1.5 would show up here as text if the
// decoder let them pass.
const auto ready = decoding<tavrel::web::BridgeOnReadyInfo>(
    [](const tavrel::web::BridgeOnReadyInfo &i) { return QString::number(i.version) + QLatin1Char('|') + i.app; });

TEST_P(DecodeTable, FixedKeys)
{
    const QString result = GetParam().decode(GetParam().value);
    // Compares the start alone, since the detail after "Decoding error: " is not fixed by the
    // table. For a decoded record, text after the expected part would pass too.
    EXPECT_TRUE(result.startsWith(QString::fromUtf8(GetParam().result))) << result.toStdString();
}

// "type" may be missing but "alt" may not, and unknown keys are ignored. A version has to be a
// whole JSON number: neither the text "1" nor 1.5 is converted. No value at all has an error of
// its own, apart from text that can't be decoded.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DecodeTable,
    ::testing::Values(DecodeRow{"treeWithoutType", tree, QStringLiteral(R"({"id":"U1","alt":false})"), "U1|<none>|plain"},
                      DecodeRow{"treeTypeNull", tree, QStringLiteral(R"({"id":"U1","type":null,"alt":true})"), "U1|<none>|alt"},
                      DecodeRow{"treeTyped", tree, QStringLiteral(R"({"id":"U1","type":"tags","alt":true})"), "U1|tags|alt"},
                      DecodeRow{"treeWithoutAlt", tree, QStringLiteral(R"({"id":"U1"})"), "error: Decoding error: "},
                      DecodeRow{"readyExtraKey", ready, QStringLiteral(R"({"version":1,"app":"dash","x":2})"), "1|dash"},
                      DecodeRow{"readyVersionAsText", ready, QStringLiteral(R"({"version":"1","app":"dash"})"),
                                "error: Decoding error: "},
                      DecodeRow{"readyFraction", ready, QStringLiteral(R"({"version":1.5,"app":"dash"})"),
                                "error: Decoding error: "},
                      DecodeRow{"noValue", ready, std::nullopt, "error: Invalid JSON string"},
                      DecodeRow{"notJson", ready, QStringLiteral("{version"), "error: Decoding error: "},
                      DecodeRow{"array", ready, QStringLiteral("[1]"), "error: Decoding error: "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BridgePayloads, OptionalKeysAreLeftOutAndEnvHasThirteen)
{
    // Left as constructed: the unset title gives no key, while the two empty lists are still
    // written, as empty arrays.
    tavrel::web::BridgeEmitDashboardSelectionChangedInfo selection;
    const QJsonObject plain = QJsonDocument::fromJson(tavrel::web::encodeBridgePayload(selection).toUtf8()).object();
    EXPECT_EQ(plain.keys(), (QStringList{"items", "itemsPrevious"}));
    EXPECT_TRUE(plain.value(QStringLiteral("items")).isArray());
    selection.title = QStringLiteral("March");
    selection.items = {QStringLiteral("A"), QStringLiteral("B")};
    // There and back through the text form, to show that encoder and decoder agree on the keys.
    const auto back = tavrel::web::decodeBridgePayload<tavrel::web::BridgeEmitDashboardSelectionChangedInfo>(
        tavrel::web::encodeBridgePayload(selection));
    EXPECT_EQ(back.items, selection.items);
    EXPECT_EQ(back.title, selection.title);

    tavrel::web::BridgeEnvResponse env;
    env.systemColors = {{QStringLiteral("accent"), QStringLiteral("#3366ff")}};
    const QJsonObject written = tavrel::web::bridgePayloadObject(env);
    // Only the colours were set, so the other keys are written with their initial values. The
    // number has to change together with the fields of the record.
    EXPECT_EQ(written.size(), 13);
    EXPECT_EQ(written.value(QStringLiteral("systemColors")).toObject().value(QStringLiteral("accent")).toString(),
              QStringLiteral("#3366ff"));
}

// --- Plugins

class RecordingPlugin : public tavrel::web::QzPlugin
{
public:
    RecordingPlugin(tavrel::web::VueBaseCore &screen, const QString &name, QStringList &setups)
        : QzPlugin(screen, name), m_setups(setups)
    {
    }
    void setupPlugin() override { m_setups << name(); }

private:
    QStringList &m_setups;
};

TEST(QzPluginManager, RefusesASecondOfOneNameAndTearsDownInOrder)
{
    librarytest::LogScope logs;
    tavrel::web::VueBaseCore screen({});
    QStringList setups;
    // Holds the plugins beyond the life of the manager, so that their contexts can be read after
    // it is gone. Declared after the screen and the list, it is destroyed before both, which the
    // plugins refer to.
    std::vector<std::shared_ptr<RecordingPlugin>> made;
    {
        tavrel::web::QzPluginManager manager;
        // The third is a separate object with the name of the first; the manager must go by the
        // name and not by the pointer.
        for (const char *name : {"PluginA", "PluginB", "PluginA"})
            made.push_back(std::make_shared<RecordingPlugin>(screen, QString::fromLatin1(name), setups));
        for (const auto &plugin : made)
            manager.setupPlugin(plugin);
        // The refused plugin is not set up: its name is missing from the list a second time, and
        // the log tells of it once.
        EXPECT_EQ(setups, (QStringList{"PluginA", "PluginB"}));
        EXPECT_EQ(logs.log->lines().count(QStringLiteral("Plugin PluginA is already registered.")), 1);
        EXPECT_EQ(manager.plugins().size(), 2u);
        EXPECT_EQ(made[0]->context(), &screen);
    }
    // Releasing the manager tore its plugins down; the refused one was never its.
    EXPECT_EQ(made[0]->context(), nullptr);
    // The second accepted plugin lost its context as well, not just the first.
    EXPECT_EQ(made[1]->context(), nullptr);
    // Its context came from its own constructor, and the manager that refused it left that
    // untouched.
    EXPECT_EQ(made[2]->context(), &screen);
}

// --- The screen core

// A saved set of documents whose titles changed, as the sync announces it.
QVariant savedSet(const QStringList &uids)
{
    tavrel::foundation::LibraryChanges changes;
    // Each record carries its uid, its kind of record, the kind of change and the names of the
    // changed fields, here the title.
    for (const QString &uid : uids)
        changes.records.push_back({uid, QStringLiteral("DocumentSchema"), tavrel::foundation::LibraryChanges::Kind::updated,
                                   {QStringLiteral("title")}});
    return QVariant::fromValue(changes);
}

// The values of the events of one name the page was sent.
QStringList valuesOf(const QSignalSpy &events, const QString &name)
{
    // Keeps the order in which the events were sent. An event without a value appears as "null",
    // so the size of the list is also the number of events.
    QStringList values;
    for (const auto &event : events)
        if (event.at(0).toString() == name)
            values << event.at(1).toString();
    return values;
}

// Posts three sets of changes and one text in a row without running the event loop in between, so
// the screen can gather them before it tells the page.
TEST(VueBaseCore, BurstOfChangesIsAnnouncedOnceAndCollected)
{
    tavrel::web::VueBaseCore screen({});
    screen.setupWebView();
    QSignalSpy events(screen.bridge(), &tavrel::web::QzMessageBridge::eventForPage);
    // Makes the bridge ready; until then the announcement would be held back and not reach the
    // spy.
    screen.bridge()->receive({{QStringLiteral("name"), QStringLiteral("ready")}});
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    center.post(tavrel::foundation::qz_didUpdateRecords, savedSet({QStringLiteral("a")}));
    center.post(tavrel::foundation::qz_didUpdateRecords, savedSet({QStringLiteral("a"), QStringLiteral("b")}));
    // A single text is no set of changes.
    center.post(tavrel::foundation::qz_didUpdateRecords, QStringLiteral("x"));
    center.post(tavrel::foundation::qz_didUpdateRecords, savedSet({QStringLiteral("c")}));
    // Reads the spy anew at each call, so it can serve as the condition of the wait.
    const auto updates = [&] { return valuesOf(events, QStringLiteral("updatesAvailable")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates().size() == 1; }, 5000));
    // The announcement says only that there is something new, not what; the uids are collected on
    // the native side.
    EXPECT_EQ(updates(), QStringList{QStringLiteral("null")});
    // The union of {a}, {a, b} and {c}: a repeated uid appears once, and the text "x" left nothing
    // behind.
    EXPECT_EQ(screen.changedRecords().take(), (QSet<QString>{"a", "b", "c"}));
}

TEST(VueBaseCore, ReadyTellsTheDeviceEachTimeAndCleanupIsOnce)
{
    librarytest::LogScope logs;
    tavrel::web::VueBaseCore screen({});
    screen.setupWebView();
    // A guarded pointer, which turns null by itself if the bridge is destroyed and so can't dangle
    // after the cleanup.
    QPointer<tavrel::web::QzMessageBridge> bridge = screen.bridge();
    QSignalSpy events(bridge.data(), &tavrel::web::QzMessageBridge::eventForPage);
    // No handler for "hello" is registered here, which doesn't matter: any first message opens the
    // bridge.
    bridge->receive({{QStringLiteral("name"), QStringLiteral("hello")}});
    // Called twice on purpose: each call sends its own "ready", as a page that was loaded again
    // needs the information once more.
    screen.pageBecameVisible();
    screen.pageBecameVisible();
    const auto readies = [&] { return valuesOf(events, QStringLiteral("ready")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return readies().size() == 2; }, 5000));
    // Taken from the second event, to show that the repeated one carries the full record too.
    const auto info = tavrel::web::decodeBridgePayload<tavrel::web::NativeInfo>(readies().at(1));
    EXPECT_EQ(info.osVersion, QStringLiteral("1"));
    EXPECT_EQ(info.clientId, QStringLiteral("1"));
    EXPECT_FALSE(info.deviceId.isEmpty());

    // Gives the cleanup something to discard; without it the check for an empty set below would
    // prove nothing.
    screen.collectChanges({QStringLiteral("a")});
    screen.performCleanup();
    // The second call must do nothing, which the single line in the log shows.
    screen.performCleanup();
    EXPECT_EQ(logs.log->lines().count(QStringLiteral("#web performCleanup complete")), 1);
    EXPECT_EQ(screen.bridge(), nullptr);
    EXPECT_TRUE(screen.changedRecords().isEmpty());
    EXPECT_TRUE(screen.pluginManager().plugins().empty());
    // Posted after the cleanup: a screen still listening would collect "late".
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didUpdateRecords,
                                                                   savedSet({QStringLiteral("late")}));
    // Counted before the event loop runs, so that an event sent during the loop shows up as a
    // difference below.
    const int sent = int(events.count());
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.changedRecords().isEmpty());
    EXPECT_EQ(events.count(), sent);
}

} // namespace
