#pragma once

#include "sidebar/kvtreeobject.h"

#include <QStringList>

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar {

// The Journal section: one node per financial year holding documents,
// newest first, split into periods of the library's period length, and a
// last node for live documents without a date. The dates are payment dates
// when the library counts those.
TreeNodePtr journalGroup(tavrel::model::ManagedObjectContext *moc, bool showUnconfirmed);

// Appends to `year` the periods of financial year y: months (1), quarters
// (3), trimesters (4) or semesters (6) from the first month and day.
void journalPeriods(int y, KVTreeObject &year, int monthsPerPeriod, int startMonth, int startDay,
                    const QStringList &names, bool byPaymentDate, bool showUnconfirmed);
// Appends to `year` the weeks from start, each seven days from the weekday
// of the financial year's first day, until end. Every week node's uid is
// unique within the year, also where the last span carries the week number
// of the first one.
void journalWeeks(int y, KVTreeObject &year, const QDateTime &start, const QDateTime &end, bool byPaymentDate,
                  bool showUnconfirmed);

// The live documents without the date the journal is built by that are not
// being imported.
tavrel::model::Predicate journalNoDatePredicate(bool byPaymentDate);

} // namespace tavrel::sidebar
