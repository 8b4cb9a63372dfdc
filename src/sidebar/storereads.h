#pragma once

#include "model/predicates/predicate.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavrel::model {
class FetchRequest;
class ManagedObjectContext;
}

namespace tavrel::sidebar {

// The counts and value fetches of one tree build or badge count. While no
// context from moc up to the store holds unsaved records of the kind read,
// they run on a read connection of the store's own, opened at the first
// such read: a large library's build then neither waits for nor holds up the
// contexts' shared connection (nor the main thread behind it), and all its
// reads come from one commit. Otherwise through moc, whose counts see those
// changes (its value fetches read the store alone). Sorting and limits apply
// on both roads. One thread at a time.
class StoreReads
{
public:
    explicit StoreReads(tavrel::model::ManagedObjectContext *moc);
    ~StoreReads();
    StoreReads(const StoreReads &) = delete;
    StoreReads &operator=(const StoreReads &) = delete;

    // Whether reads of the entity go to the store's commit rather than moc.
    bool readsStore(const QString &entityName);
    // request's propertiesToFetch (and countKey) per row; empty when moc is null.
    QList<QVariantMap> dictionaries(const tavrel::model::FetchRequest &request);
    // 0 when moc is null.
    qint64 count(const QString &entityName, const tavrel::model::Predicate &predicate);
    // dictionaries() on a read connection of its own, never through moc, so
    // any thread may ask while moc's own thread waits; nothing when the
    // store cannot be read so.
    static std::optional<QList<QVariantMap>> storeDictionaries(tavrel::model::ManagedObjectContext &moc,
                                                               const tavrel::model::FetchRequest &request);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrel::sidebar
