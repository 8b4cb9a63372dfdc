/*
 * Checks the predicates that limit documents to a period, and the two that test tags. The first
 * test takes each predicate apart and compares its key and its two instants with a table, without
 * a store. The second saves three documents whose dates lie on or around the limits of a quarter
 * and fetches them through the same predicates. The last compares the rendered text of the tag
 * predicates.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "storetestsupport.h"

using namespace tavrel::model;

namespace {

struct Bounds
{
    QString key;
    QDateTime start;
    QDateTime end;
};

// The key and the two instants of a period predicate "%K >= %@ AND %K < %@".
std::optional<Bounds> boundsOf(const Predicate &p)
{
    // Only this exact shape is accepted: an AND at the root with two children, an inclusive lower
    // limit first and an exclusive upper limit second. Anything else gives nullopt, so a predicate
    // using <= for its end fails the test instead of yielding plausible dates.
    const PredicateNode *root = p.root();
    if (!root || root->type != PredicateNode::Type::andPredicate || root->children.size() != 2)
        return std::nullopt;
    const PredicateNode &lo = *root->children[0];
    const PredicateNode &hi = *root->children[1];
    if (lo.op != PredicateOperator::greaterEqual || hi.op != PredicateOperator::less)
        return std::nullopt;
    return Bounds{lo.lhs.keyPath, lo.rhs.value.toDateTime(), hi.rhs.value.toDateTime()};
}

QDateTime midnight(int y, int m, int d)
{
    // startOfDay gives the first valid moment of the local day, which is later than 00:00 where a
    // clock change skips midnight.
    return QDate(y, m, d).startOfDay();
}

} // namespace

TEST(PeriodPredicates, BoundariesAreLocalMonthStarts)
{
    const QDateTime may15 = QDateTime(QDate(2024, 5, 15), QTime(10, 0));
    // Blocks of months are counted from January of the year. With a step of 3, May falls into the
    // second block, April to June, so the end is 1 July. With a step of 5 the blocks start in
    // January, June and November; the last one runs to 1 April 2025. The overloads of
    // qzPredicateWithYear take the year, then optionally the month and the number of months; the
    // final bool selects paymentDate instead of date.
    const struct
    {
        const char *name;
        Predicate predicate;
        const char *key;
        QDateTime start;
        QDateTime end;
    } rows[] = {
        {"quarter of a date", qzPredicateForDate(may15, 3, false), "date", midnight(2024, 4, 1), midnight(2024, 7, 1)},
        {"year of a date", qzPredicateForDate(may15, 12, false), "date", midnight(2024, 1, 1), midnight(2025, 1, 1)},
        {"month of the last day", qzPredicateForDate(QDateTime(QDate(2024, 1, 31), QTime(23, 59)), 1, false), "date",
         midnight(2024, 1, 1), midnight(2024, 2, 1)},
        {"five-month block runs into the next year",
         qzPredicateForDate(QDateTime(QDate(2024, 11, 3), QTime(8, 0)), 5, false), "date", midnight(2024, 11, 1),
         midnight(2025, 4, 1)},
        {"a step below one counts as one", qzPredicateForDate(may15, 0, false), "date", midnight(2024, 5, 1),
         midnight(2024, 6, 1)},
        {"payment date", qzPredicateWithYear(2024, true), "paymentDate", midnight(2024, 1, 1), midnight(2025, 1, 1)},
        {"one month", qzPredicateWithYear(2024, 2, false), "date", midnight(2024, 2, 1), midnight(2024, 3, 1)},
        {"span over the year end", qzPredicateWithYear(2024, 11, 3, false), "date", midnight(2024, 11, 1),
         midnight(2025, 2, 1)},
        {"span of zero months is one", qzPredicateWithYear(2024, 11, 0, false), "date", midnight(2024, 11, 1),
         midnight(2024, 12, 1)},
        {"month 13 rolls over", qzPredicateWithYear(2024, 13, false), "date", midnight(2025, 1, 1),
         midnight(2025, 2, 1)},
        {"month 0 rolls back", qzPredicateWithYear(2024, 0, false), "date", midnight(2023, 12, 1),
         midnight(2024, 1, 1)},
        {"instants as given", qzBetweenWithStart(may15, may15.addDays(1), false), "date", may15, may15.addDays(1)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const std::optional<Bounds> b = boundsOf(r.predicate);
        // Must be an ASSERT, because the lines below dereference b. The trace above names the row
        // that failed.
        ASSERT_TRUE(b);
        EXPECT_EQ(b->key, QString::fromLatin1(r.key));
        EXPECT_EQ(b->start, r.start);
        EXPECT_EQ(b->end, r.end);
    }
}

TEST(PeriodPredicates, SelectDocumentsByTheSignificantDate)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("periods")));
    auto *atEnd = DocumentSchema::qzInsert(moc.get(), QStringLiteral("at-end"));
    // Exactly the exclusive end of the second quarter, so an inclusive comparison would show up as
    // an extra uid.
    atEnd->setDate(midnight(2024, 7, 1));  // belongs to the next quarter
    auto *paidInside = DocumentSchema::qzInsert(moc.get(), QStringLiteral("paid-inside"));
    // The date lies outside the quarter and the payment date inside, so this document is found
    // only when the payment date is asked for.
    paidInside->setDate(midnight(2023, 12, 20));
    paidInside->setPaymentDate(QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    auto *unpaid = DocumentSchema::qzInsert(moc.get(), QStringLiteral("unpaid"));
    // Exactly the inclusive start of the quarter. No payment date is set, so the fetch by payment
    // date must pass over it.
    unpaid->setDate(QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    ASSERT_TRUE(moc->save());
    const QDateTime may = QDateTime(QDate(2024, 5, 15), QTime(12, 0));
    auto uids = [&](const Predicate &p) {
        QStringList out;
        for (BaseSchema *r : moc->qzFetch(u"DocumentSchema", p))
            out.append(r->uid());
        // The fetch asks for no order, so the uids are sorted before lists are compared.
        out.sort();
        return out;
    };
    EXPECT_EQ(uids(qzPredicateForDate(may, 3, false)), QStringList{QStringLiteral("unpaid")});
    EXPECT_EQ(uids(qzPredicateForDate(may, 3, true)), QStringList{QStringLiteral("paid-inside")});
    // The first instant of July, taken as the reference date, already selects the third quarter.
    EXPECT_EQ(uids(qzPredicateForDate(midnight(2024, 7, 1), 3, false)), QStringList{QStringLiteral("at-end")});
}

TEST(TagPredicates, TagTextIsMatchedLiterally)
{
    // The search text includes the quotes around the tag and the ":true" after it, so a tag that
    // is only the beginning of another one does not match. The backslashes come from rendering the
    // quotes inside a string literal.
    EXPECT_EQ(qzTagContains(QStringLiteral("abc")).predicateFormat(),
              QStringLiteral("tagsJson CONTAINS \"\\\"abc\\\":true\""));
    EXPECT_EQ(qzNoTagsPredicate().predicateFormat(), QStringLiteral("tagsJson == nil OR tagsJson == \"{}\""));
}
