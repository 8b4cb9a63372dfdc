/*
 * Checks what the user enters for the shared settings record and writes it there when it is
 * acceptable. The typed counter and IBAN each go through a parsing function first, and their
 * setters write only a value that differs from the stored one. The financial year start is saved
 * at once, the other edits wait for the caller's save. Revision safety leaves its trail in the
 * notes, where a common mark lets the reading function find the lines again.
 */
#include "settings/librarysettingsedits.h"

#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "values/iban.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavrel::settings {

int qzClampedFinancialYearDay(int day, int month)
{
    static const int lastDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is clamped before it becomes an index, so 0 reads as January and 13 as December.
    // Day 31 in month 2 gives 28, day 0 gives 1.
    const int last = lastDays[std::clamp(month, 1, 12) - 1];
    return std::clamp(day, 1, last);
}

void qzSetFinancialYearStart(tavrel::model::SettingsSchema &settings, int day, int month)
{
    const int clampedMonth = std::clamp(month, 1, 12);
    const int clampedDay = qzClampedFinancialYearDay(day, clampedMonth);
    // Both in one save: saved one after the other, a new month would first
    // be stored (and synced) beside the old day, 31 February for a moment.
    tavrel::model::ManagedObjectContext *moc = settings.managedObjectContext();
    // Without a context nothing is set, not even on the object.
    if (!moc)
        return;
    // The block refers to the local values, so it has to finish before this function returns.
    moc->qzPerformAndWaitAndSave([&] {
        settings.setSFinancialYearMonth(qint16(clampedMonth));
        settings.setSFinancialYearDay(qint16(clampedDay));
    });
}

std::optional<qint64> qzParseReferenceCounter(const QString &typed)
{
    // Refuses a leading blank as in " 12", which toLongLong would skip over.
    static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9]+$"));
    if (!shape.match(typed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = typed.toLongLong(&ok);
    // ok is false for digits beyond 64 bits; 1000000000000000 still parses and is refused by the
    // limit.
    if (!ok || value < -kLargestTypedReferenceCounter || value > kLargestTypedReferenceCounter)
        return std::nullopt;
    return value;
}

bool qzSetTypedReferenceCounter(tavrel::model::SettingsSchema &settings, const QString &typed)
{
    const std::optional<qint64> counter = qzParseReferenceCounter(typed);
    if (!counter)
        return false;
    if (settings.sReferenceCounter() != *counter)
        settings.setSReferenceCounter(*counter);
    // True means the text was accepted, even when the counter already had that value.
    return true;
}

std::optional<QString> qzNormalizedDebtorIban(const QString &typed)
{
    // The one reading of an IBAN the credit-transfer file applies too, so a
    // stored IBAN is one the file takes.
    return tavrel::values::checkedIban(typed);
}

bool qzSetTypedDebtorIban(tavrel::model::SettingsSchema &settings, const QString &typed)
{
    // Stays empty for a text of blanks, which clears the IBAN instead of being checked as one.
    QString stored;
    if (!typed.trimmed().isEmpty()) {
        const std::optional<QString> iban = qzNormalizedDebtorIban(typed);
        if (!iban)
            return false;
        stored = *iban;
    }
    if (settings.sSepaDebitorIBAN() != stored)
        settings.setSSepaDebitorIBAN(stored);
    return true;
}

namespace {

// Written and searched for with the same text: if it changes, lines already in the notes are no
// longer found.
const QString &recordMark()
{
    static const QString mark = QStringLiteral("Revision safety ");
    return mark;
}

} // namespace

bool qzRevisionSafetyChanges(const tavrel::model::SettingsSchema &settings, bool on)
{
    // A stored mode other than 0 and 1 differs from both states, so either choice counts as a
    // change.
    return settings.sRevisionSafetyMode() != (on ? 1 : 0);
}

void qzSwitchRevisionSafety(tavrel::model::SettingsSchema &settings, bool on, const QString &installationTitle,
                            const QString &installationId, const QDateTime &now)
{
    // Has to be asked before the mode is set, since afterwards the states are equal and no line
    // would be written.
    if (!qzRevisionSafetyChanges(settings, on))
        return;
    settings.setSRevisionSafetyMode(on ? 1 : 0);
    // Gives the UTC time, then for instance "Revision safety off by Desk (id7)".
    const QString line = now.toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + recordMark()
                         + (on ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(" by ")
                         + installationTitle + QStringLiteral(" (") + installationId + QLatin1Char(')');
    const QString notes = settings.notes();
    settings.setNotes(notes.isEmpty() ? line : notes + QLatin1Char('\n') + line);
}

QStringList qzRevisionSafetyRecord(const tavrel::model::SettingsSchema &settings)
{
    QStringList lines;
    for (const QString &line : settings.notes().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(recordMark()))
            lines.append(line);
    return lines;
}

} // namespace tavrel::settings
