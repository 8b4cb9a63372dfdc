#pragma once

// Internal glue over the JavaScriptCore C API shared by the script context
// and the data registry's script objects.
#include <JavaScriptCore/JavaScript.h>

#include <QString>
#include <QVariant>

#include <functional>

extern "C" {
// Exported by the library but declared only in a header it does not ship.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void *context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void *context);
JS_EXPORT void JSDisableGCTimer(void);
}

namespace tavrel::recognition {
class ScriptValue;
}

namespace tavrel::recognition::js {

// The engine value a ScriptValue holds; null when it holds none.
JSValueRef scriptValueRef(const ScriptValue &value);
JSGlobalContextRef scriptValueContext(const ScriptValue &value);

using NativeFunction = std::function<JSValueRef(JSContextRef, size_t, const JSValueRef[], JSValueRef *)>;

// A script function backed by a native closure; the closure is destroyed when
// the script engine collects the function.
JSObjectRef makeFunction(JSContextRef ctx, NativeFunction fn);

QString toQString(JSStringRef s);
// The value's text form, or nothing when converting it throws.
std::optional<QString> valueText(JSContextRef ctx, JSValueRef v);
JSValueRef makeString(JSContextRef ctx, const QString &s);
JSValueRef fromVariant(JSContextRef ctx, const QVariant &v);
// JSON-shaped conversion (functions and undefined dropped); nothing when the
// value cannot be converted.
std::optional<QVariant> toVariant(JSContextRef ctx, JSValueRef v);
void setProperty(JSContextRef ctx, JSObjectRef object, const char *name, JSValueRef value);
JSValueRef getGlobal(JSContextRef ctx, const QString &name);

} // namespace tavrel::recognition::js
