// Arbitrary text as a stored template of the shared settings record, which
// arrives from every installation of a library. Any crash, hang or
// sanitizer report is a fault of the reader; so is a template that does not
// read back as itself once written again.
#include "settings/defaulttemplates.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString stored = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<tavrel::settings::QzTemplate> items = tavrel::settings::qzTemplateUnserialize(stored);
    if (!items)
        return 0;
    const std::optional<tavrel::settings::QzTemplate> again =
        tavrel::settings::qzTemplateUnserialize(tavrel::settings::qzTemplateSerialize(*items));
    if (!again || *again != *items)
        std::abort();
    return 0;
}
