#pragma once

#include "model/predicates/predicate.h"

#include <vector>

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar {

// The number of documents each predicate selects, in moc. Predicates that
// differ only in one test of a shared shape (the contact, the category, a
// tag, a date range) are counted together, with one grouped query for the
// shape instead of one count each; the rest are counted one by one, unless
// the rows of such a grouped query hold their count already (the group's
// other tests alone, or those and its key being nil or a given text). Gives
// what one count per predicate gives. While moc and its parents hold no
// unsaved documents the queries run on a read connection of the store's own,
// from one commit (see StoreReads); otherwise on moc's queue, seeing those
// changes.
std::vector<qint64> countDocuments(tavrel::model::ManagedObjectContext &moc,
                                   const std::vector<tavrel::model::Predicate> &predicates);

} // namespace tavrel::sidebar
