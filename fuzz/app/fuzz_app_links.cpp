// Arbitrary text as a link handed to the application (a "tavrel:" import
// link or any other URL a web page or program may open): sort, route and
// decode it as the application does. Any crash, hang or sanitizer report is
// a fault; so is an import link whose content passes the size cap or is not
// a PDF.
#include "app/appurls.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QUrl> urls;
    for (const QString &line : text.split(QLatin1Char('\n')))
        urls << QUrl(line);
    const tavrel::app::SortedURLs sorted = tavrel::app::sortHandedURLs(urls);
    if (!sorted.appURL)
        return 0;
    if (!tavrel::app::isAppURL(*sorted.appURL))
        __builtin_trap();
    if (tavrel::app::routeAppURL(*sorted.appURL) != tavrel::app::AppURLRoute::import)
        return 0;
    constexpr qint64 cap = 64 * 1024;
    const tavrel::app::ImportURLContent content = tavrel::app::decodeImportURL(*sorted.appURL, cap);
    if (content.pdf.has_value() == !content.refusal.isEmpty())
        __builtin_trap();
    if (content.pdf && (content.pdf->size() > cap || !content.pdf->startsWith("%PDF")))
        __builtin_trap();
    return 0;
}
