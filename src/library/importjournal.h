#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <mutex>
#include <optional>
#include <vector>

namespace tavrel::library {

// This installation's record of the imports under way in one library, kept
// in its device folder beside the record store and never synced: which busy
// document an import made, from which source, and which files it stored for
// it. An entry goes when its import ends; a run that dies mid-import leaves
// its entries behind, and the next opening reads them to remove what the
// import left half-made and to hand its sources to the import again.
// Thread-safe: imports run on the import queue's threads.
class ImportJournal
{
public:
    struct Entry
    {
        QString uid;
        std::optional<QUrl> source;
        // The document existed before the import (its file was being
        // replaced): it is kept whatever the import got to.
        bool replaces = false;
        QStringList storedAssets;
    };

    explicit ImportJournal(QString path);

    void begin(const QString &uid, const std::optional<QUrl> &source, bool replaces);
    void noteStoredAsset(const QString &uid, const QString &assetUrl);
    void end(const QString &uid);

    std::vector<Entry> entries() const;
    void clear();

private:
    std::vector<Entry> load() const;
    void save(const std::vector<Entry> &entries) const;

    QString m_path;
    mutable std::mutex m_lock;
};

} // namespace tavrel::library
