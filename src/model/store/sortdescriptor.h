#pragma once

#include <QString>

namespace tavrel::model {

// One sort key. `localizedCaseInsensitive` orders texts as the user's locale
// does, ignoring case; the same order is used by the store and in memory.
struct SortDescriptor
{
    enum class Comparison { standard, localizedCaseInsensitive };
    QString key;
    bool ascending = true;
    Comparison comparison = Comparison::standard;
};

} // namespace tavrel::model
