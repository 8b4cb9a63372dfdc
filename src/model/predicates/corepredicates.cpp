/*
 * Builds the ready-made filters and the title sort order on top of Predicate. The fixed ones are
 * function-local statics, created on first call and returned by reference from then on. The year,
 * month and date variants go through span, which turns a first month and a month count into two
 * local midnights, and on to period, which writes the comparison; qzBetweenWithStart enters
 * directly at period. A boundary that is no valid date yields qzPredicateAll, so the filter then
 * restricts nothing.
 */
#include "model/predicates/corepredicates.h"

#include <QDate>
#include <QTimeZone>

namespace tavrel::model {

// A null deleted_ passes when evaluated in memory, because <> also holds between null and a value.
const Predicate &qzPredicateNotDeleted()
{
    static const Predicate p = Predicate::format(QStringLiteral("(deleted_ <> TRUE)"));
    return p;
}

const Predicate &qzPredicateActive()
{
    static const Predicate p = Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE)"));
    return p;
}

const Predicate &qzPredicateNotArchived()
{
    static const Predicate p = Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE)"));
    return p;
}

const Predicate &qzPredicateArchived()
{
    static const Predicate p = Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived == TRUE)"));
    return p;
}

const Predicate &qzPredicateAll()
{
    static const Predicate p = Predicate::truePredicate();
    return p;
}

const SortDescriptor &qzSortByTitle()
{
    static const SortDescriptor s{QStringLiteral("title"), true, SortDescriptor::Comparison::localizedCaseInsensitive};
    return s;
}

Predicate qzPredicateExcludingDeleted(const QString &format, const QVariantList &arguments)
{
    const Predicate p = Predicate::format(format, arguments);
    // Only the format text is searched, so a deleted_ passed through %K still gets the extra
    // condition. An invalid p comes back from andPredicate with its own error.
    if (format.contains(QLatin1String("deleted_")))
        return p;
    return Predicate::andPredicate({p, qzPredicateNotDeleted()});
}

Predicate qzTagContains(const QString &tagUid)
{
    // The quotes and the value belong to the searched text: uid ab looks for "ab":true, which does
    // not match inside a longer uid such as abc.
    return Predicate::format(QStringLiteral("tagsJson CONTAINS %@"), {u'"' + tagUid + QStringLiteral("\":true")});
}

// Both a null tagsJson and an empty JSON object count as having no tags.
const Predicate &qzNoTagsPredicate()
{
    static const Predicate p = Predicate::orPredicate(
        {Predicate::format(QStringLiteral("tagsJson == nil")),
         Predicate::format(QStringLiteral("tagsJson == %@"), {QStringLiteral("{}")})});
    return p;
}

namespace {

// Local midnight on the first of a month; months outside 1..12 roll into
// the neighbouring years.
QDateTime monthStart(int year, int month)
{
    const int zeroBased = month - 1;
    // Division truncates toward zero, so months below 1 need their own branch. Month 0 gives
    // zeroBased -1, one year back and m 12; month 13 gives zeroBased 12, the next year and m 1.
    int y = year + (zeroBased >= 0 ? zeroBased / 12 : -((11 - zeroBased) / 12));
    int m = ((zeroBased % 12) + 12) % 12 + 1;
    const QDate date(y, m, 1);
    if (!date.isValid())
        return {};
    return date.startOfDay();
}

Predicate period(const QDateTime &start, const QDateTime &end, bool paymentDateSignificant)
{
    if (!start.isValid() || !end.isValid())
        return qzPredicateAll();
    const QString key = paymentDateSignificant ? QStringLiteral("paymentDate") : QStringLiteral("date");
    // With the end excluded, adjacent periods share a boundary without both matching it.
    return Predicate::format(QStringLiteral("%K >= %@ AND %K < %@"), {key, start, key, end});
}

Predicate span(int year, int month, int months, bool paymentDateSignificant)
{
    // For example, 3 months from November 2024 end at month 14, which is 1 February 2025.
    const QDateTime end = monthStart(year, month + std::max(1, months));
    if (!end.isValid())
        return qzPredicateAll();
    const QDateTime start = monthStart(year, month);
    return period(start, end, paymentDateSignificant);
}

} // namespace

Predicate qzPredicateWithYear(int year, bool paymentDateSignificant)
{
    return span(year, 1, 12, paymentDateSignificant);
}

Predicate qzPredicateWithYear(int year, int month, bool paymentDateSignificant)
{
    return span(year, month, 1, paymentDateSignificant);
}

Predicate qzPredicateWithYear(int year, int month, int numberOfMonths, bool paymentDateSignificant)
{
    return span(year, month, numberOfMonths, paymentDateSignificant);
}

Predicate qzPredicateForDate(const QDateTime &date, int stepMode, bool paymentDateSignificant)
{
    if (!date.isValid())
        return qzPredicateAll();
    // A step below 1 would divide by zero; it counts as one month.
    const int step = std::max(1, stepMode);
    const QDate local = date.toLocalTime().date();
    // August with step 3 gives (7 / 3) * 3 + 1 = 7, so July through September.
    const int first = ((local.month() - 1) / step) * step + 1;
    return span(local.year(), first, step, paymentDateSignificant);
}

Predicate qzBetweenWithStart(const QDateTime &start, const QDateTime &end, bool paymentDateSignificant)
{
    return period(start, end, paymentDateSignificant);
}

} // namespace tavrel::model
