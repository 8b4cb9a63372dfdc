#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/predicates/predicate.h"
#include "model/store/sortdescriptor.h"

namespace tavrel::model {

enum class FetchResultType { managedObject, dictionary };

// What to fetch. Record fetches see the unsaved changes of the context and of
// its parents; dictionary fetches read the store only.
class FetchRequest
{
public:
    FetchRequest() = default;
    explicit FetchRequest(QString entityName) : entityName(std::move(entityName)) {}

    QString entityName;
    Predicate predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;   // 0: no limit
    int fetchOffset = 0;
    // A fetch on BaseSchema returns every kind; false limits a fetch (or a
    // count) to records of exactly this entity.
    bool includesSubentities = true;
    // Records come back as faults: the fetch reads their keys only and each
    // record's values are read, a page of records at a time, when first used.
    bool returnsObjectsAsFaults = true;
    FetchResultType resultType = FetchResultType::managedObject;
    // Dictionary results: the attributes to return (empty: all of the entity),
    // the attributes to group by, and the key under which a group's count is
    // returned (empty: no count).
    QStringList propertiesToFetch;
    QStringList propertiesToGroupBy;
    QString countKey;
};

} // namespace tavrel::model
