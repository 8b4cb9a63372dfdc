// Placeholder until the kit logger (log file with rotation) lands: lines go
// to stderr so nothing is silently dropped.
#include "foundation/log.h"

#include <cstdio>

namespace foundation {

namespace {
class StderrHandler final : public QzLogHandler
{
public:
    void log(std::uint8_t level, const char *, const char *, int, const std::optional<QString> &,
             const QString &message, const QVariant &) override
    {
        if (level <= static_cast<std::uint8_t>(QzLogLevel::warning))
            std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    }
    void flush() override { std::fflush(stderr); }
};
} // namespace

void qzRegisterKitLogHandler(QzLogHub &hub)
{
    hub.addHandler(std::make_shared<StderrHandler>());
}

bool qzIsDebug()
{
    static const bool debug = qEnvironmentVariableIntValue("TAVREL_DEBUG") != 0;
    return debug;
}

} // namespace foundation
