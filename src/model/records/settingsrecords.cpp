/*
 * Turns the raw attributes of the device's and the library's settings records into usable values
 * and back. The two singleton functions find or create a record inside a block run by its context;
 * the remaining functions work on a record the caller passes in. JSON attributes are parsed anew
 * on each read, since nothing is cached here. Their setters only change the attribute, while the
 * integer setters go through saveInteger, which saves as well.
 */
#include "model/records/settingsrecords.h"

#include "model/context/deviceidentity.h"
#include "model/records/localschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"

#include "foundation/log.h"
#include "foundation/qzjson.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace tavrel::model {

using tavrel::foundation::QzJSONValue;

LocalSchema *qzLocalSingleton(ManagedObjectContext *moc)
{
    if (!moc)
        return nullptr;
    return moc->performAndWaitResult([moc]() -> LocalSchema * {
        const QString deviceId = qzDeviceId();
        // The lookup has to include soft-deleted records: one that skipped them would go on to
        // insert a second record under the same device id.
        if (LocalSchema *found = LocalSchema::qzGetRecordIncludingDeleted(moc, deviceId))
            return found;
        const QString title = qzDeviceTitle();
        LocalSchema *local = LocalSchema::qzInsert(moc, deviceId, title);
        if (!local)
            return nullptr;
        local->setName(title);
        moc->qzSaveAndHandleError();
        return local;
    });
}

SettingsSchema *qzSettingsSingleton(ManagedObjectContext *moc)
{
    if (!moc)
        return nullptr;
    return moc->performAndWaitResult([moc]() -> SettingsSchema * {
        if (SettingsSchema *found = SettingsSchema::qzGetRecordIncludingDeleted(moc, qzSharedSettingsUid()))
            return found;
        SettingsSchema *settings =
            SettingsSchema::qzInsert(moc, qzSharedSettingsUid(), QStringLiteral("Shared settings"));
        moc->qzSaveAndHandleError();
        return settings;
    });
}

namespace {

// Null text means no configuration and skips the parser. Empty text that is not null still goes to
// it.
std::optional<QzJSONValue> columnsFromText(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    tavrel::foundation::QzJSONReadOptions options;
    options.json5 = true;
    return tavrel::foundation::qzJSONParse(text.toUtf8(), options);
}

// Both ways of having nothing to write end in a null string, which columnsFromText reads back as
// nothing.
QString columnsToText(const std::optional<QzJSONValue> &columns)
{
    if (!columns)
        return QString();
    return tavrel::foundation::qzJSONObjectToString(*columns).value_or(QString());
}

// Replaces unset or senseless numbers on reading and leaves the stored value alone: with fallback
// 3, a stored 0 or -4 gives 3 and a stored 1 stays 1.
int atLeastOne(qint16 stored, int fallback) { return stored >= 1 ? stored : fallback; }

// Limits the value before narrowing it, because a bare cast would wrap: 40000 becomes 32767 here
// instead of -25536.
qint16 clampToInt16(int value)
{
    return static_cast<qint16>(std::clamp(value, int(std::numeric_limits<qint16>::min()),
                                          int(std::numeric_limits<qint16>::max())));
}

// Shared path of the integer setters; the setter is a member pointer, called inside the context's
// block so that change and save go together. Only the 16-bit range is enforced: a 0 is stored as 0
// and is replaced by atLeastOne on the next read.
template <class Setter>
void saveInteger(SettingsSchema &settings, int value, Setter setter)
{
    ManagedObjectContext *moc = settings.managedObjectContext();
    if (!moc)
        return;
    moc->qzPerformAndWaitAndSave([&] { (settings.*setter)(clampToInt16(value)); });
}

} // namespace

std::optional<QzJSONValue> qzReportColumns(const LocalSchema &local) { return columnsFromText(local.lReportColumns()); }
std::optional<QzJSONValue> qzExportColumns(const LocalSchema &local) { return columnsFromText(local.lExportColumns()); }
void qzSetReportColumns(LocalSchema &local, const std::optional<QzJSONValue> &columns)
{
    local.setLReportColumns(columnsToText(columns));
}
void qzSetExportColumns(LocalSchema &local, const std::optional<QzJSONValue> &columns)
{
    local.setLExportColumns(columnsToText(columns));
}

TaxRateTable qzTaxRates(const SettingsSchema &settings)
{
    const QByteArray bytes = settings.sTaxRatesJson();
    // Null bytes give an empty table without a warning, unlike bytes that fail to parse.
    if (bytes.isNull())
        return {};
    QString error;
    const auto parsed = tavrel::foundation::qzJSONParse(bytes, {}, &error);
    // The kind is checked before toObject is used. Valid JSON of another kind, such as an array,
    // leaves no parser error to log, hence the separate text below.
    if (!parsed || parsed->kind() != QzJSONValue::Kind::object) {
        QZ_LOG_WARNING(QStringLiteral("Error decoding tax rates: ")
                       + (parsed ? QStringLiteral("expected an object of tax rates") : error));
        return {};
    }
    TaxRateTable rates;
    for (const auto &[key, value] : parsed->toObject()) {
        const auto rate = TaxRate::fromJSON(value);
        if (!rate) {
            // One bad entry discards the whole table, including rates already read, so callers get
            // either the complete table or an empty one.
            QZ_LOG_WARNING(QStringLiteral("Error decoding tax rates: no rate for \"%1\"").arg(key));
            return {};
        }
        rates.emplace(key, *rate);
    }
    return rates;
}

void qzSetTaxRates(SettingsSchema &settings, const TaxRateTable &rates)
{
    QzJSONValue::Object object;
    // An empty table is written as an empty object rather than null; both read back as an empty
    // table.
    for (const auto &[key, rate] : rates)
        object.emplace(key, rate.qzJSONObject());
    settings.setSTaxRatesJson(tavrel::foundation::qzJSONStringifyUtf8(QzJSONValue(std::move(object))));
}

QList<double> qzTaxRatesList(const SettingsSchema &settings)
{
    QList<double> list;
    for (const auto &entry : qzTaxRates(settings))
        list.append(entry.second.rate);
    // The table is organised by key text, so its order says nothing about the size of the rates.
    std::sort(list.begin(), list.end());
    return list;
}

QString qzLibraryDefaultCurrency(const SettingsSchema *settings)
{
    if (settings && !settings->sCurrency().isEmpty())
        return settings->sCurrency();
    // A locale without a territory may have no currency code, which leaves this empty.
    const QString local = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return local.isEmpty() ? QStringLiteral("USD") : local;
}

int qzJournal(const SettingsSchema &s) { return atLeastOne(s.sJournalViewPerYear(), 1); }
int qzFinancialYearDay(const SettingsSchema &s) { return atLeastOne(s.sFinancialYearDay(), 1); }
int qzFinancialYearMonth(const SettingsSchema &s) { return atLeastOne(s.sFinancialYearMonth(), 1); }
int qzFeaturePages(const SettingsSchema &s) { return atLeastOne(s.sFeaturePages(), 3); }
void qzSetJournal(SettingsSchema &s, int v) { saveInteger(s, v, &SettingsSchema::setSJournalViewPerYear); }
void qzSetFinancialYearDay(SettingsSchema &s, int v) { saveInteger(s, v, &SettingsSchema::setSFinancialYearDay); }
void qzSetFinancialYearMonth(SettingsSchema &s, int v) { saveInteger(s, v, &SettingsSchema::setSFinancialYearMonth); }
void qzSetFeaturePages(SettingsSchema &s, int v) { saveInteger(s, v, &SettingsSchema::setSFeaturePages); }

bool qzShowsInspectorRow(const SettingsSchema &settings, int attribute)
{
    const QVariant &value = settings.rawValue(attribute);
    // Null has to be tested before toBool, which would turn an unset switch into false and hide
    // the row. Unset gives false for a_sShowID and true for other attributes; a stored false hides
    // either.
    if (value.isNull())
        return attribute != SettingsSchema::a_sShowID;
    return value.toBool();
}

} // namespace tavrel::model
