#pragma once

#include "sidebar/kvtreeobject.h"

#include "library/librarysession.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace tavrel::foundation {
class QzUserDefaults;
class UserLogStore;
} // namespace tavrel::foundation
namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar {

// Builds the sidebar tree of one library and keeps the badge numbers of its
// nodes by uid. Building and counting read on read connections of the
// store's own, or through private child contexts of the library's main
// context while those hold unsaved records (see StoreReads), and may run
// off the main thread; applying the badges writes nodes and runs on the
// main thread.
class KVTreeFactory
{
public:
    // `defaults` holds "ShowUnconfirmed"; the standard ones when null.
    explicit KVTreeFactory(tavrel::library::SessionLink library = {},
                           tavrel::foundation::QzUserDefaults *defaults = nullptr);
    ~KVTreeFactory();
    KVTreeFactory(const KVTreeFactory &) = delete;
    KVTreeFactory &operator=(const KVTreeFactory &) = delete;

    void setLibrary(tavrel::library::SessionLink library);

    // The root nodes of a new tree; empty when the library is gone, closing
    // or without its record store. Any thread.
    TreeNodeList generateContent() const;
    // Counts the badge of every node below `nodes` in moc, nodes of one kind
    // together (see countDocuments). A node that counts nothing (no badge
    // predicate, or a count of 0) loses its number. Any thread; moc's queue
    // must be free to run the counts.
    void countBadges(const TreeNodeList &nodes, tavrel::model::ManagedObjectContext *moc);
    // Sets every node's badge text from the kept counts; the settings node
    // shows a warning sign while the library's user log holds warnings or
    // errors. Main thread.
    void applyBadges(const TreeNodeList &nodes, const tavrel::foundation::UserLogStore *userLog) const;

    QHash<QString, qint64> badgeCounts() const;

    // A count as a badge shows it: 999, 1K, 1.2K, 15.3K, 2M. The unit is
    // chosen after rounding to one decimal, so 999,950 reads 1M.
    static QString badgeText(qint64 count);

private:
    tavrel::library::SessionLink m_library;
    tavrel::foundation::QzUserDefaults *m_defaults;
    mutable std::mutex m_badgeCountsLock;
    QHash<QString, qint64> m_badgeCounts;
};

} // namespace tavrel::sidebar
