/*
 * Builds both lookup tables in one pass; after the pairs a-x and b-x, x leads back to b.
 */
#include "foundation/stringmapper.h"

namespace tavrel::foundation {

QZStringMapper::QZStringMapper(const std::vector<std::pair<QString, QString>> &pairs)
{
    for (const auto &[internal, external] : pairs) {
        intToExtDict.insert(internal, external);
        extToIntDict.insert(external, internal);
    }
}

} // namespace tavrel::foundation
