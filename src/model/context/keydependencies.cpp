/*
 * Tells observers which derived keys of a record change when one of its other keys does. A
 * process-wide table holds, per entity, the keys each derived key depends on, filled from the
 * constant lists and extended by registerAffectingKeys(). keysAffectedBy() needs the opposite
 * direction, which is worked out on the first lookup after a change and then reused.
 * observeValues() joins this to a context's value changes. A read-write lock guards the table, so
 * lookups and registrations may come from different threads.
 */
#include "model/context/keydependencies.h"

#include <QHash>
#include <QReadWriteLock>

#include <initializer_list>

#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"

namespace tavrel::model {

namespace {

// The second map is derived from the first and is valid only while dirty is false; dirty starts as
// true so that the first lookup builds it.
struct Table
{
    QReadWriteLock lock;
    // entity → derived key → the keys it changes with
    QHash<int, QHash<QString, QStringList>> affecting;
    // entity → key → derived keys, transitive; rebuilt after a registration
    QHash<int, QHash<QString, QStringList>> affected;
    bool dirty = true;
};

struct Entry
{
    const char *derived;
    std::initializer_list<const char *> keys;
};

// The document record's derived keys and what they change with.
const Entry kDocumentEntries[] = {
    {"qzDocType", {"doctype", "credit"}},
    {"qzIsDocument", {"doctype"}},
    {"qzReadIsReceipt", {"doctype"}},
    {"qzIsCredit", {"credit"}},
    {"qzReadIsCredit", {"doctype", "credit"}},
    {"qzIsDefaultCurrency", {"currencyCode"}},
    {"currencyString", {"currencyCode"}},
    {"qzCurrencyCode", {"currencyCode"}},
    {"qzReadCurrencyCode", {"doctype", "currencyCode"}},
    {"qzPaymentDate", {"doctype", "paymentDate"}},
    {"qzGross", {"doctype", "gross"}},
    {"qzNet", {"gross", "tax"}},
    {"qzReadNet", {"doctype", "gross", "tax"}},
    {"qzReadTax", {"doctype", "tax"}},
    {"referenceNumber", {"name"}},
    {"dayDate", {"date"}},
    {"significantDate", {"date", "paymentDate"}},
    {"taxString", {"tax"}},
    {"grossString", {"gross"}},
    {"grossWithCurrencyString", {"gross", "currencyCode"}},
    {"amountNormalized", {"gross", "amount", "currencyCode", "doctype"}},
    {"amountString", {"amountNormalized"}},
    {"amountWithCurrencyString", {"amountNormalized", "currencyCode", "doctype"}},
    {"qzNetNormalized", {"gross", "tax", "currencyCode", "exchangeRate", "doctype"}},
    {"taxNormalized", {"tax", "currencyCode"}},
    {"signedAmountNormalized", {"amountNormalized", "doctype", "credit"}},
    {"year", {"dateCreated"}},
    {"grossMagic", {"gross"}},
    {"flagImage", {"star"}},
    {"creditImage", {"credit", "doctype"}},
    {"qzContact", {"contact"}},
    {"qzContactTitle", {"contact"}},
    {"qzCategory", {"category"}},
    {"qzCategoryTitle", {"category"}},
    {"qzTags", {"tagsJson", "deleted_"}},
    {"qzTagsUIDList", {"tagsJson", "deleted_"}},
    {"qzTagsAsCommaSeparatedString", {"tagsJson", "deleted_"}},
    {"qzTaxDetailsObject", {"taxDetailsJson"}},
    {"qzTaxDetailsList", {"taxDetailsJson"}},
    {"qzAsset", {"asset"}},
    {"qzAssetOriginal", {"assetOriginal"}},
    {"qzAssetData", {"asset"}},
    {"qzAssetDataLazy", {"asset"}},
    {"qzAssetLoadingState", {"asset"}},
    {"promisedFileName", {"asset"}},
    {"qzConfirmedImage", {"confirmed", "doctype", "paymentDate", "statusCode"}},
    {"qzIsLocked", {"confirmed"}},
    {"qzIsNotLocked", {"confirmed"}},
};

const Entry kLocalEntries[] = {
    {"qzReportColumns", {"lReportColumns"}},
    {"qzExportColumns", {"lExportColumns"}},
};

const Entry kSettingsEntries[] = {
    {"qzTaxRatesList", {"sTaxRatesJson"}},
    {"qzJournal", {"sJournalViewPerYear"}},
    {"qzFinancialYearDay", {"sFinancialYearDay"}},
    {"qzFinancialYearMonth", {"sFinancialYearMonth"}},
    {"qzFeaturePages", {"sFeaturePages"}},
    {"qzRevisionSafe", {"sRevisionSafetyMode"}},
};

// Takes no lock, because it runs only while the table is being made and no other thread can see
// it. A derived key listed twice would keep its last entry.
void fill(Table &t, EntityKind kind, const Entry *begin, const Entry *end)
{
    auto &map = t.affecting[int(kind)];
    for (const Entry *e = begin; e != end; ++e) {
        QStringList keys;
        for (const char *k : e->keys)
            keys.append(QString::fromLatin1(k));
        map.insert(QString::fromLatin1(e->derived), keys);
    }
}

Table &table()
{
    // Initialisation of a function's static runs once even when threads race for it. The table is
    // never deleted, so it can still be read while other statics are destroyed at exit.
    static Table *t = [] {
        auto *made = new Table;
        fill(*made, EntityKind::document, std::begin(kDocumentEntries), std::end(kDocumentEntries));
        fill(*made, EntityKind::local, std::begin(kLocalEntries), std::end(kLocalEntries));
        fill(*made, EntityKind::settings, std::begin(kSettingsEntries), std::end(kSettingsEntries));
        return made;
    }();
    return *t;
}

// key → derived keys, following chains (amountString follows gross through
// amountNormalized).
QHash<QString, QStringList> closure(const QHash<QString, QStringList> &affecting)
{
    // First turns the table round, one step deep: amountNormalized lists amount, so amount gets
    // amountNormalized.
    QHash<QString, QStringList> direct;
    for (auto it = affecting.cbegin(); it != affecting.cend(); ++it)
        for (const QString &k : it.value())
            direct[k].append(it.key());
    QHash<QString, QStringList> out;
    for (auto it = direct.cbegin(); it != direct.cend(); ++it) {
        QStringList found;
        QStringList pending = it.value();
        // Works through a queue of derived keys and adds what depends on each. From amount it
        // takes amountNormalized, which brings in amountString, amountWithCurrencyString and
        // signedAmountNormalized.
        while (!pending.isEmpty()) {
            const QString next = pending.takeFirst();
            // Skips keys reached by a second path and the starting key itself, which also ends the
            // walk when registrations form a circle.
            if (found.contains(next) || next == it.key())
                continue;
            found.append(next);
            pending.append(direct.value(next));
        }
        // QHash has no fixed order; sorting gives observers the derived keys in the same order
        // each time.
        found.sort();
        out.insert(it.key(), found);
    }
    return out;
}

} // namespace

// Replaces the earlier list of the derived key and does not add to it, so pass all of its keys.
// The reverse map is only marked here and rebuilt by the next lookup.
void KeyDependencies::registerAffectingKeys(EntityKind entity, const QString &derivedKey, const QStringList &keys)
{
    Table &t = table();
    QWriteLocker guard(&t.lock);
    t.affecting[int(entity)].insert(derivedKey, keys);
    t.dirty = true;
}

// Gives the direct keys as registered, without following chains: amountString yields only
// amountNormalized, not gross. An unknown key yields an empty list.
QStringList KeyDependencies::keyPathsForValuesAffecting(EntityKind entity, const QString &derivedKey)
{
    Table &t = table();
    QReadLocker guard(&t.lock);
    return t.affecting.value(int(entity)).value(derivedKey);
}

QStringList KeyDependencies::keysAffectedBy(EntityKind entity, const QString &key)
{
    Table &t = table();
    {
        // This scope releases the read lock before the write lock is requested; QReadWriteLock
        // can't upgrade, and a thread holding both would wait for itself.
        QReadLocker guard(&t.lock);
        if (!t.dirty)
            return t.affected.value(int(entity)).value(key);
    }
    QWriteLocker guard(&t.lock);
    // Asked again because another thread may have rebuilt the map between the two locks.
    if (t.dirty) {
        t.affected.clear();
        for (auto it = t.affecting.cbegin(); it != t.affecting.cend(); ++it)
            t.affected.insert(it.key(), closure(it.value()));
        t.dirty = false;
    }
    return t.affected.value(int(entity)).value(key);
}

int KeyDependencies::observeValues(ManagedObjectContext *context,
                                   std::function<void(BaseSchema *record, const QString &key)> observer)
{
    // The changed key is reported first, then each key derived from it once. The record is used
    // again after the first call, so an observer must not delete it. No table lock is held during
    // the calls, so observers may look up or register keys. Changing doctype and then credit
    // reports qzDocType twice, once for each change.
    return context->addValueObserver([observer = std::move(observer)](BaseSchema *record, const QString &key) {
        observer(record, key);
        for (const QString &derived : keysAffectedBy(record->entity().kind(), key))
            observer(record, derived);
    });
}

} // namespace tavrel::model
