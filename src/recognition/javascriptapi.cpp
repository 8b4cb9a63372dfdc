#include "recognition/javascriptapi.h"

#include "recognition/dataregistry.h"
#include "recognition/jscore_p.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QThread>

#include <glib.h>
#include <jsc/jsc.h>
#include <zlib.h>

#include <mutex>

namespace tavrel::recognition {

using namespace js;

struct ScriptValue::Data
{
    Data(JSGlobalContextRef c, JSValueRef v) : ctx(JSGlobalContextRetain(c)), value(v) { JSValueProtect(ctx, value); }
    ~Data()
    {
        JSValueUnprotect(ctx, value);
        JSGlobalContextRelease(ctx);
    }
    JSGlobalContextRef ctx;
    JSValueRef value;
};

JSValueRef js::scriptValueRef(const ScriptValue &value)
{
    return value.d ? value.d->value : nullptr;
}

JSGlobalContextRef js::scriptValueContext(const ScriptValue &value)
{
    return value.d ? value.d->ctx : nullptr;
}

QString JavascriptError::textForm() const
{
    return QStringLiteral("%1(\"%2\")").arg(kind == Kind::reject ? QStringLiteral("reject") : QStringLiteral("error"), message);
}

namespace {

constexpr double kDefaultTimeLimit = 10.0;
// Five times the engine's own count of executions before a function goes to
// the optimising tier: a context that lives for hundreds of calls still gets
// there, at the same speed.
constexpr int kOptimizeThreshold = 5000;

struct ScriptCache
{
    std::mutex lock;
    QHash<QString, QString> texts;
    QString directory;
};

ScriptCache &cache()
{
    static ScriptCache c;
    return c;
}

bool terminate(JSContextRef, void *)
{
    return true;
}

QStringList searchFolders()
{
    QStringList dirs;
    if (!cache().directory.isEmpty())
        dirs << cache().directory;
    const QString env = qEnvironmentVariable("TAVREL_SCRIPTS_DIR");
    if (!env.isEmpty())
        dirs << env;
    const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!app.isEmpty()) {
        dirs << app + QStringLiteral("/resources/scripts") << app + QStringLiteral("/../share/tavrel/scripts")
             << app + QStringLiteral("/../resources/scripts");
    }
#ifdef TAVREL_SCRIPTS_BUILD_DIR
    dirs << QStringLiteral(TAVREL_SCRIPTS_BUILD_DIR);
#endif
    return dirs;
}

std::optional<QByteArray> gunzip(const QByteArray &in, QString *error)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) {
        *error = QStringLiteral("inflateInit2 failed");
        return std::nullopt;
    }
    QByteArray out;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    char buffer[64 * 1024];
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            *error = QStringLiteral("inflate failed (%1): %2").arg(rc).arg(QString::fromLatin1(zs.msg ? zs.msg : "truncated data"));
            inflateEnd(&zs);
            return std::nullopt;
        }
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        *error = QStringLiteral("inflate failed: truncated data");
        return std::nullopt;
    }
    return out;
}

} // namespace

struct JavascriptApi::Private
{
    QString name;
    std::optional<QString> clearName;
    JSContextGroupRef group = nullptr;
    JSGlobalContextRef ctx = nullptr;
    // Shared with the creation-time handler, which reports differently until
    // the script evaluated once.
    std::shared_ptr<bool> initialized = std::make_shared<bool>(false);
    std::function<void(JSValueRef)> exceptionHandler;
    // Script functions that outlive this object see it gone through this.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    double timeLimit = kDefaultTimeLimit;

    void armTimeLimit() { JSContextGroupSetExecutionTimeLimit(group, timeLimit, terminate, nullptr); }

    // Reports an exception the engine returned from an entry into the script.
    void raise(JSValueRef exception)
    {
        if (exception && exceptionHandler)
            exceptionHandler(exception);
    }

    QString exceptionText(JSValueRef exception) const
    {
        if (!exception)
            return QStringLiteral("unknown error");
        return valueText(ctx, exception).value_or(QStringLiteral("unknown error"));
    }

    // Calls a global function; nothing when the global is missing. Exceptions
    // are handed to the current handler.
    std::optional<JSValueRef> callGlobal(const QString &methodName, const std::vector<JSValueRef> &args, bool *missing)
    {
        JSValueRef fn = getGlobal(ctx, methodName);
        if (!fn || JSValueIsUndefined(ctx, fn)) {
            *missing = true;
            return std::nullopt;
        }
        *missing = false;
        JSValueRef exception = nullptr;
        JSObjectRef object = JSValueToObject(ctx, fn, &exception);
        if (!object || !JSObjectIsFunction(ctx, object)) {
            raise(exception ? exception : makeString(ctx, QStringLiteral("TypeError: %1 is not a function").arg(methodName)));
            return JSValueRef(nullptr);
        }
        armTimeLimit();
        JSValueRef result = JSObjectCallAsFunction(ctx, object, nullptr, args.size(), args.data(), &exception);
        if (exception) {
            raise(exception);
            return JSValueRef(nullptr);
        }
        return result;
    }

    std::vector<JSValueRef> convert(const QVariantList &arguments)
    {
        std::vector<JSValueRef> out;
        out.reserve(std::size_t(arguments.size()));
        for (const QVariant &v : arguments)
            out.push_back(fromVariant(ctx, v));
        return out;
    }
};

namespace {

// The engine hangs its collector's timers on the main loop that is the
// thread's default when a context is made. On an import thread that is Qt's
// loop, which a download runs there later: the timer then fires outside any
// script call and crashes in the engine. Contexts are made with a loop of
// their own as that default, which nothing runs; the engine still collects
// whenever its heap grows during a call.
class EngineLoop
{
public:
    EngineLoop() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~EngineLoop()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    EngineLoop(const EngineLoop &) = delete;
    EngineLoop &operator=(const EngineLoop &) = delete;

private:
    GMainContext *m_context;
};

// Set once, before the engine's first context: the engine reads its options
// when it starts and keeps them. The import runs a context on each of up to
// eight workers, each for a few dozen calls. With the engine's defaults each
// collection of each context was marked in parallel by helper threads that
// wait for work by spinning, and each context had its hot functions compiled
// again by the optimising tier on compiler threads, for calls that mostly
// ended before the code was ready. One marker per collection and optimising
// only code that stays hot longer cut that work; every result stays as it is.
void setEngineOptions()
{
    bool set = jsc_options_set_uint("numberOfGCMarkers", 1);
    for (const char *threshold : {"thresholdForOptimizeAfterWarmUp", "thresholdForOptimizeAfterLongWarmUp", "thresholdForOptimizeSoon"})
        set = jsc_options_set_int(threshold, kOptimizeThreshold) && set;
    // Refused only once the engine runs; the scripts then run as before.
    if (!set)
        QZ_LOG_WARNING(QStringLiteral("#js The script engine kept its own options"));
}

} // namespace

JavascriptApi::JavascriptApi(const QString &name, const std::optional<QString> &clearName) : d(std::make_unique<Private>())
{
    d->name = name;
    d->clearName = clearName;
    static const bool engineSetUp = [] {
        // Every context here lives for one use and is freed with its group,
        // so collecting as it allocates is all it needs: no collection timer
        // at all, on whatever loop (see EngineLoop).
        JSDisableGCTimer();
        setEngineOptions();
        return true;
    }();
    (void)engineSetUp;
    {
        const EngineLoop loop;
        d->group = JSContextGroupCreate();
        d->ctx = JSGlobalContextCreateInGroup(d->group, nullptr);
    }
    if (tavrel::foundation::qzIsDebug())
        JSGlobalContextSetInspectable(d->ctx, true);

    const std::shared_ptr<bool> initialized = d->initialized;
    JSGlobalContextRef ctx = d->ctx;
    d->exceptionHandler = [initialized, ctx](JSValueRef exception) {
        const QString message = valueText(ctx, exception).value_or(QStringLiteral("unknown error"));
        QZ_LOG_WARNING(QStringLiteral("#js runtime exception: ") + message);
        if (!*initialized)
            QZ_LOG_ERROR(QStringLiteral("#js JavaScript initialization failed due to syntax error: ") + message);
    };

    const QString tag = name;
    const QString function = clearName.value_or(name);
    JSObjectRef log = makeFunction(ctx, [function](JSContextRef c, size_t argc, const JSValueRef argv[], JSValueRef *) {
        if (argc < 3)
            return JSValueMakeUndefined(c);
        JSValueRef exception = nullptr;
        const double level = JSValueToNumber(c, argv[0], &exception);
        const auto scriptTag = valueText(c, argv[1]);
        const auto message = valueText(c, argv[2]);
        if (exception || !scriptTag || !message || std::isnan(level))
            return JSValueMakeUndefined(c);
        const QByteArray file = scriptTag->toUtf8();
        const QByteArray fn = function.toUtf8();
        auto &logger = tavrel::foundation::qzLog();
        logger.handler().log(static_cast<std::uint8_t>(static_cast<long long>(level)), file.constData(), fn.constData(), -1,
                             *scriptTag, *message, QVariant());
        return JSValueMakeUndefined(c);
    });
    setProperty(ctx, JSContextGetGlobalObject(ctx), "nativeLogInfo", log);

    const std::optional<QString> script = getScript(name);
    if (!script) {
        QZ_LOG_ERROR(QStringLiteral("#js No script found for ") + name);
        return;
    }
    JSStringRef source = JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(script->constData()), size_t(script->size()));
    JSStringRef url = JSStringCreateWithUTF8CString(tag.toUtf8().constData());
    JSValueRef exception = nullptr;
    d->armTimeLimit();
    JSValueRef value = JSEvaluateScript(ctx, source, nullptr, url, 1, &exception);
    JSStringRelease(source);
    JSStringRelease(url);
    if (value && !exception) {
        *d->initialized = true;
        QZ_LOG_DEBUG(QStringLiteral("#js Successfully initialized JavaScript context for ") + name);
        return;
    }
    d->raise(exception);
    QZ_LOG_ERROR(QStringLiteral("#js Failed to evaluate JavaScript for %1: %2").arg(name, d->exceptionText(exception)));
}

JavascriptApi::~JavascriptApi()
{
    d->alive.reset();
    JSGlobalContextRelease(d->ctx);
    JSContextGroupRelease(d->group);
}

bool JavascriptApi::isInitialized() const
{
    return *d->initialized;
}

const QString &JavascriptApi::name() const
{
    return d->name;
}

void JavascriptApi::setExecutionTimeLimit(double seconds)
{
    d->timeLimit = seconds;
}

void JavascriptApi::setScriptDirectory(const QString &dir)
{
    std::lock_guard lock(cache().lock);
    cache().directory = dir;
}

QString JavascriptApi::scriptDirectory()
{
    std::lock_guard lock(cache().lock);
    return cache().directory;
}

std::optional<QString> JavascriptApi::getScript(const QString &name)
{
    ScriptCache &c = cache();
    std::lock_guard lock(c.lock);
    if (auto it = c.texts.constFind(name); it != c.texts.cend())
        return *it;
    const QString file = name + QStringLiteral(".bin");
    QString path;
    const QStringList folders = searchFolders();
    for (const QString &dir : folders) {
        if (QFileInfo::exists(dir + QLatin1Char('/') + file)) {
            path = dir + QLatin1Char('/') + file;
            break;
        }
    }
    if (path.isEmpty()) {
        QZ_LOG_ERROR(QStringLiteral("#js Failed to find script resource %1 in bundle %2").arg(file, folders.join(QLatin1Char(':'))));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        QZ_LOG_WARNING(QStringLiteral("#js error getScript: ") + f.errorString());
        return std::nullopt;
    }
    QString error;
    const std::optional<QByteArray> bytes = gunzip(f.readAll(), &error);
    if (!bytes) {
        QZ_LOG_WARNING(QStringLiteral("#js error getScript: ") + error);
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(*bytes);
    if (decoder.hasError()) {
        QZ_LOG_ERROR(QStringLiteral("#js Failed to decode script as UTF-8 for %1 with %2 bytes").arg(name).arg(bytes->size()));
        return std::nullopt;
    }
    c.texts.insert(name, text);
    return text;
}

std::optional<QVariantMap> JavascriptApi::call(const QString &methodName, const QVariantList &arguments)
{
    bool missing = false;
    const auto result = d->callGlobal(methodName, d->convert(arguments), &missing);
    if (missing) {
        QZ_LOG_WARNING(QStringLiteral("#js Method with name %1 not found").arg(methodName));
        return std::nullopt;
    }
    if (!result || !*result || JSValueIsUndefined(d->ctx, *result) || JSValueIsNull(d->ctx, *result)) {
        QZ_LOG_WARNING(QStringLiteral("#js Method with name %1 did not return a result").arg(methodName));
        return std::nullopt;
    }
    if (!JSValueIsObject(d->ctx, *result) || JSValueIsArray(d->ctx, *result))
        return std::nullopt;
    const auto v = toVariant(d->ctx, *result);
    if (!v || v->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return v->toMap();
}

void JavascriptApi::callAsyncWithCompletionHandler(const QString &methodName, const QVariantList &arguments,
                                                   const std::function<void(const Outcome &)> &completion)
{
    JSGlobalContextRef ctx = d->ctx;
    d->exceptionHandler = [ctx, completion](JSValueRef exception) {
        const QString message = valueText(ctx, exception).value_or(QStringLiteral("unknown error"));
        QZ_LOG_WARNING(QStringLiteral("#js exception: ") + message);
        completion(JavascriptError{JavascriptError::Kind::error, message});
    };
    JSObjectRef resolve = makeFunction(ctx, [completion](JSContextRef c, size_t argc, const JSValueRef argv[], JSValueRef *) {
        JSValueRef v = argc > 0 ? argv[0] : nullptr;
        if (!v || JSValueIsUndefined(c, v) || JSValueIsNull(c, v)) {
            QZ_LOG_WARNING(QStringLiteral("#js resolve called with undefined or null value"));
            completion(JavascriptError{JavascriptError::Kind::error, QStringLiteral("JavaScript returned undefined or null")});
        } else {
            completion(toVariant(c, v).value_or(QVariant()));
        }
        return JSValueMakeUndefined(c);
    });
    JSObjectRef reject = makeFunction(ctx, [completion](JSContextRef c, size_t argc, const JSValueRef argv[], JSValueRef *) {
        std::optional<QString> reason;
        if (argc > 0 && !JSValueIsUndefined(c, argv[0]))
            reason = valueText(c, argv[0]);
        completion(JavascriptError{JavascriptError::Kind::reject, reason.value_or(QStringLiteral("unknown rejection"))});
        return JSValueMakeUndefined(c);
    });
    std::vector<JSValueRef> args{resolve, reject};
    for (JSValueRef v : d->convert(arguments))
        args.push_back(v);
    bool missing = false;
    d->callGlobal(methodName, args, &missing);
    if (missing) {
        QZ_LOG_WARNING(QStringLiteral("#js JavaScript method '%1' not found in context").arg(methodName));
        completion(JavascriptError{JavascriptError::Kind::error, QStringLiteral("JavaScript method '%1' not found").arg(methodName)});
    }
}

std::optional<QVariantMap> JavascriptApi::callBlockingReturningObject(const QString &methodName, const QVariantList &arguments)
{
    if (tavrel::foundation::qzIsMainThread()) {
        QZ_LOG_WARNING(QStringLiteral("#js callBlockingReturningObject should not be called on the main thread!"));
        return std::nullopt;
    }
    JSValueRef fn = getGlobal(d->ctx, methodName);
    if (!fn || JSValueIsUndefined(d->ctx, fn)) {
        QZ_LOG_WARNING(QStringLiteral("#js JavaScript method '%1' not found in context").arg(methodName));
        return std::nullopt;
    }
    // The holder is shared with the completion, so an outcome that arrives
    // after this call gave up (or a second one, such as a throw after resolve)
    // lands in memory that is still alive; only the first outcome counts.
    struct Holder
    {
        bool settled = false;
        std::optional<QVariantMap> result;
    };
    auto holder = std::make_shared<Holder>();
    callAsyncWithCompletionHandler(methodName, arguments, [holder](const Outcome &outcome) {
        if (holder->settled)
            return;
        holder->settled = true;
        if (const auto *value = std::get_if<QVariant>(&outcome)) {
            holder->result = value->metaType().id() == QMetaType::QVariantMap ? value->toMap() : QVariantMap();
        } else {
            QZ_LOG_WARNING(QStringLiteral("#js Error: ") + std::get<JavascriptError>(outcome).textForm());
        }
    });
    // Scripts run on this thread and the engine drains their promise jobs
    // before the call returns; with no event loop in the context nothing can
    // settle later, so an unsettled call has timed out (its own run is bounded
    // by the execution time limit).
    if (!holder->settled) {
        QZ_LOG_WARNING(QStringLiteral("#js JavaScript method '%1' timed out after 10 seconds").arg(methodName));
        return std::nullopt;
    }
    return holder->result;
}

ScriptValue JavascriptApi::scriptValue(const QVariant &value)
{
    ScriptValue v;
    v.d = std::make_shared<ScriptValue::Data>(d->ctx, fromVariant(d->ctx, value));
    return v;
}

ScriptValue JavascriptApi::createNativeDataObject(const QByteArray &data, const QString &identifier)
{
    DataRegistry::shared().store(data, identifier);
    JSGlobalContextRef ctx = d->ctx;
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    setProperty(ctx, object, "id", makeString(ctx, identifier));
    setProperty(ctx, object, "size", JSValueMakeNumber(ctx, double(data.size())));
    const std::weak_ptr<int> alive = d->alive;
    setProperty(ctx, object, "getChunk",
                makeFunction(ctx, [alive, identifier](JSContextRef c, size_t argc, const JSValueRef argv[], JSValueRef *) -> JSValueRef {
                    if (alive.expired()) {
                        QZ_LOG_WARNING(QStringLiteral("#js getChunk called after JavascriptApi was deallocated"));
                        return JSValueMakeUndefined(c);
                    }
                    auto integer = [&](size_t i) -> qint64 {
                        if (i >= argc)
                            return 0;
                        const double v = JSValueToNumber(c, argv[i], nullptr);
                        if (std::isnan(v))
                            return 0;
                        if (v >= 9.2e18)
                            return std::numeric_limits<qint64>::max();
                        if (v <= -9.2e18)
                            return std::numeric_limits<qint64>::min();
                        return qint64(v);
                    };
                    const qint64 offset = integer(0), length = integer(1);
                    const auto chunk = DataRegistry::shared().getChunkBytes(identifier, offset, length);
                    if (!chunk)
                        return JSValueMakeNull(c);
                    JSObjectRef out = JSObjectMake(c, nullptr, nullptr);
                    setProperty(c, out, "data", makeString(c, QString::fromLatin1(chunk->toBase64())));
                    setProperty(c, out, "offset", JSValueMakeNumber(c, double(offset)));
                    setProperty(c, out, "actualLength", JSValueMakeNumber(c, double(chunk->size())));
                    return out;
                }));
    setProperty(ctx, object, "cleanup", makeFunction(ctx, [identifier](JSContextRef c, size_t, const JSValueRef[], JSValueRef *) {
                    DataRegistry::shared().remove(identifier);
                    return JSValueMakeUndefined(c);
                }));
    ScriptValue v;
    v.d = std::make_shared<ScriptValue::Data>(ctx, object);
    return v;
}

} // namespace tavrel::recognition
