#pragma once

#include <QStringList>

namespace tavrel::foundation {
struct LibraryChanges;
}

namespace tavrel::sidebar {

// What a saved change set asks of the sidebar tree: which nodes its records
// make, what their badges count, which titles it shows.
struct TreeRepaint
{
    // Nodes come or go (dates, trashed records, kinds): built again 0.3 s
    // after the last such set.
    bool rebuild = false;
    // The whole tree is laid out anew (sections switched, kinds, a document
    // the import found again): built at once, then counted.
    bool rebuildNow = false;
    // What the badges count changed: counted again 0.5 s after the last set.
    bool recount = false;
    // Records whose titles the tree shows were renamed.
    QStringList retitled;

    static TreeRepaint of(const tavrel::foundation::LibraryChanges &changes);
    // Whether the badges count by this document key, edited or saved.
    static bool countsKey(const QString &documentKey);
};

} // namespace tavrel::sidebar
