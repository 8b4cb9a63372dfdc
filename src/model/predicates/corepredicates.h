#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include "model/predicates/predicate.h"
#include "model/store/sortdescriptor.h"

namespace tavrel::model {

// Shared predicates and sort order, made once and usable from any thread.
const Predicate &qzPredicateNotDeleted();   // (deleted_ <> TRUE)
const Predicate &qzPredicateActive();       // (deleted_ <> TRUE AND archived <> TRUE)
const Predicate &qzPredicateNotArchived();  // same selection as qzPredicateActive
const Predicate &qzPredicateArchived();     // (deleted_ <> TRUE AND archived == TRUE)
const Predicate &qzPredicateAll();          // always true
const SortDescriptor &qzSortByTitle();      // title, ascending, localized case-insensitive

// The predicate of format and arguments, ANDed with qzPredicateNotDeleted()
// unless the format itself mentions deleted_.
Predicate qzPredicateExcludingDeleted(const QString &format, const QVariantList &arguments = {});

// Period and tag predicates of the sidebar, filter bar and journal. Periods
// run from a start instant (included) to an end instant (excluded) on the
// payment date when paymentDateSignificant, else on the document date;
// boundaries are local midnights on the first of a month.
Predicate qzTagContains(const QString &tagUid);
const Predicate &qzNoTagsPredicate();
Predicate qzPredicateWithYear(int year, bool paymentDateSignificant);
Predicate qzPredicateWithYear(int year, int month, bool paymentDateSignificant);
Predicate qzPredicateWithYear(int year, int month, int numberOfMonths, bool paymentDateSignificant);
Predicate qzPredicateForDate(const QDateTime &date, int stepMode, bool paymentDateSignificant);
Predicate qzBetweenWithStart(const QDateTime &start, const QDateTime &end, bool paymentDateSignificant);

} // namespace tavrel::model
