#pragma once

#include "foundation/log.h"

namespace tavrel::foundation {

class OrvLog;

// The hub's handler that passes every line on to the kit logger. The userInfo
// stays behind: the kit logger has no place for it.
class OrvLoggerHandler final : public QzLogHandler
{
public:
    explicit OrvLoggerHandler(OrvLog &handler) : m_handler(handler) {}

    void log(std::uint8_t level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;
    void flush() override;

private:
    OrvLog &m_handler;
};

} // namespace tavrel::foundation
