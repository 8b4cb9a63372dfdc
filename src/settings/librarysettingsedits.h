#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::model {
class SettingsSchema;
}

namespace tavrel::settings {

// The first day of the financial year within its month (1 to the month's
// last day; February counts 28, the day every year has).
int qzClampedFinancialYearDay(int day, int month);
// Stores the first day and month of the financial year, the day clamped to
// the month, and saves at once.
void qzSetFinancialYearStart(tavrel::model::SettingsSchema &settings, int day, int month);

// A typed reference counter: an optional sign and digits only, at most 15
// of them. Anything else is refused and the stored counter kept, so numbers
// already given are not given again, and the counter cannot come near the
// end of its 64 bits, where the next number would wrap round to one given
// before. Not saved here.
inline constexpr qint64 kLargestTypedReferenceCounter = 999'999'999'999'999;
std::optional<qint64> qzParseReferenceCounter(const QString &typed);
bool qzSetTypedReferenceCounter(tavrel::model::SettingsSchema &settings, const QString &typed);

// The debtor IBAN without blanks, in capitals, when it has the form and the
// check digits of an IBAN. Storing refuses any other text (the empty text
// clears the IBAN) and keeps the stored one. Not saved here.
std::optional<QString> qzNormalizedDebtorIban(const QString &typed);
bool qzSetTypedDebtorIban(tavrel::model::SettingsSchema &settings, const QString &typed);

// Switching revision safety off unlocks every confirmed document on every
// installation, so the switch is recorded where it travels with the
// setting: a line with the time (UTC), the new state and the installation
// is added to the shared settings record's notes. Storing the current state
// again records nothing. Not saved here.
// Whether storing the state would change the stored mode.
bool qzRevisionSafetyChanges(const tavrel::model::SettingsSchema &settings, bool on);
void qzSwitchRevisionSafety(tavrel::model::SettingsSchema &settings, bool on, const QString &installationTitle,
                            const QString &installationId, const QDateTime &now);
// The lines recorded so far, oldest first.
QStringList qzRevisionSafetyRecord(const tavrel::model::SettingsSchema &settings);

} // namespace tavrel::settings
