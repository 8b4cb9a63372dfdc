#include "recognition/softassert.h"

#include <QFileInfo>

#include <execinfo.h>

namespace tavrel::recognition {

void softAssertFailed(const char *expression, const char *file, const char *function, int line)
{
    void *frames[32];
    const int count = backtrace(frames, 32);
    QStringList stack;
    if (char **symbols = backtrace_symbols(frames, count)) {
        for (int i = 1; i < count; ++i)
            stack << QString::fromLocal8Bit(symbols[i]);
        free(symbols);
    }
    const QString message = QStringLiteral("%1\n\n\tExpr:  %2\n\tFile:  <%3:%4>\n\tFunc:  %5\n\tStack: %6")
                                .arg(QStringLiteral("An important assertion did fail. Please send this error."),
                                     QString::fromUtf8(expression), QFileInfo(QString::fromUtf8(file)).fileName())
                                .arg(line)
                                .arg(QString::fromUtf8(function), stack.join(QLatin1Char('\n')));
    auto &logger = tavrel::foundation::qzLog();
    logger.handler().log(static_cast<std::uint8_t>(tavrel::foundation::QzLogLevel::warning), file, function, line,
                         logger.context(), message, QVariant());
}

} // namespace tavrel::recognition
