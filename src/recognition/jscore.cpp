/*
 * Carries values and calls between Qt and the JavaScriptCore C API. A native closure becomes a
 * script function whose private slot owns it: one callback runs the closure, another destroys it
 * when the engine collects the function. fromVariant builds engine values recursively, while
 * toVariant comes back through JSON text, so a round trip keeps only what JSON can express. Engine
 * strings made here are held by a small owner that releases them at the end of its scope.
 */
#include "recognition/jscore_p.h"

#include "recognition/javascriptapi.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace tavrel::recognition::js {

namespace {

JSValueRef callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                      JSValueRef *exception)
{
    // Without a closure in the private slot there is nothing to run, and the script sees
    // undefined.
    auto *fn = static_cast<NativeFunction *>(JSObjectGetPrivate(function));
    if (!fn)
        return JSValueMakeUndefined(ctx);
    return (*fn)(ctx, argc, argv, exception);
}

void finalizeNative(JSObjectRef object)
{
    // Runs while the engine collects garbage, so what a closure captures must not call back into
    // the script context when it is destroyed.
    delete static_cast<NativeFunction *>(JSObjectGetPrivate(object));
}

JSClassRef nativeClass()
{
    // Made at the first call and never released, so makeFunction can use one class for whatever
    // context it is given.
    static JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "NativeFunction";
        def.callAsFunction = callNative;
        def.finalize = finalizeNative;
        return JSClassCreate(&def);
    }();
    return cls;
}

struct StringRef
{
    // constData(), not utf16(): utf16() reallocates a literal's text to end
    // it with a zero, and the same shared string (a key of a map handed to
    // several imports) may be read on other threads at that moment.
    explicit StringRef(const QString &s)
        : ref(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(s.constData()), size_t(s.size())))
    {}
    explicit StringRef(const char *s) : ref(JSStringCreateWithUTF8CString(s)) {}
    ~StringRef() { JSStringRelease(ref); }
    // A copy would release the same engine string twice.
    StringRef(const StringRef &) = delete;
    StringRef &operator=(const StringRef &) = delete;
    JSStringRef ref;
};

} // namespace

JSObjectRef makeFunction(JSContextRef ctx, NativeFunction fn)
{
    // Ownership passes to the script object here; finalizeNative is the one place that deletes the
    // closure.
    return JSObjectMake(ctx, nativeClass(), new NativeFunction(std::move(fn)));
}

QString toQString(JSStringRef s)
{
    // The engine's characters have no ending zero, so the length must be passed. The text is
    // copied, and s may be released afterwards.
    return QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(s)), qsizetype(JSStringGetLength(s)));
}

std::optional<QString> valueText(JSContextRef ctx, JSValueRef v)
{
    if (!v)
        return std::nullopt;
    JSValueRef exception = nullptr;
    // The conversion can run script, such as an object's own toString, and can therefore throw.
    JSStringRef s = JSValueToStringCopy(ctx, v, &exception);
    if (!s || exception)
        return std::nullopt;
    QString out = toQString(s);
    JSStringRelease(s);
    return out;
}

JSValueRef makeString(JSContextRef ctx, const QString &s)
{
    StringRef ref(s);
    return JSValueMakeString(ctx, ref.ref);
}

void setProperty(JSContextRef ctx, JSObjectRef object, const char *name, JSValueRef value)
{
    StringRef key(name);
    JSObjectSetProperty(ctx, object, key.ref, value, kJSPropertyAttributeNone, nullptr);
}

JSValueRef getGlobal(JSContextRef ctx, const QString &name)
{
    StringRef key(name);
    return JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), key.ref, nullptr);
}

JSValueRef fromVariant(JSContextRef ctx, const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<ScriptValue>()) {
        const ScriptValue sv = v.value<ScriptValue>();
        // A value of another context's engine would corrupt this one.
        JSGlobalContextRef owner = scriptValueContext(sv);
        // Contexts of one group may exchange values, so the groups are compared and not the
        // contexts. An empty ScriptValue, or one from another group, turns into null.
        if (JSValueRef r = scriptValueRef(sv); r && owner && JSContextGetGroup(owner) == JSContextGetGroup(ctx))
            return r;
        return JSValueMakeNull(ctx);
    }
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return JSValueMakeNull(ctx);
    case QMetaType::Bool:
        return JSValueMakeBoolean(ctx, v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Script numbers are doubles: whole numbers beyond 2^53 may be rounded.
        return JSValueMakeNumber(ctx, v.toDouble());
    case QMetaType::QString:
        return makeString(ctx, v.toString());
    case QMetaType::QVariantMap: {
        JSObjectRef o = JSObjectMake(ctx, nullptr, nullptr);
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            StringRef key(it.key());
            JSObjectSetProperty(ctx, o, key.ref, fromVariant(ctx, it.value()), kJSPropertyAttributeNone, nullptr);
        }
        return o;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = v.toList();
        std::vector<JSValueRef> values;
        values.reserve(std::size_t(list.size()));
        for (const QVariant &e : list)
            values.push_back(fromVariant(ctx, e));
        return JSObjectMakeArray(ctx, values.size(), values.data(), nullptr);
    }
    default:
        // Other types go in as text where Qt can convert them: a QDate becomes "2024-03-05". The
        // rest become null.
        if (v.canConvert<QString>())
            return makeString(ctx, v.toString());
        return JSValueMakeNull(ctx);
    }
}

std::optional<QVariant> toVariant(JSContextRef ctx, JSValueRef v)
{
    if (!v || JSValueIsUndefined(ctx, v))
        return std::nullopt;
    JSValueRef exception = nullptr;
    // A cyclic object throws here and gives nothing; NaN is written as null.
    JSStringRef json = JSValueCreateJSONString(ctx, v, 0, &exception);
    if (!json || exception)
        return std::nullopt;
    const QString text = toQString(json);
    JSStringRelease(json);
    QJsonParseError error;
    // The brackets let a bare value parse as a document: 5 becomes "[5]", and its first element is
    // taken out again below.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    // A script null arrives as a null variant in a filled optional, which keeps it apart from
    // undefined.
    return doc.array().at(0).toVariant();
}

} // namespace tavrel::recognition::js
