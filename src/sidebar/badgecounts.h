#pragma once

#include "model/predicate.h"

#include <vector>

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar {

// The number of documents each predicate selects, in moc. Predicates that
// differ only in one test of a shared shape (the contact, the category, a
// tag, a date range) are counted together, with one grouped query for the
// shape instead of one count each; the rest are counted one by one. Gives
// what one count per predicate gives. Runs the queries on moc's queue.
std::vector<qint64> countDocuments(tavrel::model::ManagedObjectContext &moc,
                                   const std::vector<tavrel::model::Predicate> &predicates);

} // namespace tavrel::sidebar
