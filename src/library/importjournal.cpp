#include "library/importjournal.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace tavrel::library {

ImportJournal::ImportJournal(QString path) : m_path(std::move(path)) {}

std::vector<ImportJournal::Entry> ImportJournal::load() const
{
    std::vector<Entry> entries;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.uid = object.value(QStringLiteral("uid")).toString();
        if (entry.uid.isEmpty())
            continue;
        const QString source = object.value(QStringLiteral("source")).toString();
        if (!source.isEmpty())
            entry.source = QUrl(source);
        entry.replaces = object.value(QStringLiteral("replaces")).toBool();
        for (const QJsonValue &asset : object.value(QStringLiteral("assets")).toArray())
            entry.storedAssets << asset.toString();
        entries.push_back(std::move(entry));
    }
    return entries;
}

void ImportJournal::save(const std::vector<Entry> &entries) const
{
    if (entries.empty()) {
        QFile::remove(m_path);
        return;
    }
    QJsonArray array;
    for (const Entry &entry : entries) {
        QJsonObject object;
        object.insert(QStringLiteral("uid"), entry.uid);
        if (entry.source)
            object.insert(QStringLiteral("source"), entry.source->toString(QUrl::FullyEncoded));
        if (entry.replaces)
            object.insert(QStringLiteral("replaces"), true);
        object.insert(QStringLiteral("assets"), QJsonArray::fromStringList(entry.storedAssets));
        array.append(object);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        QZ_LOG_WARNING(QStringLiteral("#import Could not write the journal of imports under way"));
}

void ImportJournal::begin(const QString &uid, const std::optional<QUrl> &source, bool replaces)
{
    std::lock_guard guard(m_lock);
    auto entries = load();
    std::erase_if(entries, [&](const Entry &e) { return e.uid == uid; });
    entries.push_back({uid, source, replaces, {}});
    save(entries);
}

void ImportJournal::noteStoredAsset(const QString &uid, const QString &assetUrl)
{
    std::lock_guard guard(m_lock);
    auto entries = load();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.uid == uid; });
    if (it == entries.end())
        return;
    it->storedAssets << assetUrl;
    save(entries);
}

void ImportJournal::end(const QString &uid)
{
    std::lock_guard guard(m_lock);
    auto entries = load();
    const auto before = entries.size();
    std::erase_if(entries, [&](const Entry &e) { return e.uid == uid; });
    if (entries.size() != before)
        save(entries);
}

std::vector<ImportJournal::Entry> ImportJournal::entries() const
{
    std::lock_guard guard(m_lock);
    return load();
}

void ImportJournal::clear()
{
    std::lock_guard guard(m_lock);
    QFile::remove(m_path);
}

} // namespace tavrel::library
