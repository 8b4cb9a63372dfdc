/*
 * Runs real scripts through JavascriptApi and checks both the returned values and the log lines.
 * The fixture writes a script into a fresh directory once, and the tests then create their own
 * JavascriptApi instances from it by name. A plain call takes the function's return value, while a
 * blocking call hands the script resolve and reject and waits for an outcome, which is why those
 * calls go through offMainThread. Native data objects keep their bytes in the process-wide
 * DataRegistry under an id, so tests that store bytes there also see to their removal.
 */
#include "recognition/dataregistry.h"
#include "recognition/javascriptapi.h"
#include "recognition/jscore_p.h"

#include "common/logcapture.h"
#include "scriptfixture.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <thread>

using namespace tavrel::recognition;
using testsupport::LogCapture;

using testsupport::offMainThread;

namespace {

// The functions fall into two groups. Those called plainly answer through their return value;
// those with resolve and reject parameters answer through these, and what they return is ignored,
// as resolveWith shows. Parameter order matters: a blocking call puts resolve and reject before
// the caller's own arguments. In chunks, the pairs are offset and length, and its result holds
// seven entries from the loop plus one requested after cleanup.
const char *kScript = R"JS(
function echo(a, b) { return { a: a, b: b, list: [1, "two", null, true], nested: { x: 1.5 } }; }
function nothing() { return undefined; }
function nullish() { return null; }
function notObject() { return 42; }
function thrower() { throw new Error("boom"); }
function spin() { for (;;) {} }
function resolveWith(resolve, reject, v) { resolve(v); return "ignored"; }
function resolveNull(resolve) { resolve(null); }
function rejectBare(resolve, reject) { reject(); }
function rejectWhy(resolve, reject) { reject("bad input"); }
function never(resolve, reject) {}
function throwFirst(resolve) { throw new Error("early"); }
function resolveThenThrow(resolve) { resolve({ first: true }); throw new Error("late"); }
function seen(resolve, reject, a, b) { resolve({ types: [typeof resolve, typeof reject], a: a, b: b }); }
async function asyncWork(resolve, reject, n) { const v = await Promise.resolve(n * 2); resolve({ v: v }); }
function log(level) { nativeLogInfo(level, "tagX", "hello from script"); return {}; }
function chunks(resolve, reject, obj) {
  const parts = [];
  for (const [o, l] of [[0, 4], [8, 4], [10, 1], [0, 0], [-1, 2], [0, -1], [2, 1e300]]) {
    const c = obj.getChunk(o, l);
    parts.push(c === null ? null : [c.data, c.offset, c.actualLength]);
  }
  obj.cleanup();
  parts.push(obj.getChunk(0, 1));
  resolve({ id: obj.id, size: obj.size, parts: parts });
}
)JS";

// The script directory is static state of JavascriptApi, set for the whole suite, so a test that
// needs another script adds a file under a new name instead of switching directories.
class ScriptEngine : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The file has to exist before a test constructs
    // an api, because the constructor is what loads the script.
    static void SetUpTestSuite()
    {
        dir = testsupport::freshDir(QStringLiteral("scripts"));
        test::writeScript(dir, QStringLiteral("engine"), kScript);
        JavascriptApi::setScriptDirectory(dir);
    }
    // Static because SetUpTestSuite has no fixture object to store it in; ScriptLoading also reads
    // it to add and remove files.
    static inline QString dir;
};

} // namespace

TEST_F(ScriptEngine, SynchronousCallConvertsArgumentsAndResult)
{
    JavascriptApi api(QStringLiteral("engine"));
    ASSERT_TRUE(api.isInitialized());
    // The text mixes a two-byte UTF-8 letter with an emoji outside the basic plane, so a
    // conversion that loses surrogate pairs or treats the text as Latin-1 shows up in the
    // comparison below.
    const auto r = api.call(QStringLiteral("echo"), {QStringLiteral("ä/😀"), QVariantMap{{QStringLiteral("k"), 3}}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(QStringLiteral("a")).toString(), QStringLiteral("ä/😀"));
    EXPECT_EQ(r->value(QStringLiteral("b")).toMap().value(QStringLiteral("k")).toInt(), 3);
    const QVariantList list = r->value(QStringLiteral("list")).toList();
    ASSERT_EQ(list.size(), 4);
    // A null inside an array keeps its place as a null entry; dropping it would make the list
    // three long and shift the true after it.
    EXPECT_TRUE(list[2].isNull());
    EXPECT_EQ(r->value(QStringLiteral("nested")).toMap().value(QStringLiteral("x")).toDouble(), 1.5);
}

// Every row must give no result, but the reasons differ: no such function, no value returned, a
// value that is not an object, or an exception. The log line tells them apart.
TEST_F(ScriptEngine, SynchronousFailuresGiveNoResult)
{
    JavascriptApi api(QStringLiteral("engine"));
    struct Row
    {
        const char *method;
        const char *logged; // nullptr: no line expected
    };
    const Row rows[] = {
        {"missing", "#js Method with name missing not found"},
        {"nothing", "#js Method with name nothing did not return a result"},
        {"nullish", "#js Method with name nullish did not return a result"},
        {"notObject", nullptr},
        {"thrower", "#js runtime exception: Error: boom"},
    };
    for (const Row &row : rows) {
        // A new capture for each row keeps a line logged by an earlier method from satisfying this
        // one.
        LogCapture log;
        EXPECT_FALSE(api.call(QString::fromLatin1(row.method), {})) << row.method;
        if (row.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(row.logged))) << row.method;
        }
        // After creation an exception is only a runtime warning.
        EXPECT_FALSE(log.contains(QStringLiteral("initialization failed"))) << row.method;
    }
}

TEST_F(ScriptEngine, RunawayScriptIsStoppedByTheTimeLimit)
{
    JavascriptApi api(QStringLiteral("engine"));
    // The limit has to be set before the call, since spin never returns by itself. The five-second
    // bound below is deliberately far above 0.2 so that a slow machine does not fail the test,
    // while a missing limit still cannot pass.
    api.setExecutionTimeLimit(0.2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(api.call(QStringLiteral("spin"), {}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The context stays usable afterwards.
    EXPECT_TRUE(api.call(QStringLiteral("echo"), {1, 2}));
}

TEST_F(ScriptEngine, BlockingCallOutcomes)
{
    struct Row
    {
        const char *method;
        QVariantList args;
        bool hasResult;
        // Each of these fragments must appear in the log; an empty list makes no demand, so a
        // successful row does not prove that nothing was logged.
        std::vector<const char *> logged;
    };
    // A failure usually leaves its cause and then the outcome: throwFirst logs the exception
    // itself and then the error that ends the call. The never row settles nothing, so it ends
    // through the timeout and makes this test slow.
    const std::vector<Row> rows = {
        {"resolveWith", {QVariantMap{{QStringLiteral("v"), 1}}}, true, {}},
        {"resolveWith", {7}, true, {}}, // no dictionary form: an empty result
        {"resolveNull", {}, false, {"#js resolve called with undefined or null value", "#js Error: error(\"JavaScript returned undefined or null\")"}},
        {"rejectBare", {}, false, {"#js Error: reject(\"unknown rejection\")"}},
        {"rejectWhy", {}, false, {"#js Error: reject(\"bad input\")"}},
        {"never", {}, false, {"#js JavaScript method 'never' timed out after 10 seconds"}},
        {"throwFirst", {}, false, {"#js exception: Error: early", "#js Error: error(\"Error: early\")"}},
        {"missing", {}, false, {"#js JavaScript method 'missing' not found in context"}},
        {"asyncWork", {21}, true, {}},
    };
    // Each row gets its own api, so a call that timed out or threw cannot influence the next row.
    for (const Row &row : rows) {
        JavascriptApi api(QStringLiteral("engine"));
        LogCapture log;
        // The lambda captures by reference, which works because r needs the finished result before
        // the loop can go on and destroy api.
        const auto r = offMainThread([&] { return api.callBlockingReturningObject(QString::fromLatin1(row.method), row.args); });
        EXPECT_EQ(r.has_value(), row.hasResult) << row.method;
        for (const char *line : row.logged)
            EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << row.method << ": " << line;
    }
}

// Three properties of a blocking call: the first outcome stands, resolve and reject come ahead of
// the caller's arguments, and a resolve that happens after an await is still received.
TEST_F(ScriptEngine, BlockingCallKeepsFirstOutcomeAndSeesResolveRejectFirst)
{
    JavascriptApi api(QStringLiteral("engine"));
    // The script resolves with first set to true and then throws. The exception comes after the
    // outcome is settled, so it must not turn the result into a failure.
    const auto first = offMainThread([&] { return api.callBlockingReturningObject(QStringLiteral("resolveThenThrow"), {}); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->value(QStringLiteral("first")).toBool());
    const auto seen = offMainThread([&] { return api.callBlockingReturningObject(QStringLiteral("seen"), {QStringLiteral("x"), 2}); });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->value(QStringLiteral("types")).toStringList(), (QStringList{QStringLiteral("function"), QStringLiteral("function")}));
    EXPECT_EQ(seen->value(QStringLiteral("a")).toString(), QStringLiteral("x"));
    EXPECT_EQ(seen->value(QStringLiteral("b")).toInt(), 2);
    const auto async = offMainThread([&] { return api.callBlockingReturningObject(QStringLiteral("asyncWork"), {21}); });
    // The script doubles its argument in a promise before resolving, so 21 comes back as 42. An
    // engine that did not run the continuation would never reach resolve.
    EXPECT_EQ(async->value(QStringLiteral("v")).toInt(), 42);
}

TEST_F(ScriptEngine, BlockingCallRefusesTheMainThread)
{
    JavascriptApi api(QStringLiteral("engine"));
    LogCapture log;
    // Called directly, without offMainThread, because the test body itself runs on the main
    // thread. The script function would resolve at once, so the missing result comes from the
    // refusal and not from the script.
    EXPECT_FALSE(api.callBlockingReturningObject(QStringLiteral("resolveWith"), {QVariantMap{}}));
    EXPECT_TRUE(log.contains(QStringLiteral("#js callBlockingReturningObject should not be called on the main thread!")));
}

TEST_F(ScriptEngine, NativeLogInfoCarriesTagAndClearName)
{
    JavascriptApi api(QStringLiteral("engine"), QStringLiteral("js-features"));
    LogCapture log;
    // The level travels through the script as an ordinary number: 31 goes in and 0x1F, the same
    // value, is expected in the captured line.
    api.call(QStringLiteral("log"), {31});
    const auto line = log.find(QStringLiteral("hello from script"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, 0x1F);
    // The script's tag fills both file and context, the second constructor argument fills
    // function, and the line number is -1 since a script message has no native source line.
    EXPECT_EQ(line->file, QStringLiteral("tagX"));
    EXPECT_EQ(line->context, QStringLiteral("tagX"));
    EXPECT_EQ(line->function, QStringLiteral("js-features"));
    EXPECT_EQ(line->line, -1);
}

// Each block uses a script name of its own because loaded scripts are cached beyond the life of
// one JavascriptApi; reusing a name could return an earlier block's source.
TEST_F(ScriptEngine, ScriptLoading)
{
    {
        // Served from the cache even after the file is gone.
        test::writeScript(dir, QStringLiteral("cached"), "function f(){return {v:1}}");
        // This first instance fills the cache and must be built before the file is removed,
        // otherwise the second would have nothing to load.
        JavascriptApi first(QStringLiteral("cached"));
        QFile::remove(dir + QStringLiteral("/cached.bin"));
        JavascriptApi second(QStringLiteral("cached"));
        EXPECT_TRUE(second.isInitialized());
    }
    {
        LogCapture log;
        JavascriptApi api(QStringLiteral("absent"));
        EXPECT_FALSE(api.isInitialized());
        EXPECT_TRUE(log.contains(QStringLiteral("#js Failed to find script resource absent.bin in bundle ")));
        EXPECT_TRUE(log.contains(QStringLiteral("#js No script found for absent")));
        // An api whose script was not found can still be called; it behaves as if it had no
        // functions and reports the method as missing.
        EXPECT_FALSE(api.call(QStringLiteral("f"), {}));
        EXPECT_TRUE(log.contains(QStringLiteral("#js Method with name f not found")));
    }
    {
        LogCapture log;
        // writeRaw stores the text as it is, without the form writeScript gives a script file, so
        // reading it has to fail even though the JavaScript itself is valid.
        test::writeRaw(dir, QStringLiteral("plain"), "function f(){return {v:1}}");
        JavascriptApi api(QStringLiteral("plain"));
        EXPECT_TRUE(log.contains(QStringLiteral("#js error getScript: ")));
        // Nothing was cached: a good file is picked up on the next creation.
        test::writeScript(dir, QStringLiteral("plain"), "function f(){return {v:1}}");
        JavascriptApi again(QStringLiteral("plain"));
        EXPECT_TRUE(again.isInitialized());
    }
    {
        LogCapture log;
        // A lone 0xE4 byte is "ä" in Latin-1, but in UTF-8 it starts a three-byte sequence, and
        // the quote after it cannot continue one.
        test::writeScript(dir, QStringLiteral("latin1"), "var s = '\xe4';");
        JavascriptApi api(QStringLiteral("latin1"));
        EXPECT_TRUE(log.contains(QStringLiteral("#js Failed to decode script as UTF-8 for latin1 with ")));
    }
    {
        LogCapture log;
        test::writeScript(dir, QStringLiteral("broken"), "function f( {");
        JavascriptApi api(QStringLiteral("broken"));
        EXPECT_FALSE(api.isInitialized());
        // A syntax error is logged at three levels: the raw exception, the failed initialization,
        // and the script name it happened in. The same exception during a later call gives the
        // first kind without the initialization line.
        EXPECT_TRUE(log.contains(QStringLiteral("#js runtime exception: SyntaxError")));
        EXPECT_TRUE(log.contains(QStringLiteral("#js JavaScript initialization failed due to syntax error: SyntaxError")));
        EXPECT_TRUE(log.contains(QStringLiteral("#js Failed to evaluate JavaScript for broken: ")));
    }
}

TEST(DataRegistry, ChunkRequests)
{
    auto &reg = DataRegistry::shared();
    reg.store("0123456789", QStringLiteral("ten"));
    struct Row
    {
        qint64 offset, length;
        const char *bytes; // nullptr: invalid
    };
    // With ten bytes stored, a request may run past the end and is shortened: offset 8 with length
    // 4 gives the two bytes "89". An offset equal to the size is already invalid, whereas length 0
    // at a valid offset gives an empty chunk.
    const Row rows[] = {
        {0, 4, "0123"}, {8, 4, "89"}, {10, 1, nullptr}, {0, 0, ""}, {-1, 2, nullptr}, {0, -1, nullptr},
        // A length near the type's limit must not overflow offset + length.
        {3, std::numeric_limits<qint64>::max(), "3456789"}, {std::numeric_limits<qint64>::max(), 1, nullptr},
    };
    for (const Row &r : rows) {
        LogCapture log;
        const auto chunk = reg.getChunk(QStringLiteral("ten"), r.offset, r.length);
        if (!r.bytes) {
            EXPECT_FALSE(chunk) << r.offset << "/" << r.length;
            EXPECT_TRUE(log.contains(QStringLiteral("#js Invalid chunk request for 'ten'")));
        } else {
            ASSERT_TRUE(chunk) << r.offset << "/" << r.length;
            // Chunks are returned as Base64 text, so they are decoded before comparing with the
            // raw bytes.
            EXPECT_EQ(QByteArray::fromBase64(chunk->toLatin1()), QByteArray(r.bytes));
        }
    }
    // Storing under an id already in use replaces the old bytes: the size becomes 5, the length of
    // "later", and not 15.
    reg.store("later", QStringLiteral("ten"));
    EXPECT_EQ(reg.size(QStringLiteral("ten")), 5);
    reg.store(QByteArray(), QStringLiteral("empty"));
    // An empty entry exists and has size 0, unlike a removed one, which has no size at all. It has
    // no valid offset, so even a request for zero bytes at 0 is refused.
    EXPECT_EQ(reg.size(QStringLiteral("empty")), 0);
    EXPECT_FALSE(reg.getChunk(QStringLiteral("empty"), 0, 0));
    reg.remove(QStringLiteral("ten"));
    reg.remove(QStringLiteral("empty"));
    EXPECT_FALSE(reg.size(QStringLiteral("ten")));
    EXPECT_FALSE(reg.getChunk(QStringLiteral("ten"), 0, 1));
}

// Sends a native object through the script and back. The parts follow the order of the pairs in
// the chunks function, each being null or a list of data, offset and actual length.
TEST_F(ScriptEngine, NativeDataObjectThroughTheScript)
{
    JavascriptApi api(QStringLiteral("engine"));
    const ScriptValue obj = api.createNativeDataObject("0123456789", QStringLiteral("obj-1"));
    const auto r = offMainThread([&] { return api.callBlockingReturningObject(QStringLiteral("chunks"), {QVariant::fromValue(obj)}); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(QStringLiteral("id")).toString(), QStringLiteral("obj-1"));
    EXPECT_EQ(r->value(QStringLiteral("size")).toInt(), 10);
    const QVariantList parts = r->value(QStringLiteral("parts")).toList();
    ASSERT_EQ(parts.size(), 8);
    auto part = [&](int i) { return parts[i].toList(); };
    // "MDEyMw==" is Base64 for "0123", the first four bytes.
    EXPECT_EQ(part(0), (QVariantList{QStringLiteral("MDEyMw=="), 0, 4}));
    EXPECT_EQ(part(1)[2].toInt(), 2);
    EXPECT_TRUE(parts[2].isNull());
    EXPECT_EQ(part(3)[2].toInt(), 0);
    EXPECT_TRUE(parts[4].isNull());
    EXPECT_TRUE(parts[5].isNull());
    // The script asks for 1e300 bytes from offset 2, far more than a 64-bit integer can hold. The
    // length must be brought into range, leaving the eight bytes up to the end.
    EXPECT_EQ(QByteArray::fromBase64(part(6)[0].toString().toLatin1()), QByteArray("23456789"));
    EXPECT_TRUE(parts[7].isNull()); // after cleanup
    EXPECT_FALSE(DataRegistry::shared().size(QStringLiteral("obj-1")));
}

TEST_F(ScriptEngine, ValueOfAnotherContextArrivesAsNull)
{
    JavascriptApi owner(QStringLiteral("engine"));
    JavascriptApi other(QStringLiteral("engine"));
    const ScriptValue obj = owner.createNativeDataObject("abc", QStringLiteral("obj-3"));
    // Two instances made from the same script still have separate contexts. An object of one must
    // not be used in the other, so it is replaced by null and the call itself goes on.
    const auto r = other.call(QStringLiteral("echo"), {QVariant::fromValue(obj), 1});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->value(QStringLiteral("a")).isNull());
    DataRegistry::shared().remove(QStringLiteral("obj-3"));
}

TEST_F(ScriptEngine, GetChunkAfterTheContextObjectIsGone)
{
    // Declared outside the block so that it outlives the api that created it.
    ScriptValue obj;
    {
        JavascriptApi api(QStringLiteral("engine"));
        obj = api.createNativeDataObject("abc", QStringLiteral("obj-2"));
    }
    // The script value keeps its engine context alive; the owner is gone.
    JSGlobalContextRef ctx = js::scriptValueContext(obj);
    JSObjectRef object = JSValueToObject(ctx, js::scriptValueRef(obj), nullptr);
    // The caller owns a string made by JSStringCreateWithUTF8CString, so it is released below once
    // the property has been looked up.
    JSStringRef key = JSStringCreateWithUTF8CString("getChunk");
    JSObjectRef fn = JSValueToObject(ctx, JSObjectGetProperty(ctx, object, key, nullptr), nullptr);
    JSStringRelease(key);
    LogCapture log;
    JSValueRef args[] = {JSValueMakeNumber(ctx, 0), JSValueMakeNumber(ctx, 1)};
    // The function is called through the C interface because no JavascriptApi is left to call it.
    // Asking for offset 0 and length 1 would be valid for "abc", so undefined here comes from the
    // lost owner and not from a bad range.
    JSValueRef r = JSObjectCallAsFunction(ctx, fn, nullptr, 2, args, nullptr);
    EXPECT_TRUE(JSValueIsUndefined(ctx, r));
    EXPECT_TRUE(log.contains(QStringLiteral("#js getChunk called after JavascriptApi was deallocated")));
    DataRegistry::shared().remove(QStringLiteral("obj-2"));
}
