#include "sidebar/journalgroups.h"

#include "sidebar/recordgroups.h"
#include "sidebar/storereads.h"

#include "foundation/qzdates.h"
#include "foundation/qzstrings.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/fetchrequest.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include <QHash>

#include <algorithm>

namespace tavrel::sidebar {

using tavrel::model::Predicate;
using tavrel::model::SortDescriptor;

namespace {

const QString folderImage = QStringLiteral("FolderTemplate");

const QList<SortDescriptor> &byDate()
{
    static const QList<SortDescriptor> sort{SortDescriptor{QStringLiteral("date"), true}};
    return sort;
}

// The first moment of a calendar day; invalid when the day does not exist.
QDateTime dayStart(int year, int month, int day)
{
    const QDate date(year, month, day);
    return date.isValid() ? date.startOfDay() : QDateTime();
}

// The first moment of the day `day` in the month `offset` months after
// January of `year` (negative offsets reach back into earlier years).
QDateTime monthOffsetStart(int year, int offset, int day)
{
    const int yearShift = offset >= 0 ? offset / 12 : -((-offset + 11) / 12);
    const int month = offset - yearShift * 12;
    return dayStart(year + yearShift, month + 1, day);
}

Predicate liveRange(const QDateTime &start, const QDateTime &end, bool byPaymentDate)
{
    return tavrel::model::qzPredicateActive().qzAndPredicate(
        tavrel::model::qzBetweenWithStart(start, end, byPaymentDate));
}

std::shared_ptr<KVJournalTreeObject> periodNode(const QString &title, const QString &uid, const QDateTime &start,
                                                const QDateTime &end, bool byPaymentDate, bool showUnconfirmed)
{
    auto node = std::make_shared<KVJournalTreeObject>(title);
    node->setImageName(folderImage);
    node->setUid(uid);
    const Predicate predicate = liveRange(start, end, byPaymentDate);
    node->setBadgePredicate(unconfirmedBadge(predicate, showUnconfirmed));
    node->setPredicate(predicate);
    node->setSorting(byDate());
    node->periodStartDate = start;
    node->periodDays = int(start.date().daysTo(end.date()));
    return node;
}

struct JournalSettings
{
    bool byPaymentDate = false;
    int day = 1;
    int month = 1;
    int code = 1;
};

// The earliest live date of dateKey from `from` on (from the start when
// invalid), or an invalid one when there is none.
QDateTime firstDateFrom(StoreReads &reads, const QString &dateKey, const QDateTime &from)
{
    tavrel::model::FetchRequest r(tavrel::model::DocumentSchema::staticEntityName());
    r.predicate = from.isValid()
                      ? Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND %K != nil AND %K >= %@"),
                                          {dateKey, dateKey, from})
                      : Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND %K != nil"), {dateKey});
    r.resultType = tavrel::model::FetchResultType::dictionary;
    r.propertiesToFetch = {dateKey};
    // Grouped by the date, so that the index holding the dates in order
    // answers with its first entry instead of sorting every later row.
    r.propertiesToGroupBy = {dateKey};
    r.sortDescriptors = {SortDescriptor{dateKey, true}};
    r.fetchLimit = 1;
    r.includesSubentities = false;
    const QList<QVariantMap> rows = reads.dictionaries(r);
    if (rows.isEmpty())
        return {};
    const QVariant value = rows.front().value(dateKey);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

// The financial years (starting on month/day) that hold live documents
// dated by dateKey, newest first. One look-up per year, the first date from
// a year's start on, so that a library of many documents over few years
// reads a few index entries rather than every date.
QList<int> journalYears(StoreReads &reads, const QString &dateKey, int month, int day)
{
    const int offset = month * 100 + day;
    QList<int> years;
    QDateTime from;
    for (;;) {
        const QDateTime first = firstDateFrom(reads, dateKey, from);
        if (!first.isValid())
            break;
        const int y = (tavrel::foundation::qzDateAsNumber(first) - offset) / 10000;
        years.append(y);
        // The start of the next year that exists in the calendar; past the
        // date found, or the look-ups would not move on.
        QDateTime next;
        for (int later = y + 1; later <= y + 10 && !(next.isValid() && next > first); ++later)
            next = dayStart(later, month, day);
        if (!next.isValid() || next <= first)
            break;
        from = next;
    }
    std::sort(years.begin(), years.end(), std::greater<int>());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return years;
}

} // namespace

Predicate journalNoDatePredicate(bool byPaymentDate)
{
    // Undated documents still being imported are left out, with the same
    // test as everywhere else: a busy flag that was never set is not busy.
    return Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND %K == nil AND busy <> TRUE"),
                             {byPaymentDate ? QStringLiteral("paymentDate") : QStringLiteral("date")});
}

void journalPeriods(int y, KVTreeObject &year, int monthsPerPeriod, int startMonth, int startDay,
                    const QStringList &names, bool byPaymentDate, bool showUnconfirmed)
{
    const int p = monthsPerPeriod;
    if (p <= 0 || 12 % p != 0)
        return;
    const int n = 12 / p;
    const int m0 = startMonth - 1;
    for (int i = 0; i < n; ++i) {
        const int k = p == 1 ? (m0 + i) % 12 : i;
        if (k >= names.size())
            continue;
        QString name = names[k];
        if (p == 1 && startDay >= 2 && names.size() >= 12)
            name += QStringLiteral(" / ") + names[(k + 1) % 12];
        const int s = i * p + m0;
        const QDateTime begin = monthOffsetStart(y, s, startDay);
        const QDateTime next = monthOffsetStart(y, s + p, startDay);
        if (!begin.isValid() || !next.isValid())
            continue;
        auto node = periodNode(name, QStringLiteral("journal/%1/%2").arg(y).arg(k + 1), begin, next, byPaymentDate,
                               showUnconfirmed);
        node->privateTitleDashboard = name + u' ' + QString::number(y);
        if (const QDateTime previous = monthOffsetStart(y, s - p, startDay); previous.isValid())
            node->predicatePreviousPeriod = liveRange(previous, begin, byPaymentDate);
        year.appendChild(std::move(node));
    }
}

void journalWeeks(int y, KVTreeObject &year, const QDateTime &start, const QDateTime &end, bool byPaymentDate,
                  bool showUnconfirmed)
{
    QHash<int, int> seen; // week number → spans of this year that carried it so far
    QDateTime cursor = start;
    while (cursor.isValid() && cursor < end) {
        const int w = cursor.date().weekNumber();
        const QDateTime next = cursor.date().addDays(7).startOfDay();
        if (!next.isValid())
            break;
        const QString title =
            tavrel::foundation::qzLocalized(QStringLiteral("o.journalWeek")).replace(QStringLiteral("%@"), QString::number(w));
        // The last span of a year can begin in week 1 of the next calendar
        // year, which the first span already carries; a second span of the
        // same number gets its own uid so that selection, expansion and
        // badges keep to the node they belong to.
        const int occurrence = ++seen[w];
        QString uid = QStringLiteral("journal/%1/week_%2").arg(y).arg(w);
        if (occurrence > 1)
            uid += QStringLiteral("_%1").arg(occurrence);
        auto node = periodNode(title, uid, cursor, next, byPaymentDate, showUnconfirmed);
        node->periodDays = 7;
        node->privateTitleDashboard = title + u' ' + QString::number(y);
        if (const QDateTime previous = cursor.date().addDays(-7).startOfDay(); previous.isValid())
            node->predicatePreviousPeriod = liveRange(previous, cursor, byPaymentDate);
        year.appendChild(std::move(node));
        cursor = next;
    }
}

TreeNodePtr journalGroup(tavrel::model::ManagedObjectContext *moc, bool showUnconfirmed)
{
    JournalSettings settings;
    if (moc) {
        moc->performAndWait([&] {
            if (const auto *s = tavrel::model::SettingsSchema::qzGetRecordIncludingDeleted(
                    moc, tavrel::model::qzSharedSettingsUid())) {
                settings.byPaymentDate = s->sPaymentDateSignificant();
                settings.day = tavrel::model::qzFinancialYearDay(*s);
                settings.month = tavrel::model::qzFinancialYearMonth(*s);
                settings.code = tavrel::model::qzJournal(*s);
            }
        });
    }
    if (settings.code != 3 && settings.code != 4 && settings.code != 6 && settings.code != 52)
        settings.code = 1;
    const QString dateKey = settings.byPaymentDate ? QStringLiteral("paymentDate") : QStringLiteral("date");

    const int offset = settings.month * 100 + settings.day;
    auto header = std::make_shared<KVGroupTreeObject>(tavrel::foundation::qzLocalized(
        settings.byPaymentDate ? QStringLiteral("Journal (paid)") : QStringLiteral("Journal")));
    header->setSourceGroup(true);
    header->setUid(QStringLiteral("journal"));

    StoreReads reads(moc);
    const QList<int> years = journalYears(reads, dateKey, settings.month, settings.day);

    const QHash<int, QStringList> &names = tavrel::foundation::qzPeriodNames();
    bool anyYear = false;
    for (int y : years) {
        const QDateTime start = dayStart(y, settings.month, settings.day);
        const QDateTime end = dayStart(y + 1, settings.month, settings.day);
        if (!start.isValid() || !end.isValid())
            continue;
        const QString title = offset > 101
            ? QString::number(y) + QStringLiteral(" / ") + QString::number(y + 1).mid(2)
            : QString::number(y);
        auto node = periodNode(title, QStringLiteral("journal/%1").arg(y), start, end, settings.byPaymentDate,
                               showUnconfirmed);
        if (const QDateTime previous = dayStart(y - 1, settings.month, settings.day); previous.isValid())
            node->predicatePreviousPeriod = liveRange(previous, start, settings.byPaymentDate);
        if (settings.code == 52)
            journalWeeks(y, *node, start, end, settings.byPaymentDate, showUnconfirmed);
        else if (names.contains(settings.code))
            journalPeriods(y, *node, settings.code, settings.month, settings.day, names.value(settings.code),
                           settings.byPaymentDate, showUnconfirmed);
        header->appendChild(std::move(node));
        anyYear = true;
    }

    const Predicate noDate = journalNoDatePredicate(settings.byPaymentDate);
    if (!anyYear || (moc && reads.count(tavrel::model::DocumentSchema::staticEntityName(), noDate) >= 1)) {
        auto others = std::make_shared<KVTreeObject>(tavrel::foundation::qzLocalized(QStringLiteral("no-date")));
        others->setImageName(folderImage);
        others->setUid(QStringLiteral("journal/others"));
        others->setPredicate(noDate);
        others->setSorting(byDate());
        header->appendChild(std::move(others));
    }
    return header;
}

} // namespace tavrel::sidebar
