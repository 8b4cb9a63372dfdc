#pragma once

#include "foundation/log.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrel::foundation {

// What our platform layer throws where the platform it stands in for raised
// an exception (an unknown key, a broken PDF, a bad colour name).
class QzPlatformException : public std::exception
{
public:
    QzPlatformException(QString name, QString reason, QVariantMap userInfo = {});
    const char *what() const noexcept override { return m_what.constData(); }
    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    const QVariantMap &userInfo() const { return m_userInfo; }

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    QByteArray m_what;
};

// The error a caught platform exception becomes: the exception's name as the
// domain, code 0, its user info. Also thrown by the throwing helpers below.
struct QzPlatformError : std::exception
{
    QzPlatformError() = default;
    QzPlatformError(QString domain, int code, QVariantMap userInfo);
    QString domain;
    int code = 0;
    QVariantMap userInfo;
    QString description() const;
    // The description; the fields stay public and may change after a throw.
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

class QzExceptionCatcher
{
public:
    // Runs `block`; true when it completed. A QzPlatformException, or any
    // other std::exception (which our platform libraries may let through),
    // thrown inside makes it return false and fill `error`. Our own errors
    // (program errors such as QzThrowException, a QzPlatformError already
    // handed on, a cancellation) pass through, though they are std::exceptions.
    static bool qzCatchException(const std::function<void()> &block, QzPlatformError *error);
};

void qzLogCaughtPlatformException(const QzPlatformError &error);

// The closure's result, or nothing when a platform exception was raised in
// it; a caught exception is logged as a warning.
template <typename F>
auto qzTryCatching(F &&f)
{
    using R = std::invoke_result_t<F>;
    QzPlatformError error;
    if constexpr (std::is_void_v<R>) {
        const bool ok = QzExceptionCatcher::qzCatchException([&] { f(); }, &error);
        if (!ok)
            qzLogCaughtPlatformException(error);
        return ok;
    } else {
        std::optional<R> box;
        if (QzExceptionCatcher::qzCatchException([&] { box.emplace(f()); }, &error))
            return box;
        qzLogCaughtPlatformException(error);
        return std::optional<R>();
    }
}

// As qzTryCatching, but the caught exception is thrown on as a QzPlatformError.
template <typename F>
auto qzTryCatchingThrowing(F &&f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    QzPlatformError error;
    if constexpr (std::is_void_v<R>) {
        if (!QzExceptionCatcher::qzCatchException([&] { f(); }, &error)) {
            qzLogCaughtPlatformException(error);
            throw error;
        }
    } else {
        std::optional<R> box;
        if (!QzExceptionCatcher::qzCatchException([&] { box.emplace(f()); }, &error)) {
            qzLogCaughtPlatformException(error);
            throw error;
        }
        return std::move(*box);
    }
}

// Turns a platform exception into a thrown QzPlatformError without logging.
template <typename F>
auto qzCatchPlatformException(F &&f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    QzPlatformError error;
    if constexpr (std::is_void_v<R>) {
        if (!QzExceptionCatcher::qzCatchException([&] { f(); }, &error))
            throw error;
    } else {
        std::optional<R> box;
        if (!QzExceptionCatcher::qzCatchException([&] { box.emplace(f()); }, &error))
            throw error;
        return std::move(*box);
    }
}

} // namespace tavrel::foundation
