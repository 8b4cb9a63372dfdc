/*
 * Converts field histories between JSON and a list of stamped keys sorted by code point, and
 * caches histories by uid behind a mutex. Parsing establishes the order, set() keeps it, and the
 * binary searches and the JSON writer depend on it. An empty writer stands for the local client
 * throughout, so just the other writers are written out, gathered under kWritersKey. The cache
 * hands out copies, and its lock is held for one call at a time.
 */
#include "sync/syncstate.h"

#include "sync/changeline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrel::sync {

FieldHistory FieldHistory::fromJson(const QJsonObject &json)
{
    FieldHistory history;
    const QJsonObject writers = json.value(QLatin1String(kWritersKey)).toObject();
    history.m_entries.reserve(json.size());
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QJsonValue v = it.value();
        // Skips the nested writers object too, since it is not a number. 3.0 passes and 3.5 does
        // not.
        if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()))
            continue;
        history.m_entries.append(Entry{it.key(), Stamp{v.toInteger(), writers.value(it.key()).toString()}});
    }
    // Qt hands the members out in UTF-16 order, which differs from code-point
    // order only for keys that hold surrogates.
    const auto byKey = [](const Entry &a, const Entry &b) { return codePointLess(a.key, b.key); };
    // Sorted input, the usual case, costs one pass and no sort.
    if (!std::is_sorted(history.m_entries.begin(), history.m_entries.end(), byKey))
        std::sort(history.m_entries.begin(), history.m_entries.end(), byKey);
    return history;
}

QJsonObject FieldHistory::toJson() const
{
    QJsonObject json;
    QJsonObject writers;
    for (const Entry &entry : m_entries) {
        json.insert(entry.key, qint64(entry.stamp.version));
        if (!entry.stamp.writer.isEmpty())
            writers.insert(entry.key, entry.stamp.writer);
    }
    // Inserted last so that it replaces a version stored under the same key, matching
    // appendJson().
    if (!writers.isEmpty())
        json.insert(QLatin1String(kWritersKey), writers);
    return json;
}

// Writes members straight into the buffer in code-point order. With a at 3, z at 5 written by B,
// and a writers key sorting between them, the output is a, then the writers object holding z, then
// z.
void FieldHistory::appendJson(QByteArray &out) const
{
    static const QString writersKey = QLatin1String(kWritersKey);
    const auto member = [&out](bool &first, const QString &key) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
    };
    const auto appendWriters = [&] {
        out += '{';
        bool first = true;
        for (const Entry &entry : m_entries) {
            if (!entry.stamp.writer.isEmpty()) {
                member(first, entry.key);
                appendJsonString(out, entry.stamp.writer);
            }
        }
        out += '}';
    };
    // Written for every record a rebuild makes: grown once, not per member.
    qsizetype estimate = 24;
    // A key can appear twice, as a version and as a writer. The 32 leaves room for a 20-character
    // number plus quotes, colons and commas; escaped text may still outgrow the estimate.
    for (const Entry &entry : m_entries)
        estimate += 2 * entry.key.size() + entry.stamp.writer.size() + 32;
    out.reserve(out.size() + estimate);
    out += '{';
    bool first = true;
    // Starts out true when no entry names a writer, so no empty writers object is written.
    bool writersDone =
        std::none_of(m_entries.begin(), m_entries.end(), [](const Entry &e) { return !e.stamp.writer.isEmpty(); });
    for (const Entry &entry : m_entries) {
        if (!writersDone && !codePointLess(entry.key, writersKey)) {
            member(first, writersKey);
            appendWriters();
            writersDone = true;
            // The writers take the place of a version stored under their key.
            if (entry.key == writersKey)
                continue;
        }
        member(first, entry.key);
        appendInteger(out, entry.stamp.version);
    }
    // Reached with writers pending when every key sorts before the writers key.
    if (!writersDone) {
        member(first, writersKey);
        appendWriters();
    }
    out += '}';
}

qsizetype FieldHistory::lowerBound(QStringView key) const
{
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
                                     [](const Entry &e, QStringView k) { return codePointLess(e.key, k); });
    return it - m_entries.cbegin();
}

std::vector<std::pair<QString, FieldHistory::Stamp>> FieldHistory::startingWith(const QString &prefix) const
{
    std::vector<std::pair<QString, Stamp>> out;
    // Keys sharing a prefix are adjacent in this order. For a, ab, abc, b and the prefix ab, the
    // loop starts at index 1 and stops at 3.
    for (qsizetype i = lowerBound(prefix); i < m_entries.size() && m_entries[i].key.startsWith(prefix); ++i)
        out.emplace_back(m_entries[i].key, m_entries[i].stamp);
    return out;
}

// The pointer refers into the list, so use it before the next set(), which may move entries.
const FieldHistory::Stamp *FieldHistory::find(const QString &key) const
{
    const qsizetype i = lowerBound(key);
    return i < m_entries.size() && m_entries[i].key == key ? &m_entries[i].stamp : nullptr;
}

// Overwrites an existing stamp without comparing versions, so a lower version replaces a higher
// one.
void FieldHistory::set(const QString &key, std::int64_t version, const QString &writer, const QString &localClientId)
{
    Stamp stamp{version, writer == localClientId ? QString() : writer};
    const qsizetype i = lowerBound(key);
    if (i < m_entries.size() && m_entries.at(i).key == key)
        m_entries[i].stamp = std::move(stamp);
    else {
        // A record's first stamps: room for a line's worth at once.
        if (m_entries.isEmpty())
            m_entries.reserve(8);
        m_entries.insert(i, Entry{key, std::move(stamp)});
    }
}

std::optional<SyncEntryHistory> QzSyncHistoryCache::find(const QString &uid) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_cache.constFind(uid);
    if (it != m_cache.constEnd())
        return *it;
    return std::nullopt;
}

SyncEntryHistory QzSyncHistoryCache::fromRecord(const SyncRecord &record)
{
    return SyncEntryHistory{record.syncTime(), 0, record.fieldHistory()};
}

// A cached entry wins, and version and history are then ignored. A parsed result is not cached;
// that takes a call to store().
SyncEntryHistory QzSyncHistoryCache::entry(const QString &uid, std::int64_t version, const QJsonObject &history) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_cache.constFind(uid);
    if (it != m_cache.constEnd())
        return *it;
    return SyncEntryHistory{version, 0, FieldHistory::fromJson(history)};
}

void QzSyncHistoryCache::store(const QString &uid, const SyncEntryHistory &entry)
{
    std::lock_guard guard(m_lock);
    // Replaces the whole entry without merging, so the caller passes the complete history.
    m_cache.insert(uid, entry);
}

void QzSyncHistoryCache::remove(const QString &uid)
{
    std::lock_guard guard(m_lock);
    m_cache.remove(uid);
}

} // namespace tavrel::sync
