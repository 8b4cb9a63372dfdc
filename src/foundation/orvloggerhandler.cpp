/*
 * Joins the logging hub to the kit logger by forwarding each line and flush to it.
 */
#include "foundation/orvloggerhandler.h"

#include "foundation/orvlog.h"

namespace tavrel::foundation {

void OrvLoggerHandler::log(std::uint8_t level, const char *file, const char *function, int line,
                           const std::optional<QString> &context, const QString &message,
                           const QVariant &)
{
    m_handler.logLevel(level, file, function, line, context, message);
}

void OrvLoggerHandler::flush()
{
    m_handler.flush();
}

void qzRegisterKitLogHandler(QzLogHub &hub)
{
    // The handler keeps only a reference, which stays valid because the shared logger is never
    // destroyed.
    hub.addHandler(std::make_shared<OrvLoggerHandler>(OrvLog::sharedObject()));
}

} // namespace tavrel::foundation
