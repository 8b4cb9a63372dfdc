#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <memory>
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
//
// The file is a log of events, one JSON object a line, appended and never
// rewritten while imports run: every import notes two or three events, and
// rewriting the whole file for each of them under one lock made the journal
// a queue the import's workers stood in. Replaying the lines in order gives
// the entries. An event is on the disk before its call returns, except the
// end of an import: an end that a power loss takes away leaves the entry of
// an import that finished, whose document names its files, and the next
// opening keeps both. Workers that note events at the same time share one
// sync. The file goes once no entry remains.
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
    ~ImportJournal();
    ImportJournal(const ImportJournal &) = delete;
    ImportJournal &operator=(const ImportJournal &) = delete;

    void begin(const QString &uid, const std::optional<QUrl> &source, bool replaces);
    void noteStoredAsset(const QString &uid, const QString &assetUrl);
    void end(const QString &uid);

    std::vector<Entry> entries() const;
    void clear();

private:
    struct OpenFile;

    std::vector<Entry> load() const;
    void loadOnce();
    // Appends one event line; with durable, returns once it is on the disk.
    void append(std::unique_lock<std::mutex> &guard, const QByteArray &line, bool durable);
    void closeFile();

    QString m_path;
    mutable std::mutex m_lock;
    std::condition_variable m_synced;
    // The entries as the file holds them, once an event was noted.
    std::optional<std::vector<Entry>> m_entries;
    std::shared_ptr<OpenFile> m_file;
    // Lines appended, and how many of them a finished sync covers.
    std::uint64_t m_appended = 0;
    std::uint64_t m_durable = 0;
    bool m_syncing = false;
};

} // namespace tavrel::library
