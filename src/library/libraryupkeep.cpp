/*
 * Sorts one saved change set into the two jobs an open library does after it, looking only at
 * document records. The key sets are static, so they are built once.
 */
#include "library/libraryupkeep.h"

#include "foundation/librarychanges.h"

namespace tavrel::library {

LibraryUpkeep LibraryUpkeep::of(const tavrel::foundation::LibraryChanges &changes)
{
    using Kind = tavrel::foundation::LibraryChanges::Kind;
    static const tavrel::foundation::RecordKeys counted{"DocumentSchema.archived", "DocumentSchema.deleted_"};
    static const tavrel::foundation::RecordKeys currency{"DocumentSchema.currencyCode"};
    const QString document = QStringLiteral("DocumentSchema");
    LibraryUpkeep upkeep;
    // Trashing changes a flag and deletes no record, so the two flags are asked besides inserts
    // and deletes.
    upkeep.countDocuments =
        changes.has(Kind::inserted, document) || changes.has(Kind::deleted, document) || changes.changes(counted);
    upkeep.readCurrenciesUsed = changes.changes(currency);
    return upkeep;
}

} // namespace tavrel::library
