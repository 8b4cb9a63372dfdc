#pragma once

#include "model/records/taxrate.h"

#include "foundation/qzjsonvalue.h"

#include <QList>

#include <optional>

namespace tavrel::model {

class LocalSchema;
class ManagedObjectContext;
class SettingsSchema;

// The shared settings record has one fixed uid in every library, so all
// devices edit the same record.
inline const QString &qzSharedSettingsUid()
{
    static const QString uid = QStringLiteral("00000000000000000000000001");
    return uid;
}

// This device's settings record (uid = device id) and the library's shared
// settings record: found (soft-deleted ones too, left as they are) or made
// and saved at once. Never null for a live context. Callable from any thread.
LocalSchema *qzLocalSingleton(ManagedObjectContext *moc);
SettingsSchema *qzSettingsSingleton(ManagedObjectContext *moc);

// Column configurations: any JSON value, read leniently; unreadable text
// reads as nothing. Writing nothing (or a value that cannot be written)
// clears the attribute. Not saved here.
std::optional<tavrel::foundation::QzJSONValue> qzReportColumns(const LocalSchema &local);
std::optional<tavrel::foundation::QzJSONValue> qzExportColumns(const LocalSchema &local);
void qzSetReportColumns(LocalSchema &local, const std::optional<tavrel::foundation::QzJSONValue> &columns);
void qzSetExportColumns(LocalSchema &local, const std::optional<tavrel::foundation::QzJSONValue> &columns);

// The library's tax rates by key text; unreadable bytes log "Error decoding
// tax rates: …" and read as none. Not saved here.
TaxRateTable qzTaxRates(const SettingsSchema &settings);
void qzSetTaxRates(SettingsSchema &settings, const TaxRateTable &rates);
// Every rate, ascending (a rate stored under two keys appears twice).
QList<double> qzTaxRatesList(const SettingsSchema &settings);

// The currency a library counts in once its first sync has run: the shared
// setting, else the currency of the user's locale, else "USD".
QString qzLibraryDefaultCurrency(const SettingsSchema *settings);

// Integer settings: values below 1 read as 1 (3 for the feature pages).
// Setting saves the context at once; a record without context is left alone.
int qzJournal(const SettingsSchema &settings);
int qzFinancialYearDay(const SettingsSchema &settings);
int qzFinancialYearMonth(const SettingsSchema &settings);
int qzFeaturePages(const SettingsSchema &settings);
void qzSetJournal(SettingsSchema &settings, int value);
void qzSetFinancialYearDay(SettingsSchema &settings, int value);
void qzSetFinancialYearMonth(SettingsSchema &settings, int value);
void qzSetFeaturePages(SettingsSchema &settings, int value);

// Whether the inspector shows the row of a show switch (the sShow…
// attribute index): on shows it, off hides it. A switch never stored reads
// as a new library has it, the same in the inspector and in the settings: the
// ID row hidden (a new library leaves that switch unset), every other row
// shown (a new library stores those switches, an older one may not).
bool qzShowsInspectorRow(const SettingsSchema &settings, int attribute);

} // namespace tavrel::model
