/*
 * Turns saved record changes into the change lines other installations read, and stores those
 * lines in this installation's transaction files. collectLocalChanges() walks a change set, has
 * buildChangeRecord() make one line per live record with the help of convertValueForSync(), and
 * makes removal lines itself. Building a line also raises the record's version and stamps the
 * written fields in the history cache, so a line that was built must reach writeTransaction().
 * That method writes the files in index order, each carrying the hash of the one before, and keeps
 * lines it could not store for the next call. restateOwnFields() works the other way round: it
 * rebuilds lines from the history stamps at their old versions and raises nothing.
 */
#include "sync/changecollector.h"

#include "foundation/decimal.h"
#include "foundation/log.h"
#include "foundation/qzjson.h"
#include "storage/qzcrypto.h"
#include "sync/changeline.h"
#include "sync/synccontract.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"
#include "sync/syncvalues.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <map>
#include <vector>

namespace tavrel::sync {

namespace {

std::optional<QString> textValue(const QVariant &value)
{
    // Only a value held as a QString counts. An invalid QVariant would turn into an empty string
    // through toString(); here it becomes nullopt, so the duplicates cache is told that there is
    // no key.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

} // namespace

void ChangeCollectionContext::noteRecord(const RecordChange &change, tavrel::foundation::LibraryChanges::Kind kind,
                                         const QString &uid)
{
    using Kind = tavrel::foundation::LibraryChanges::Kind;
    tavrel::foundation::LibraryChanges::Record record{uid, change.entityName, kind, {}};
    // A removal changes no value: its committed values only name the record.
    if (kind != Kind::deleted)
        record.keys = change.changedValues.keys();
    changes.records.push_back(std::move(record));
}

// Does nothing when no record was noted or the caller passed no notifier.
void ChangeCollectionContext::announce(const SyncNotifier &notify) const
{
    if (notify && !changes.isEmpty())
        notify(changes);
}

// The result has three forms: nullopt leaves the field out of the line, a JSON null states that it
// was cleared, anything else is the new value. fromValue is the value before the change; an
// invalid one means there was none. entryKeys may be null; otherwise it receives one history key
// for each member of a JSON patch. The call also updates the duplicates cache, so it has an effect
// even when it returns nullopt.
std::optional<QJsonValue> ChangeCollector::convertValueForSync(const QVariant &value, const QString &intKey,
                                                               AttributeType type, const QString &extKey,
                                                               const QVariant &fromValue, const QString &uid,
                                                               SyncRecord &record, QStringList *entryKeys)
{
    // The duplicates cache follows first, also when the value was cleared:
    // a cleared asset must not leave its old key pointing at this document.
    const bool isDocument = record.entityName() == QLatin1String("DocumentSchema");
    if (m_state.duplicates) {
        if (intKey == QLatin1String("asset") || intKey == QLatin1String("assetOriginal")) {
            m_state.duplicates->updateDuplicate(textValue(fromValue), textValue(value), uid);
        } else if (extKey == contract::deletedKey && isDocument) {
            // Deleting a document drops its keys from the cache. Any other value, false or
            // cleared, means the document counts again, so both keys are entered anew from what
            // the record holds now.
            if (value.typeId() == QMetaType::Bool && value.toBool()) {
                m_state.duplicates->removeDuplicates(uid);
            } else {
                m_state.duplicates->setDuplicate(textValue(record.value(QStringLiteral("asset"))), uid);
                m_state.duplicates->setDuplicate(textValue(record.value(QStringLiteral("assetOriginal"))), uid);
            }
        }
    }
    // A cleared field is worth stating only if it held something: going from "abc" to nothing
    // gives null, going from nothing to nothing gives no entry in the line.
    if (!value.isValid())
        return fromValue.isValid() && !fromValue.isNull() ? std::optional(QJsonValue(QJsonValue::Null)) : std::nullopt;
    if (type == AttributeType::jsonText || type == AttributeType::jsonData) {
        // JSON fields travel as a patch against the earlier value, not as a whole. A value held in
        // another form than its declared type is logged and leaves the patch unset, so the field
        // stays out of the line.
        std::optional<QJsonObject> patch;
        if (type == AttributeType::jsonText && value.typeId() == QMetaType::QString)
            patch = jsonTextChanges(textValue(fromValue), value.toString());
        else if (type == AttributeType::jsonData && value.typeId() == QMetaType::QByteArray)
            patch = jsonDataChanges(fromValue.typeId() == QMetaType::QByteArray ? std::optional(fromValue.toByteArray())
                                                                                : std::nullopt,
                                    value.toByteArray());
        else
            QZ_LOG_WARNING(QStringLiteral("Unexpected JSON field type for ") + intKey + QStringLiteral(": ")
                           + QString::fromLatin1(value.typeName()));
        // A patch with the member "19" on taxDetailsJson gives the key "taxDetailsJson.19", the
        // form in which ChangeApplier::applyMerged() looks up the stamp of a single entry.
        if (patch && entryKeys)
            for (auto it = patch->begin(); it != patch->end(); ++it)
                entryKeys->append(intKey + QLatin1Char('.') + it.key());
        return patch ? std::optional(QJsonValue(*patch)) : std::nullopt;
    }
    // Reached only when the schema gives such a field a type other than JSON. As a plain value it
    // could not be merged entry by entry, so it is left out.
    if (extKey == QLatin1String("tags") || extKey == QLatin1String("taxDetails") || extKey == QLatin1String("taxValues")
        || extKey == QLatin1String("banks"))
        return std::nullopt;
    if (extKey == QLatin1String("created") || extKey == QLatin1String("updated")) {
        // These two travel as whole seconds since the epoch, which is how ChangeApplier reads
        // them. A value of another type is left out instead of being converted.
        if (value.typeId() != QMetaType::QDateTime)
            return std::nullopt;
        return QJsonValue(qint64(value.toDateTime().toSecsSinceEpoch()));
    }
    switch (type) {
    case AttributeType::day:
        // A day may be held as a date or as a date with a time; each has its own conversion to the
        // day number.
        if (value.typeId() == QMetaType::QDateTime)
            return QJsonValue(qint64(daysFromDateTime(value.toDateTime())));
        return QJsonValue(qint64(daysFromDate(value.toDate())));
    case AttributeType::boolean:
        return QJsonValue(value.toBool());
    case AttributeType::integer:
        return QJsonValue(value.toLongLong());
    case AttributeType::real:
        return QJsonValue(value.toDouble());
    case AttributeType::decimal: {
        // Always a number, whatever its value: 0 and 1 are amounts, not
        // Booleans. Written with the decimal's own digits: as a double when
        // that holds them exactly, else as its text, which the line writer
        // prints as the number of those digits.
        const auto decimal = tavrel::foundation::Decimal::fromString(value.toString());
        // Text that holds no number goes out as null, which the reader applies as a cleared value.
        if (!decimal || decimal->isNaN())
            return QJsonValue(QJsonValue::Null);
        const double d = decimal->toDouble();
        // The round trip shows whether the double keeps every digit. 12.34 comes back equal and
        // goes out as a number; 12345678901234567.89 has more digits than a double holds, comes
        // back different and goes out as text.
        if (tavrel::foundation::Decimal::fromDouble(d) == *decimal)
            return QJsonValue(d);
        return QJsonValue(decimal->toString());
    }
    case AttributeType::timestamp:
        return QJsonValue(qint64(value.toDateTime().toSecsSinceEpoch()));
    case AttributeType::data:
        QZ_LOG_WARNING(QStringLiteral("Data should not be stored in sync: ") + extKey);
        // The warning does not stop the value. It is written as URL-style Base64, the variant that
        // ChangeApplier::convertIncoming() decodes.
        return QJsonValue(tavrel::foundation::qzBase64URLString(value.toByteArray()));
    case AttributeType::string:
    case AttributeType::reference:
    case AttributeType::jsonText:
    case AttributeType::jsonData:
        // Strings and references share the text form below the switch. The two JSON types have
        // returned further up and are listed so that the switch names them.
        break;
    }
    return QJsonValue(value.toString());
}

// eventChanges maps internal attribute names to the values before the change; the new values are
// read from the record itself. Returns nullopt when no attribute is left to send, and in that case
// the record and the cached history stay as they were.
std::optional<QJsonObject> ChangeCollector::buildChangeRecord(SyncRecord &record, const QVariantMap &eventChanges,
                                                              const QDateTime &now)
{
    const QString uid = record.uid();
    const QString entity = record.entityName();
    SyncEntryHistory entry = m_state.historyCache.entry(uid, record.syncTime(), record.syncHistory());
    // All fields of one line share one version, one above the highest known for the record: with 7
    // held, the line and its stamps carry 8.
    const std::int64_t version = entry.version + 1;
    QJsonObject change{{contract::idKey, uid},
                       {contract::versionKey, qint64(version)},
                       {contract::typeKey, kindMap().toExternal(entity)}};
    for (auto it = eventChanges.begin(); it != eventChanges.end(); ++it) {
        const QString &attribute = it.key();
        const QString key = fieldWriteMap().toExternal(attribute);
        if (fields::isNeverWritten(key) || isProtectedAttribute(attribute))
            continue;
        const auto type = m_state.schema->attributeType(entity, attribute);
        // An attribute the schema does not know for this kind has no type to convert by.
        if (!type)
            continue;
        QStringList entryKeys;
        const auto value =
            convertValueForSync(record.value(attribute), attribute, *type, key, it.value(), uid, record, &entryKeys);
        if (!value)
            continue;
        change.insert(key, *value);
        // The reader weighs incoming values against these keys: internal
        // names, and per entry for merged fields.
        const QString &own = m_state.config.localClientId;
        // Stamps per entry let two installations change different entries of one field and both
        // keep their change. Without entry keys, as for a field that was cleared, the stamp goes
        // to the field itself.
        if (fields::isMerged(attribute) && !entryKeys.isEmpty()) {
            for (const QString &entryKey : entryKeys)
                entry.history.set(entryKey, version, own, own);
        } else {
            entry.history.set(attribute, version, own, own);
        }
    }
    // Id, version and type are there from the start, so three keys mean that no field was added.
    // Returning here, before anything is stored, leaves the new version unused.
    if (change.size() < 4)
        return std::nullopt;
    if (isRemovalLine(change)) {
        // A soft deletion that changed nothing else (an archived record
        // deleted) would read as the removal line of a record removed from
        // the store, which readers remove for good: it carries the archive
        // flag it keeps beside the deletion.
        const QString archived = QStringLiteral("archived");
        change.insert(fieldWriteMap().toExternal(archived), record.value(archived).toBool());
        // The added flag needs a stamp like any other field, or an incoming value for it would be
        // weighed against an older version than the one just sent.
        entry.history.set(archived, version, m_state.config.localClientId, m_state.config.localClientId);
    }
    // Set without notification. A reader moves its own date forward to the transaction's timestamp
    // when a line has no "updated", and collectLocalChanges() takes that timestamp from this same
    // instant.
    record.setValue(QStringLiteral("dateUpdated"), now, false);
    record.setSyncTime(version);
    entry.version = version;
    // The new version and history go to the cache and to the record: the cached entry is used
    // first, and the record's own state serves when none is cached.
    m_state.historyCache.store(uid, entry);
    record.setSyncHistory(entry.history.toJson());
    return change;
}

// Returns the lines to write, removals first, then updates, then insertions. timestampOut, if
// given, receives the time that belongs to them. Changes applied from another installation are
// only announced to the notifier and yield no lines; otherwise each one read would go out again
// under a higher version.
std::vector<QJsonObject> ChangeCollector::collectLocalChanges(const ChangeSet &changes, const SyncNotifier &notify,
                                                             std::int64_t *timestampOut)
{
    const bool local = changes.origin == ChangeOrigin::local;
    using Kind = tavrel::foundation::LibraryChanges::Kind;
    ChangeCollectionContext context;
    context.changes.source = local ? tavrel::foundation::LibraryChanges::Source::thisInstallation
                                   : tavrel::foundation::LibraryChanges::Source::otherInstallation;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    context.timestamp = now.toSecsSinceEpoch();
    QStringList changedNames;
    for (const RecordChange &deleted : changes.deleted) {
        // The committed values name the record: a plain removal changes no value.
        const QString uid = deleted.changedValues.value(QStringLiteral("uid"), deleted.uid).toString();
        if (uid.isEmpty() || deleted.entityName.isEmpty())
            continue;
        // Noted before the checks below, so listeners also hear of removals that produce no line.
        context.noteRecord(deleted, Kind::deleted, uid);
        if (!local)
            continue;
        if (m_state.duplicates)
            m_state.duplicates->removeDuplicates(uid);
        // Never announced (an import's busy document that a restart took
        // back): no other installation knows it, so there is nothing to
        // take back from them either.
        if (deleted.changedValues.value(QStringLiteral("syncTime_")).toLongLong() == 0)
            continue;
        const QJsonObject storedHistory =
            QJsonDocument::fromJson(deleted.changedValues.value(QStringLiteral("syncHistory_")).toByteArray()).object();
        // The record itself is gone, so its last version and history come from the committed
        // values when the cache has no entry. With version 4 held, the removal goes out as 5.
        SyncEntryHistory entry = m_state.historyCache.entry(
            uid, deleted.changedValues.value(QStringLiteral("syncTime_")).toLongLong(), storedHistory);
        entry.version += 1;
        entry.history.set(QStringLiteral("deleted_"), entry.version, m_state.config.localClientId,
                          m_state.config.localClientId);
        m_state.historyCache.store(uid, entry);
        context.outgoingChanges.push_back(removalLine(uid, kindMap().toExternal(deleted.entityName), entry.version));
        // Lines other installations wrote before they read this one must not
        // make the record again here.
        const QString kind = kindMap().toExternal(deleted.entityName);
        // purgedUids is what ChangeApplier::isPurged() consults before it applies a line.
        // ownPurges keeps the kind and version of the removal, the same note the applier makes
        // when it reads one of this installation's own removal lines again.
        m_state.status.with([&](SyncStatus &s) {
            s.purgedUids.insert(uid);
            s.ownPurges.insert(uid, SyncStatus::OwnPurge{kind, entry.version});
        });
    }
    for (const auto *list : {&changes.updated, &changes.inserted}) {
        for (const RecordChange &change : *list) {
            if (!change.record || change.entityName.isEmpty() || change.uid.isEmpty())
                continue;
            context.noteRecord(change, list == &changes.inserted ? Kind::inserted : Kind::updated, change.uid);
            if (!local)
                continue;
            // The sync time is 0 until buildChangeRecord() has made the record's first line and
            // set its version there.
            const bool announced = change.record->syncTime() != 0;
            // A document an import is still making stays with this
            // installation until the import kept it: a kill in between would
            // otherwise show it to the others and then take it back.
            if (!announced && change.entityName == QLatin1String("DocumentSchema")
                && change.record->value(QStringLiteral("busy")).toBool())
                continue;
            const QVariantMap *values = &change.changedValues;
            QVariantMap whole;
            QVariantMap changed;
            // Attributes listed as taken back stay out of the line, although the notifier was told
            // of them. With "a" and "b" changed and "b" taken back, only "a" is sent; with both
            // taken back, buildChangeRecord() returns nothing.
            if (const auto takenBack = changes.takenBack.constFind(change.uid);
                takenBack != changes.takenBack.constEnd() && list == &changes.updated) {
                for (auto it = change.changedValues.begin(); it != change.changedValues.end(); ++it)
                    if (!takenBack->contains(it.key()))
                        changed.insert(it.key(), it.value());
                values = &changed;
            }
            // Comes after the filter above and replaces its result: a first line cannot rest on
            // fields the others were never sent. Attributes without a value are left out, since
            // there is nothing to clear elsewhere.
            if (!announced && list == &changes.updated) {
                // Held back while busy: its first line carries the whole record.
                const QHash<QString, AttributeType> attributes = m_state.schema->attributes(change.entityName);
                for (auto it = attributes.begin(); it != attributes.end(); ++it)
                    if (const QVariant value = change.record->value(it.key()); value.isValid() && !value.isNull())
                        whole.insert(it.key(), change.changedValues.value(it.key()));
                values = &whole;
            }
            if (auto line = buildChangeRecord(*change.record, *values, now)) {
                context.outgoingChanges.push_back(std::move(*line));
                changedNames.append(kindMap().toExternal(change.entityName) + QLatin1Char(' ') + change.uid);
            }
        }
    }
    // One line a save, not one a record: a batch import saves a handful of
    // documents a turn on the main thread, and each line takes the log's
    // lock. A large save names its records over several lines, each within
    // the log's length for a line, so none is cut.
    constexpr qsizetype kNamesPerLine = 200;
    // 450 names give three log lines, of 200, 200 and 50.
    for (qsizetype from = 0; from < changedNames.size(); from += kNamesPerLine)
        QZ_LOG_INFO(QStringLiteral("Changed objects: ") + changedNames.mid(from, kNamesPerLine).join(QStringLiteral(", ")));
    // Comes after the loops, so listeners find the records with their new versions. No file has
    // been written for these lines yet.
    context.announce(notify);
    if (timestampOut)
        *timestampOut = context.timestamp;
    return local ? context.outgoingChanges : std::vector<QJsonObject>{};
}

// Builds one line for each version at which this installation was the last to write some field or
// entry, in rising order. Since the versions are the old ones, a reader that holds a newer value
// keeps it, and one that holds the same version from this installation takes it again without a
// conflict.
std::vector<QJsonObject> ChangeCollector::restateOwnFields(SyncRecord &record)
{
    const QString uid = record.uid();
    const QString entity = record.entityName();
    const SyncEntryHistory entry = m_state.historyCache.entry(uid, record.syncTime(), record.syncHistory());
    const auto ownVersion = [&](const QString &key) -> std::optional<std::int64_t> {
        const FieldHistory::Stamp *stamp = entry.history.find(key);
        // An empty writer stands for this installation, as in
        // ChangeApplier::changeNewerAsHistory(). Values that came from others are not restated.
        if (!stamp || !stamp->writer.isEmpty())
            return std::nullopt;
        return stamp->version;
    };
    std::map<std::int64_t, QJsonObject> byVersion;
    const QHash<QString, AttributeType> attributes = m_state.schema->attributes(entity);
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QString &attribute = it.key();
        const QString key = fieldWriteMap().toExternal(attribute);
        if (fields::isNeverWritten(key) || isProtectedAttribute(attribute))
            continue;
        const QVariant current = record.value(attribute);
        const bool cleared = !current.isValid() || current.isNull();
        // The null is made here because convertValueForSync() gets no earlier value and would
        // therefore leave a cleared field out. For JSON fields the missing earlier value makes the
        // patch a comparison with nothing.
        const auto value = cleared ? std::optional(QJsonValue(QJsonValue::Null))
                                   : convertValueForSync(current, attribute, it.value(), key, QVariant(), uid, record);
        if (!value)
            continue;
        if (fields::isMerged(attribute)) {
            // Each entry at the version its own stamp holds; an entry this
            // installation removed last is stated as removed (null), as the
            // line that removed it did.
            const QJsonObject entries = value->toObject();
            const QString prefix = attribute + QLatin1Char('.');
            // The dot in the prefix keeps out attributes whose names merely begin with this one's.
            // For a field that was cleared, entries is empty, so each of its own stamps yields a
            // null.
            for (const auto &[entryKey, stamp] : entry.history.startingWith(prefix)) {
                if (!stamp.writer.isEmpty())
                    continue;
                const QString member = entryKey.mid(prefix.size());
                QJsonObject patch = byVersion[stamp.version].value(key).toObject();
                patch.insert(member, entries.contains(member) ? entries.value(member) : QJsonValue(QJsonValue::Null));
                byVersion[stamp.version].insert(key, patch);
            }
            continue;
        }
        // A value this installation cleared last goes out as cleared.
        if (const auto version = ownVersion(attribute))
            byVersion[*version].insert(key, *value);
    }
    std::vector<QJsonObject> lines;
    for (auto &[version, fields] : byVersion) {
        fields.insert(contract::idKey, uid);
        fields.insert(contract::versionKey, qint64(version));
        fields.insert(contract::typeKey, kindMap().toExternal(entity));
        lines.push_back(std::move(fields));
    }
    return lines;
}

// Writes the lines held back earlier and the given ones as a single file. Returns false when it
// could not be stored; the lines and journal entries are then held for the next call. With
// restates set, a file is written even if there are no lines.
bool ChangeCollector::writeTransaction(const std::vector<QJsonObject> &changes, std::int64_t timestamp,
                                       const std::vector<std::int64_t> &journal,
                                       const std::optional<DamagedFile> &restates)
{
    std::vector<QJsonObject> lines;
    std::vector<std::int64_t> entries;
    {
        // The lock covers only the hand-over, not the write, so hasUnsentChanges() can answer
        // false while these lines are being written. A moved-from vector has no guaranteed
        // content, hence the explicit clear.
        std::lock_guard guard(m_unsentLock);
        lines = std::move(m_unsent);
        m_unsent.clear();
        entries = std::move(m_unsentJournal);
        m_unsentJournal.clear();
    }
    // Older lines go first, so a record's lower versions stand before its higher ones in the file.
    lines.insert(lines.end(), changes.begin(), changes.end());
    entries.insert(entries.end(), journal.begin(), journal.end());
    if (lines.empty() && !restates) {
        // With no lines to write, the journal entries have nothing left to send and count as done.
        // The index does not move and onStored is not called.
        if (!entries.empty() && storedJournal)
            storedJournal(entries);
        return true;
    }
    std::int64_t index = 0;
    std::optional<QString> previousHash;
    m_state.status.with([&](SyncStatus &s) {
        index = s.localIndex;
        previousHash = s.localPreviousHash;
    });
    const QString clientId = m_state.config.localClientId;
    // Only the first file announces the device. Readers need that link between client and device
    // to decide on observed-folder sources (see ChangeApplier::acceptsSourceLine()).
    const std::optional<QString> deviceId = index == 0 ? std::optional(m_state.deviceId) : std::nullopt;
    QByteArray stored;
    try {
        // Thrown inside the try block so that a library without storage takes the same path as a
        // failed write and keeps its lines.
        if (!m_state.files)
            throw SyncStoreError("no library storage");
        const QByteArray plain = buildTransactionData(lines, timestamp, previousHash, deviceId, restates);
        // Noted first: should the process end once the file is stored, the
        // next opening knows these entries went out in it.
        if (!entries.empty() && willStoreJournal)
            willStoreJournal(entries, index);
        stored = m_state.files->writeSealed(transactionPath(clientId, index, m_state.files->fileExtension()), plain);
    } catch (const std::exception &error) {
        QZ_LOG_WARNING(QStringLiteral("Error writing transaction: ") + QString::fromStdString(error.what()));
        std::lock_guard guard(m_unsentLock);
        // Put back at the front, because another call may have held lines back in the meantime and
        // these are older. The index has not moved, so the next attempt uses it again. The
        // timestamp and restates are not kept; the next call brings its own.
        m_unsent.insert(m_unsent.begin(), lines.begin(), lines.end());
        m_unsentJournal.insert(m_unsentJournal.begin(), entries.begin(), entries.end());
        return false;
    }
    // Taken over the bytes writeSealed() returned, not over the plain data. The next file carries
    // it as its previous hash.
    const QString hash = tavrel::storage::qzChecksumText(stored);
    m_state.status.with([&](SyncStatus &s) {
        // Index and hash move together, and only once the file is stored. After file 0 the index
        // is 1, and the next file carries a previous hash but no device id.
        s.localIndex = index + 1;
        s.localPreviousHash = hash;
        if (deviceId) {
            if (!s.clientToDeviceId)
                s.clientToDeviceId.emplace();
            s.clientToDeviceId->insert(clientId, *deviceId);
        }
    });
    const auto count = lines.size();
    QZ_LOG_USER_INFO(QStringLiteral("Synced %1 change%2").arg(count).arg(count == 1 ? "" : "s"));
    // The callbacks run after the status was updated, so they see the index of the next file.
    if (!entries.empty() && storedJournal)
        storedJournal(entries);
    if (onStored)
        onStored();
    return true;
}

bool ChangeCollector::hasUnsentChanges() const
{
    std::lock_guard guard(m_unsentLock);
    return !m_unsent.empty();
}

// Writes what earlier calls held back, under the current time. With nothing held back it returns
// true without writing a file.
bool ChangeCollector::retryUnsent()
{
    return writeTransaction({}, QDateTime::currentSecsSinceEpoch());
}

} // namespace tavrel::sync
