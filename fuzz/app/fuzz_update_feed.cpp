// Arbitrary bytes as the update feed: find the newest version it names and
// compare it. Any crash, hang or sanitizer report is a fault; so is a
// version that counts as newer than itself.
#include "app/updatecheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray feed(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto version = tavrel::app::UpdateChecker::newestVersion(feed)) {
        if (tavrel::app::UpdateChecker::isNewer(*version, *version))
            __builtin_trap();
        tavrel::app::UpdateChecker::isNewer(*version, QStringLiteral("0.1.0"));
    }
    return 0;
}
