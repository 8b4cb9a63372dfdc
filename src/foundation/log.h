#pragma once

#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrel::foundation {

// Each mask sets one more low bit than the next more severe level, so a mask
// contains the bits of every more severe one. Handlers compare for equality.
enum class QzLogLevel : std::uint8_t {
    error = 0x01,
    warning = 0x03,
    userWarning = 0x07,
    userInfo = 0x0F,
    info = 0x1F,
    debug = 0x7F,
};

// A log sink. Called on whatever thread logged; implementations must be
// thread-safe and may themselves log or (un)register handlers.
class QzLogHandler
{
public:
    virtual ~QzLogHandler() = default;
    virtual void log(std::uint8_t level, const char *file, const char *function, int line,
                     const std::optional<QString> &context, const QString &message,
                     const QVariant &userInfo) = 0;
    virtual void flush() = 0;
};

// Fans every line out to the registered handlers, in registration order. A
// line is delivered to the list as it stood when the line came (a change
// makes a new list), outside any lock, so a handler that adds or removes
// handlers while handling a line cannot deadlock, and threads logging at
// once do not queue on a mutex here.
class QzLogHub final : public QzLogHandler
{
public:
    static QzLogHub &shared();

    void addHandler(std::shared_ptr<QzLogHandler> handler);
    void removeHandler(const QzLogHandler *handler);
    static bool matchesHandler(const QzLogHandler *a, const QzLogHandler *b) { return a == b; }
    std::size_t handlerCount() const;
    std::vector<std::shared_ptr<QzLogHandler>> handlers() const;

    void log(std::uint8_t level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;
    void flush() override;

private:
    using Handlers = std::vector<std::shared_ptr<QzLogHandler>>;
    // Changes one at a time.
    std::mutex m_changing;
    std::atomic<std::shared_ptr<const Handlers>> m_handlers{std::make_shared<const Handlers>()};
};

class QzLogger
{
public:
    QzLogger(std::optional<QString> context, QzLogHandler &handler)
        : m_context(std::move(context)), m_handler(handler) {}
    const std::optional<QString> &context() const { return m_context; }
    QzLogHandler &handler() const { return m_handler; }

private:
    std::optional<QString> m_context;
    QzLogHandler &m_handler;
};

// The process-wide logger; the first call registers the kit logger handler.
QzLogger &qzLog();

// The process-wide debug flag, read once from the user default "Debug".
bool qzIsDebug();

// The printed form of a value as a dump line shows it (QDebug's text).
QString qzDumpText(const QVariant &value);

// The error thrown where code has no error type of its own.
struct QzThrowException : std::runtime_error
{
    explicit QzThrowException(const QString &text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
    QString description() const { return QStringLiteral("error(\"%1\")").arg(message); }
};

} // namespace tavrel::foundation

// A log call as every call site makes it: level, file, function, line, the
// logger's context, the message and optional structured data.
#define QZ_LOG_INFO_DATA(level, message, userInfo)                                                \
    do {                                                                                          \
        auto &qz_logger_ = ::tavrel::foundation::qzLog();                                                 \
        qz_logger_.handler().log(static_cast<std::uint8_t>(level), __FILE__, __func__, __LINE__,  \
                                 qz_logger_.context(), (message), (userInfo));                    \
    } while (0)
#define QZ_LOG(level, message) QZ_LOG_INFO_DATA(level, message, QVariant())
#define QZ_LOG_ERROR(message) QZ_LOG(::tavrel::foundation::QzLogLevel::error, message)
#define QZ_LOG_WARNING(message) QZ_LOG(::tavrel::foundation::QzLogLevel::warning, message)
#define QZ_LOG_USER_WARNING(message) QZ_LOG(::tavrel::foundation::QzLogLevel::userWarning, message)
#define QZ_LOG_USER_INFO(message) QZ_LOG(::tavrel::foundation::QzLogLevel::userInfo, message)
#define QZ_LOG_INFO(message) QZ_LOG(::tavrel::foundation::QzLogLevel::info, message)
#define QZ_LOG_DEBUG(message) QZ_LOG(::tavrel::foundation::QzLogLevel::debug, message)

// A soft assertion: a false condition is logged as an error and the program goes on.
#define QZ_ASSERT_SOFT(condition, message)                                                        \
    do {                                                                                          \
        if (!(condition))                                                                         \
            QZ_LOG_ERROR(message);                                                                \
    } while (0)

// Logs the printed form of a value at debug level.
#define QZ_LOG_DUMP(value) QZ_LOG_DEBUG(::tavrel::foundation::qzDumpText(QVariant::fromValue(value)))
