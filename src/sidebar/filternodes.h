#pragma once

#include "sidebar/kvtreeobject.h"

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar {

// The test for "unconfirmed" wherever the sidebar counts or lists such
// documents: the inbox, the record and journal badges and the launcher
// count. A document whose confirmed flag was never set is unconfirmed.
const tavrel::model::Predicate &unconfirmedPredicate();

// The fixed filter nodes at the top of the sidebar, in the factory's order.
// They read no records, except the recent imports.
TreeNodePtr allNode();
TreeNodePtr inboxNode();
TreeNodePtr notPaidNode();
TreeNodePtr starredNode();
TreeNodePtr noFileNode();
// Lists the documents of the newest import batch and the day before it, or
// those since the last reset of the list when that is later.
TreeNodePtr recentImportsNode(tavrel::model::ManagedObjectContext *moc);
TreeNodePtr trashNode();
TreeNodePtr settingsNode();

// The moment from which Recent Imports lists documents: the newest import
// batch date moved one day back, or the stored reset moment when later, else
// the start of today (now when that cannot be formed). `resetSeconds` is the
// stored reset moment in seconds since 1970 (0: none).
QDateTime recentImportsThreshold(const QDateTime &newestImportBatch, double resetSeconds, const QDateTime &now);

} // namespace tavrel::sidebar
