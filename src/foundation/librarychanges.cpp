/*
 * Answers what a change set touched, by walking its records in order and holding their keys
 * against a RecordKeys set. The uid lists keep the order of first appearance, with a set beside
 * the list to skip repeats.
 */
#include "foundation/librarychanges.h"

namespace tavrel::foundation {

RecordKeys::RecordKeys(std::initializer_list<const char *> keyPaths)
{
    for (const char *path : keyPaths) {
        const QString text = QLatin1String(path);
        // Splits at the first dot: "A.b.c" is entity "A" with key "b.c".
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        m_byEntity[text.left(dot)].insert(text.mid(dot + 1));
    }
}

bool RecordKeys::contains(const QString &entityName, const QString &key) const
{
    const auto entity = m_byEntity.constFind(entityName);
    return entity != m_byEntity.constEnd() && entity->contains(key);
}

namespace {

// A record without keys matches nothing, so a removal that names none shows through has and uids,
// not through changes.
bool changesAny(const LibraryChanges::Record &record, const RecordKeys &keys)
{
    for (const QString &key : record.keys)
        if (keys.contains(record.entityName, key))
            return true;
    return false;
}

} // namespace

QStringList LibraryChanges::uids() const
{
    QStringList out;
    QSet<QString> seen;
    for (const Record &record : records)
        if (!seen.contains(record.uid)) {
            seen.insert(record.uid);
            out << record.uid;
        }
    return out;
}

bool LibraryChanges::has(Kind kind, const QString &entityName) const
{
    for (const Record &record : records)
        if (record.kind == kind && (entityName.isEmpty() || record.entityName == entityName))
            return true;
    return false;
}

bool LibraryChanges::changes(const RecordKeys &keys) const
{
    for (const Record &record : records)
        if (changesAny(record, keys))
            return true;
    return false;
}

QStringList LibraryChanges::uidsChanging(const RecordKeys &keys) const
{
    QStringList out;
    QSet<QString> seen;
    for (const Record &record : records)
        if (changesAny(record, keys) && !seen.contains(record.uid)) {
            // Marked as seen only once a record matched, so an earlier record of the same uid with
            // other keys does not hide this one.
            seen.insert(record.uid);
            out << record.uid;
        }
    return out;
}

} // namespace tavrel::foundation
