/*
 * Remembers per source which files went to the import, as a hash from absolute path to size and
 * modification time. The constructor loads the list from a JSON file, and remember, forget and
 * prune write the whole list back after a change. Read or write failures are only logged: the
 * ledger then goes on with what it has in memory, and files it does not know count as new.
 */
#include "import/folders/kvsourcesledger.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tavrel::import {

namespace {
// A file with another version is ignored on loading and replaced at the next save, so raising this
// number makes files that still lie in the folders count as new once.
constexpr int kVersion = 1;
}

KVSourcesLedger::KVSourcesLedger(std::optional<QString> filePath) : m_filePath(std::move(filePath)) { load(); }

// The time is in milliseconds since the epoch, so a rewrite that keeps the size is still noticed
// when the date moves.
KVSourcesLedger::Stamp KVSourcesLedger::stampOf(const QFileInfo &file)
{
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

// The same file can be new for one source and known for another. A file remembered with 1000 bytes
// that now has 1200 is new again.
bool KVSourcesLedger::isNew(const QString &sourceUid, const QFileInfo &file) const
{
    const auto source = m_files.constFind(sourceUid);
    if (source == m_files.constEnd())
        return true;
    const auto entry = source->constFind(file.absoluteFilePath());
    return entry == source->constEnd() || !(*entry == stampOf(file));
}

void KVSourcesLedger::remember(const QString &sourceUid, const QList<QFileInfo> &files)
{
    if (files.isEmpty())
        return;
    // Creates the source's entry when it is missing, which is why the empty list is turned away
    // first.
    QHash<QString, Stamp> &stamps = m_files[sourceUid];
    for (const QFileInfo &file : files)
        stamps.insert(file.absoluteFilePath(), stampOf(file));
    save();
}

void KVSourcesLedger::forget(const QString &sourceUid, const QList<QFileInfo> &files)
{
    // Looked up with find, so an unknown source does not gain an empty entry.
    const auto it = m_files.find(sourceUid);
    if (it == m_files.end() || files.isEmpty())
        return;
    for (const QFileInfo &file : files)
        it->remove(file.absoluteFilePath());
    save();
}

int KVSourcesLedger::count(const QString &sourceUid) const
{
    return static_cast<int>(m_files.value(sourceUid).size());
}

void KVSourcesLedger::prune(const QSet<QString> &trackedSources)
{
    bool changed = false;
    for (auto source = m_files.begin(); source != m_files.end();) {
        if (!trackedSources.contains(source.key())) {
            // erase returns the next element, so the iterator moves on only in the branch that
            // keeps the entry; the inner loop works the same way.
            source = m_files.erase(source);
            changed = true;
            continue;
        }
        for (auto entry = source->begin(); entry != source->end();) {
            const QFileInfo info(entry.key());
            if (!info.isFile() || !(stampOf(info) == entry.value())) {
                entry = source->erase(entry);
                changed = true;
            } else {
                ++entry;
            }
        }
        ++source;
    }
    if (changed)
        save();
}

void KVSourcesLedger::load()
{
    if (!m_filePath)
        return;
    QFile file(*m_filePath);
    // No file yet is normal at a first opening and is not logged.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        QZ_LOG_WARNING(QStringLiteral("#source Cannot read the imported files of observed folders: ") + file.errorString());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = document.object();
    // A missing version reads as 0 and is refused like a wrong one.
    if (error.error != QJsonParseError::NoError || root.value(QStringLiteral("version")).toInt() != kVersion) {
        QZ_LOG_WARNING(QStringLiteral("#source The list of imported files of observed folders is unreadable; starting a new one"));
        return;
    }
    const QJsonObject sources = root.value(QStringLiteral("sources")).toObject();
    for (auto source = sources.begin(); source != sources.end(); ++source) {
        const QJsonObject files = source.value().toObject();
        QHash<QString, Stamp> &stamps = m_files[source.key()];
        for (auto entry = files.begin(); entry != files.end(); ++entry) {
            const QJsonObject stamp = entry.value().toObject();
            // A missing number becomes -1, a size no real file has, so a damaged entry makes its
            // file count as new instead of hiding it.
            stamps.insert(entry.key(), {static_cast<qint64>(stamp.value(QStringLiteral("size")).toDouble(-1)),
                                        static_cast<qint64>(stamp.value(QStringLiteral("modified")).toDouble(-1))});
        }
    }
}

void KVSourcesLedger::save() const
{
    if (!m_filePath)
        return;
    QJsonObject sources;
    for (auto source = m_files.constBegin(); source != m_files.constEnd(); ++source) {
        QJsonObject files;
        // JSON numbers are doubles, exact for whole numbers up to 2^53, far above present times in
        // milliseconds. A rounded value would no longer equal the file's stamp after loading.
        for (auto entry = source->constBegin(); entry != source->constEnd(); ++entry)
            files.insert(entry.key(), QJsonObject{{QStringLiteral("size"), static_cast<double>(entry->size)},
                                                  {QStringLiteral("modified"), static_cast<double>(entry->modified)}});
        sources.insert(source.key(), files);
    }
    const QJsonObject root{{QStringLiteral("version"), kVersion}, {QStringLiteral("sources"), sources}};
    QDir().mkpath(QFileInfo(*m_filePath).absolutePath());
    // Written aside and renamed: a crash never leaves half a list, which
    // would import every file again.
    QSaveFile file(*m_filePath);
    // The steps stop at the first failure, so commit runs only after a successful write; otherwise
    // the previous list stays on disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        QZ_LOG_WARNING(QStringLiteral("#source Cannot save the imported files of observed folders: ") + file.errorString());
}

} // namespace tavrel::import
