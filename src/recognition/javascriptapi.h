#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tavrel::recognition {

// Failure of a script call: found by the native side, or the script rejected.
struct JavascriptError
{
    enum class Kind { error, reject };
    Kind kind = Kind::error;
    QString message;

    // The form log lines use: error("message") or reject("message").
    QString textForm() const;
};

// A value living in one script context, kept alive while any copy exists.
// Passed in a QVariant among call arguments, it reaches the script unchanged.
class ScriptValue
{
public:
    ScriptValue() = default;
    bool isValid() const { return bool(d); }
    struct Data;
    std::shared_ptr<Data> d;
};

// One script context for one script resource. Creation loads the script text
// (cached per process), installs "nativeLogInfo" and evaluates the script;
// afterwards global functions are called by name. Every entry into the
// script runs under an execution time limit, so a runaway script cannot hold
// an import thread. Objects are used by one thread at a time and never share
// their context.
class JavascriptApi
{
public:
    using Outcome = std::variant<QVariant, JavascriptError>;

    explicit JavascriptApi(const QString &name, const std::optional<QString> &clearName = std::nullopt);
    virtual ~JavascriptApi();
    JavascriptApi(const JavascriptApi &) = delete;
    JavascriptApi &operator=(const JavascriptApi &) = delete;

    // The script text of a resource ("<name>.bin", gzip), cached once loaded.
    static std::optional<QString> getScript(const QString &name);
    // Where resources are looked up first; empty restores the default search
    // (TAVREL_SCRIPTS_DIR, then beside the executable, then the build folder).
    static void setScriptDirectory(const QString &dir);
    static QString scriptDirectory();

    virtual std::optional<QVariantMap> callBlockingReturningObject(const QString &methodName, const QVariantList &arguments);
    virtual std::optional<QVariantMap> call(const QString &methodName, const QVariantList &arguments);
    void callAsyncWithCompletionHandler(const QString &methodName, const QVariantList &arguments,
                                        const std::function<void(const Outcome &)> &completion);

    // Stores the bytes in the process-wide data registry and returns the
    // object through which the script pulls them in base64 chunks.
    ScriptValue createNativeDataObject(const QByteArray &data, const QString &identifier);
    // The value made once in this context, to hand to later calls as it is
    // rather than converted again for each.
    ScriptValue scriptValue(const QVariant &value);

    bool isInitialized() const;
    const QString &name() const;
    // Seconds any one entry into the script may run; 10 by default.
    void setExecutionTimeLimit(double seconds);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrel::recognition

Q_DECLARE_METATYPE(tavrel::recognition::ScriptValue)
