#include "foundation/exceptioncatcher.h"

#include "foundation/asyncoperation.h"

#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tavrel::foundation {

namespace {

QString demangled(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
}

} // namespace

QzPlatformException::QzPlatformException(QString name, QString reason, QVariantMap userInfo)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo)),
      m_what((m_name + QStringLiteral(": ") + m_reason).toUtf8())
{
}

QzPlatformError::QzPlatformError(QString domain, int code, QVariantMap userInfo)
    : domain(std::move(domain)), code(code), userInfo(std::move(userInfo))
{
}

const char *QzPlatformError::what() const noexcept
{
    m_what = description().toUtf8();
    return m_what.constData();
}

QString QzPlatformError::description() const
{
    QStringList parts;
    for (auto it = userInfo.begin(); it != userInfo.end(); ++it)
        parts << it.key() + QStringLiteral("=") + it.value().toString();
    return QStringLiteral("Error Domain=%1 Code=%2 UserInfo={%3}").arg(domain).arg(code).arg(parts.join(QStringLiteral(", ")));
}

bool QzExceptionCatcher::qzCatchException(const std::function<void()> &block, QzPlatformError *error)
{
    try {
        block();
        return true;
    } catch (const QzPlatformException &e) {
        if (error) {
            *error = QzPlatformError{e.name(), 0, e.userInfo()};
            if (!e.reason().isEmpty() && !error->userInfo.contains(QStringLiteral("reason")))
                error->userInfo.insert(QStringLiteral("reason"), e.reason());
        }
    } catch (const QzThrowException &) {
        throw;
    } catch (const QzPlatformError &) {
        throw;
    } catch (const QzCancelledError &) {
        throw;
    } catch (const std::exception &e) {
        if (error)
            *error = QzPlatformError{demangled(typeid(e)), 0,
                                     QVariantMap{{QStringLiteral("reason"), QString::fromUtf8(e.what())}}};
    }
    return false;
}

void qzLogCaughtPlatformException(const QzPlatformError &error)
{
    QZ_LOG_WARNING(QStringLiteral("#exception Caught a platform exception: ") + error.description());
}

} // namespace tavrel::foundation
