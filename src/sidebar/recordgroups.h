#pragma once

#include "sidebar/kvtreeobject.h"

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar {

// The Contacts, Categories and Tags sections: a header with one node per
// record, alphabetically, and last the node of documents without one.
// `liveOnly` leaves archived records out; otherwise they are listed dimmed.
// With `showUnconfirmed` each node's badge counts its unconfirmed documents;
// without it these nodes have no badge.
TreeNodePtr contactsGroup(tavrel::model::ManagedObjectContext *moc, bool liveOnly, bool showUnconfirmed);
TreeNodePtr categoriesGroup(tavrel::model::ManagedObjectContext *moc, bool liveOnly, bool showUnconfirmed);
TreeNodePtr tagsGroup(tavrel::model::ManagedObjectContext *moc, bool liveOnly, bool showUnconfirmed);

// The badge of a node that lists `predicate`: its unconfirmed documents when
// the user asked to see them counted, else none.
std::optional<tavrel::model::Predicate> unconfirmedBadge(const tavrel::model::Predicate &predicate,
                                                         bool showUnconfirmed);

} // namespace tavrel::sidebar
