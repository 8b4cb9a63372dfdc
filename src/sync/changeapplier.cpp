#include "sync/changeapplier.h"

#include "foundation/decimal.h"
#include "foundation/log.h"
#include "model/records/taxrate.h"
#include "sync/changeline.h"
#include "sync/synccontract.h"
#include "sync/syncvalues.h"

#include <QDateTime>
#include <QJsonDocument>

#include <cmath>

namespace tavrel::sync {

struct ChangeApplier::Line
{
    SyncRecord *record = nullptr;
    QString className;
    QString uid;
    std::int64_t vtRemote = 0;
    QString remoteClientId;
    const QJsonObject *change = nullptr;
    QSet<QString> *affectedKeys = nullptr;
    // Whether this line set anything: the caller's set of affected keys may
    // hold keys of its earlier lines.
    bool changed = false;
    SyncEntryHistory entry;
};

namespace {

bool isIntegral(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() == std::trunc(value.toDouble());
}

std::optional<QString> textValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

QString valueText(const QJsonValue &value)
{
    return QString::fromUtf8(writeJsonValue(value));
}

// RFC 7386 merge of a patch into an object: the form in which JSON
// attributes that have no entry rule travel.
QJsonObject mergePatch(QJsonObject target, const QJsonObject &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().isNull())
            target.remove(it.key());
        else if (it.value().isObject())
            target.insert(it.key(), mergePatch(target.value(it.key()).toObject(), it.value().toObject()));
        else
            target.insert(it.key(), it.value());
    }
    return target;
}

} // namespace

SyncRecord *ChangeApplier::cachedRecord(const QString &uid)
{
    if (auto *record = m_entityCache.value(uid))
        return record;
    if (m_state.freshBuild)
        return nullptr;
    SyncRecord *record = m_context.find(uid);
    if (record)
        m_entityCache.insert(uid, record);
    return record;
}

bool ChangeApplier::uidExistsInDatabase(const QString &uid)
{
    if (!m_existingUids) {
        m_existingUids = m_context.allUids();
        QZ_LOG_INFO(QStringLiteral("#sync #read Loaded %1 existing UIDs for duplicate check").arg(m_existingUids->size()));
    }
    return m_existingUids->contains(uid);
}

const ChangeApplier::FieldPlan &ChangeApplier::planFor(FieldPlans &plans, const QString &entity, const QString &key)
{
    const auto found = plans.constFind(key);
    if (found != plans.constEnd())
        return *found;
    FieldPlan plan;
    plan.name = fieldReadMap().toInternal(key);
    const QString &name = plan.name;
    if ((name.startsWith(QLatin1Char('_')) && name != QLatin1String("deleted_")) || fields::isIgnored(name)
        || isProtectedAttribute(name)) {
        plan.skip = true;
    } else if (fields::isMerged(name)) {
        plan.merged = true;
    } else {
        // Only attributes of the record's kind; anything else in a line from
        // another installation is dropped unseen.
        plan.type = m_state.schema->attributeType(entity, name);
        plan.skip = key == QLatin1String("bank") || !plan.type;
        plan.amount = fields::isAmount(name) || plan.type == AttributeType::decimal;
        plan.day = !plan.amount && (fields::isDay(name) || plan.type == AttributeType::day);
        plan.flag = fields::isFlag(name);
        plan.instant = key == QLatin1String("created") || key == QLatin1String("updated");
        plan.neverApplied = name == QLatin1String("documents") || name == QLatin1String("document");
    }
    return *plans.insert(key, plan);
}

void ChangeApplier::reserveRecords(qsizetype records)
{
    if (records > m_entityCache.capacity())
        m_entityCache.reserve(records);
    m_context.reserve(records);
}

void ChangeApplier::clearRecordCaches()
{
    m_entityCache.clear();
    m_existingUids.reset();
    m_fieldPlans.clear();
}

bool ChangeApplier::changeNewerAsHistory(Line &line, const QString &key)
{
    const FieldHistory::Stamp *local = line.entry.history.find(key);
    const bool quiet = m_state.freshBuild;
    if (local) {
        const std::int64_t localVersion = local->version;
        if (localVersion > line.vtRemote) {
            if (!quiet)
                QZ_LOG_DEBUG(QStringLiteral("#sync #read ✅ Local value is newer for ") + line.className + QLatin1Char('.') + key);
            return false;
        }
        // Equal versions go to the installation whose client id sorts
        // first: compare with the installation that wrote the value held
        // here, which is not this one when a third installation's value
        // was applied before. Comparing with this installation's own id
        // would let every installation settle the tie differently. The
        // writer of the value held, at the same version, states the same
        // change again (a damaged file restated): no conflict.
        const QString holder = local->writer.isEmpty() ? m_state.config.localClientId : local->writer;
        if (localVersion == line.vtRemote && holder != line.remoteClientId) {
            // Keys only: values may be document contents and reach the log file.
            if (!quiet)
                QZ_LOG_WARNING(QStringLiteral("Conflict detected for %1.%2 for #%3 at time %4")
                                   .arg(line.className, key, line.uid)
                                   .arg(line.vtRemote));
            if (holder < line.remoteClientId) {
                if (!quiet)
                    QZ_LOG_DEBUG(QStringLiteral("✅ Local value wins for ") + line.className + QLatin1Char('.') + key);
                return false;
            }
            if (!quiet)
                QZ_LOG_DEBUG(QStringLiteral("✅ Remote value wins for ") + line.className + QLatin1Char('.') + key);
        }
    }
    if (!quiet)
        QZ_LOG_DEBUG(QStringLiteral("✅ Remote value is used for ") + line.className + QLatin1Char('.') + key);
    line.entry.history.set(key, line.vtRemote, line.remoteClientId, m_state.config.localClientId);
    line.affectedKeys->insert(key);
    line.changed = true;
    return true;
}

// Called for a key changeNewerAsHistory just accepted: its history and the
// affected keys hold it already.
void ChangeApplier::applyFieldValue(Line &line, const QString &name, const QVariant &value)
{
    SyncRecord *record = line.record;
    const bool isDocument = record->entityName() == QLatin1String("DocumentSchema");
    if (m_state.duplicates && isDocument) {
        if (name == QLatin1String("asset") || name == QLatin1String("assetOriginal")) {
            m_state.duplicates->updateDuplicate(textValue(record->value(name)), textValue(value), line.uid);
        } else if (name == QLatin1String("deleted_")) {
            if (value.typeId() == QMetaType::Bool && value.toBool()) {
                m_state.duplicates->removeDuplicates(line.uid);
            } else {
                m_state.duplicates->setDuplicate(textValue(record->value(QStringLiteral("asset"))), line.uid);
                m_state.duplicates->setDuplicate(textValue(record->value(QStringLiteral("assetOriginal"))), line.uid);
            }
        }
    }
    record->setValue(name, value, !m_state.freshBuild);
}

std::optional<QVariant> ChangeApplier::convertIncoming(const FieldPlan &plan, const QJsonValue &value)
{
    const QString &name = plan.name;
    const AttributeType type = *plan.type;
    if (plan.amount) {
        // A number the parser held as a double is the decimal of its
        // shortest digits, which are the digits written; one whose digits
        // no double holds arrives as its text (see tavrel::storage::parseTransactionFile()).
        if (value.isDouble()) {
            const tavrel::foundation::Decimal decimal = tavrel::foundation::Decimal::fromDouble(value.toDouble());
            return decimal.isNaN() ? QVariant() : QVariant(decimal.toString());
        }
        // Older writers put amounts of exactly 0 and 1 as false and true.
        if (value.isBool())
            return QVariant(QString(value.toBool() ? QStringLiteral("1") : QStringLiteral("0")));
        if (value.isString()) {
            // Text that holds no number clears the amount, as before.
            const auto decimal = tavrel::foundation::Decimal::fromString(value.toString().trimmed());
            return decimal && !decimal->isNaN() ? QVariant(decimal->toString()) : QVariant();
        }
        QZ_LOG_WARNING(QStringLiteral("Invalid amount: ") + valueText(value));
        return std::nullopt;
    }
    if (plan.day) {
        if (!isIntegral(value)) {
            QZ_LOG_WARNING(QStringLiteral("Invalid date: ") + valueText(value));
            return std::nullopt;
        }
        const QDate date = dateFromDayValue(value.toInteger());
        return date.isValid() ? QVariant(date) : QVariant();
    }
    switch (type) {
    case AttributeType::boolean:
        // Older files wrote numeric 0/1 for Booleans and Booleans for some
        // numbers; both forms read.
        if (value.isBool())
            return QVariant(value.toBool());
        if (value.isDouble())
            return QVariant(value.toDouble() != 0);
        break;
    case AttributeType::integer:
        if (value.isBool())
            return QVariant::fromValue<qint64>(value.toBool() ? 1 : 0);
        if (isIntegral(value))
            return QVariant::fromValue<qint64>(value.toInteger());
        break;
    case AttributeType::real:
        if (value.isBool())
            return QVariant(value.toBool() ? 1.0 : 0.0);
        if (value.isDouble())
            return QVariant(value.toDouble());
        break;
    case AttributeType::string:
    case AttributeType::reference:
        if (value.isString())
            return QVariant(value.toString());
        break;
    case AttributeType::timestamp:
        if (value.isDouble())
            return QVariant(QDateTime::fromSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC));
        break;
    case AttributeType::data:
        if (value.isString())
            return QVariant(QByteArray::fromBase64(value.toString().toLatin1(), QByteArray::Base64UrlEncoding));
        break;
    case AttributeType::jsonText:
    case AttributeType::jsonData:
    case AttributeType::decimal:
    case AttributeType::day:
        break;
    }
    QZ_LOG_WARNING(QStringLiteral("#sync #read Value of unexpected type for ") + name);
    return std::nullopt;
}

void ChangeApplier::applyMerged(Line &line, const QString &name, const QJsonObject &object)
{
    QJsonObject merged;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (changeNewerAsHistory(line, name + QLatin1Char('.') + it.key()))
            merged.insert(it.key(), it.value());
    SyncRecord *record = line.record;
    const QString entity = record->entityName();
    const bool notify = !m_state.freshBuild;
    const auto type = m_state.schema->attributeType(entity, name);

    if (name == QLatin1String("sTaxRatesJson")) {
        if (!type)
            return;
        auto rates = parseJsonObject(record->value(name).toByteArray()).value_or(QJsonObject{});
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            const QJsonValue rate = it.value().toObject().value(QLatin1String("rate"));
            if (it.value().isObject() && rate.isDouble())
                rates.insert(tavrel::model::qzTaxPercentText(rate.toDouble()), QJsonObject{{QStringLiteral("rate"), rate}});
            else
                rates.remove(it.key());
        }
        record->setValue(name, writeChangeLine(rates), notify);
        return;
    }
    if (name == QLatin1String("tagsJson")) {
        // Every kind with tags (documents and contacts) merges them.
        if (!type)
            return;
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            auto flags = jsonFlagsFromText(textValue(record->value(name)));
            setJsonFlags({it.key()}, it.value().isBool() && it.value().toBool(), flags);
            record->setValue(name, flagsToText(flags), notify);
        }
        return;
    }
    if (entity != QLatin1String("DocumentSchema"))
        return;
    const QString detailsKey = QStringLiteral("taxDetailsJson");
    auto details = parseJsonObject(record->value(detailsKey).toString().toUtf8()).value_or(QJsonObject{});
    const auto setDetail = [&](double percent, std::optional<double> amount) {
        const QString key = tavrel::model::qzTaxPercentText(percent);
        if (amount)
            details.insert(key, *amount);
        else
            details.remove(key);
    };
    if (name == QLatin1String("taxDetailsJson") || name == QLatin1String("taxes")) {
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            bool ok = false;
            const double percent = it.key().toDouble(&ok);
            if (!ok)
                continue;
            setDetail(percent, it.value().isDouble() ? std::optional(it.value().toDouble()) : std::nullopt);
        }
    } else if (name == QLatin1String("taxValues")) {
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            const auto cached = m_taxValues.constFind(it.key());
            if (cached == m_taxValues.constEnd())
                continue;
            const bool on = it.value().isBool() && it.value().toBool();
            setDetail(cached->percent, on ? std::optional(cached->amount) : std::nullopt);
        }
    }
    record->setValue(detailsKey, QString::fromUtf8(writeChangeLine(details)), notify);
}

bool ChangeApplier::acceptsSourceLine(const QJsonObject &change, SyncRecord *record, const QString &remoteClientId) const
{
    // An observed-folder source imports from, and deletes files in, a folder
    // of the device it is bound to. Only this device's own clients (its
    // current one, or an earlier one that announced this device id) may bind
    // or change such a source here.
    const QString &device = m_state.deviceId;
    if (device.isEmpty() || remoteClientId == m_state.config.localClientId)
        return true;
    // A new source that names no device is bound to the device that stores
    // it: the record store gives it this device's id on insertion.
    const auto did = change.constFind(QLatin1String("did"));
    const bool bindsHere = did == change.constEnd() ? !record : did->toString() == device;
    const bool boundHere = record && record->value(QStringLiteral("did")).toString() == device;
    if (!bindsHere && !boundHere)
        return true;
    const SyncStatus status = m_state.status.copy();
    return status.clientToDeviceId && status.clientToDeviceId->value(remoteClientId) == device;
}

bool ChangeApplier::isPurged(const QString &uid) const
{
    bool purged = false;
    m_state.status.with([&](SyncStatus &s) { purged = !s.purgedUids.isEmpty() && s.purgedUids.contains(uid); });
    return purged;
}

bool ChangeApplier::holdsRecord(const QString &uid)
{
    if (m_entityCache.value(uid))
        return true;
    return (!m_state.freshBuild || uidExistsInDatabase(uid)) && m_context.find(uid);
}

bool ChangeApplier::applyPurge(const QString &uid, const QString &remoteClientId, QSet<QString> &affectedKeys)
{
    // Whatever version it carries, and whatever this device holds: the
    // record was removed for good, so every installation ends without it.
    m_state.status.with([&](SyncStatus &s) {
        s.purgedUids.insert(uid);
        s.pendingChanges.remove(uid);
    });
    m_state.historyCache.remove(uid);
    SyncRecord *record = m_entityCache.take(uid);
    if (!record && (!m_state.freshBuild || uidExistsInDatabase(uid)))
        record = m_context.find(uid);
    if (m_existingUids)
        m_existingUids->remove(uid);
    if (!record)
        return false;
    QZ_LOG_INFO(QStringLiteral("#sync #read Removing %1 %2 for good, as client %3 did")
                    .arg(record->entityName(), uid, remoteClientId));
    if (m_state.duplicates && record->entityName() == QLatin1String("DocumentSchema"))
        m_state.duplicates->removeDuplicates(uid);
    if (!m_context.remove(record)) {
        record->setValue(QStringLiteral("archived"), true, !m_state.freshBuild);
        record->setValue(QStringLiteral("deleted_"), true, !m_state.freshBuild);
    }
    affectedKeys.insert(QStringLiteral("deleted_"));
    return true;
}

bool ChangeApplier::applySingleChange(const QJsonObject &change, const QString &uid, std::int64_t vtRemote,
                                      std::int64_t transactionTimestamp, const QString &remoteClientId,
                                      QSet<QString> &affectedKeys)
{
    const QJsonValue typeValue = change.value(contract::typeKey);
    if (!change.isEmpty() && typeValue.isString()) {
        const QString kind = typeValue.toString();
        if (kind == contract::type::taxValue) {
            const QJsonValue percent = change.value(QLatin1String("percent"));
            const QJsonValue amount = change.value(QLatin1String("amount"));
            if (percent.isDouble() && amount.isDouble())
                m_taxValues.insert(uid, TaxValue{percent.toDouble(), amount.toDouble()});
            return false;
        }
        if (kind == contract::type::bank)
            return false;
    }

    if (isPurged(uid)) {
        if (!m_state.freshBuild)
            QZ_LOG_INFO(QStringLiteral("#sync #read Dropping a line of %1, removed for good").arg(uid));
        return false;
    }
    const bool own = remoteClientId == m_state.config.localClientId;
    // A removal line removes the record where it is held. For a record not
    // held here it is the deletion the format reads it as: the record is
    // noted as deleted, and a newer line of another installation may still
    // bring it back.
    if (isRemovalLine(change) && (own || holdsRecord(uid))) {
        // One of this installation's own files applied again at opening:
        // the status that noted the removal as its own was not written.
        if (own && typeValue.isString())
            m_state.status.with([&](SyncStatus &s) {
                s.ownPurges.insert(uid, SyncStatus::OwnPurge{typeValue.toString(), vtRemote});
            });
        return applyPurge(uid, remoteClientId, affectedKeys);
    }

    Line line;
    line.uid = uid;
    line.vtRemote = vtRemote;
    line.remoteClientId = remoteClientId;
    line.change = &change;
    line.affectedKeys = &affectedKeys;

    if (typeValue.isString()) {
        const QString kind = typeValue.toString();
        // Only the kinds of the kind map create records: an entity name
        // ("BaseSchema", "DocumentSchema" …) in a line is refused.
        const auto entityIt = kindMap().extToIntDict.constFind(kind);
        const QString entity = entityIt == kindMap().extToIntDict.constEnd() ? kind : *entityIt;
        line.className = entity;
        // One look-up finds the cached record or the place for the one found
        // or made here; nothing else enters the cache meanwhile.
        SyncRecord *&cached = m_entityCache[uid];
        const auto uncache = [&] {
            m_entityCache.remove(uid);
            return false;
        };
        line.record = cached ? cached : m_state.freshBuild ? nullptr : m_context.find(uid);
        if (!line.record) {
            if (entityIt == kindMap().extToIntDict.constEnd() || !m_state.schema->hasEntity(entity)) {
                QZ_LOG_WARNING(QStringLiteral("Could not create object for ") + kind + QStringLiteral(" with id=") + uid);
                return uncache();
            }
            // Outside a rebuild the record cache already asked the store;
            // asking again through every uid would only cost a pass over
            // the whole store per new record.
            const bool listed = m_state.freshBuild && uidExistsInDatabase(uid);
            if (listed && (line.record = m_context.find(uid))) {
                QZ_LOG_WARNING(QStringLiteral("#sync #read Object already exists for ") + entity + QStringLiteral(" with id=")
                               + uid + QStringLiteral(", reusing"));
            } else {
                if (entity == QLatin1String("SourceSchema") && !acceptsSourceLine(change, nullptr, remoteClientId)) {
                    QZ_LOG_USER_WARNING(QStringLiteral("#sync Refused an observed-folder source for this device from client ")
                                        + remoteClientId);
                    return uncache();
                }
                // A rebuild has just looked for the uid in the store's list.
                line.record = m_state.freshBuild && !listed ? m_context.insertUnlisted(entity, uid)
                                                            : m_context.insert(entity, uid);
                if (!line.record)
                    return uncache();
            }
        }
        cached = line.record;
    } else {
        line.record = cachedRecord(uid);
        if (!line.record) {
            QZ_LOG_WARNING(QStringLiteral("Could not create object for unknown with id=") + uid);
            return false;
        }
        line.className = line.record->entityName();
    }
    SyncRecord *record = line.record;
    const QString entity = record->entityName();
    if (entity == QLatin1String("SourceSchema") && !acceptsSourceLine(change, record, remoteClientId)) {
        QZ_LOG_USER_WARNING(QStringLiteral("#sync Refused an observed-folder source for this device from client ")
                            + remoteClientId);
        return false;
    }

    // The cached entry, else the record's stored state.
    std::optional<SyncEntryHistory> cached = m_state.historyCache.find(uid);
    const QJsonValue deletedValue = change.value(contract::deletedKey);
    if (deletedValue.isBool() && !deletedValue.toBool() && vtRemote == 1 && m_state.freshBuild) {
        // A rebuild reads clients in folder order, so a record's removal may
        // come before its creation. Reviving it then would bring a removed
        // record back on this device only; revive only what no later
        // version removed.
        const FieldHistory known = cached ? cached->history : record->fieldHistory();
        const FieldHistory::Stamp *removal = known.find(QStringLiteral("deleted_"));
        if (!removal || removal->version <= 1) {
            if (cached) {
                m_state.historyCache.remove(uid);
                cached.reset();
            }
            record->setValue(QStringLiteral("deleted_"), false, true);
        }
    }

    line.entry = cached ? std::move(*cached) : QzSyncHistoryCache::fromRecord(*record);
    if (!m_state.freshBuild)
        QZ_LOG_INFO(QStringLiteral("#sync #read 🔍 Applying change %1 %2 at time %3").arg(line.className, uid).arg(vtRemote));

    FieldPlans &plans = m_fieldPlans[entity];
    for (auto it = change.begin(); it != change.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        const FieldPlan &plan = planFor(plans, entity, key);
        if (plan.skip)
            continue;
        const QString &name = plan.name;
        if (plan.merged) {
            if (value.isObject())
                applyMerged(line, name, value.toObject());
            continue;
        }
        const auto &type = plan.type;
        if (!changeNewerAsHistory(line, name))
            continue;
        if (plan.instant) {
            if (value.isDouble())
                applyFieldValue(line, name, QDateTime::fromSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC));
            continue;
        }
        if (plan.neverApplied)
            continue;
        if (value.isNull()) {
            if (!plan.flag)
                applyFieldValue(line, name, QVariant());
            continue;
        }
        if (*type == AttributeType::jsonText || *type == AttributeType::jsonData) {
            if (!value.isObject())
                continue;
            const QVariant current = record->value(name);
            const QByteArray currentBytes =
                *type == AttributeType::jsonText ? current.toString().toUtf8() : current.toByteArray();
            const QByteArray merged =
                writeChangeLine(mergePatch(parseJsonObject(currentBytes).value_or(QJsonObject{}), value.toObject()));
            applyFieldValue(line, name, *type == AttributeType::jsonText ? QVariant(QString::fromUtf8(merged)) : QVariant(merged));
            continue;
        }
        if (const auto converted = convertIncoming(plan, value))
            applyFieldValue(line, name, *converted);
    }

    if (line.changed && !change.contains(QLatin1String("updated"))) {
        const QDateTime updated = record->value(QStringLiteral("dateUpdated")).toDateTime();
        const std::int64_t t = updated.isValid() ? updated.toSecsSinceEpoch() : 0;
        if (t < transactionTimestamp)
            record->setValue(QStringLiteral("dateUpdated"), QDateTime::fromSecsSinceEpoch(transactionTimestamp, Qt::UTC),
                             false);
    }
    line.entry.version = std::max(line.entry.version, vtRemote);
    // A rebuild's records hold their history themselves: a cached copy of
    // every record's would only be a second one. An entry cached before the
    // rebuild must go, though, or it would hide the record's newer one.
    if (m_state.freshBuild)
        m_state.historyCache.remove(uid);
    else
        m_state.historyCache.store(uid, line.entry);
    record->setFieldHistory(line.entry.history);
    record->setSyncTime(line.entry.version);
    return line.changed;
}

} // namespace tavrel::sync
