#pragma once

#include <QString>
#include <QStringList>

#include <QByteArray>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel::model {

class FetchRequest;

// The one SQLite file (WAL) beneath a library's contexts: one table holding
// every record kind, with a kind column. One table rather than one per kind
// because the sync engine and the change history fetch BaseSchema across all
// kinds, sorted and limited, and look uids up across kinds: a single indexed
// table answers those without UNIONs, and a kind's own fetch is the kind
// column's index. Columns come from the attribute tables; opening a store of an
// earlier model version adds the missing columns and indexes.
//
// The connection is shared by every context of the store and guarded by one
// lock; prepared statements are cached on it. A fetch or count that finds it
// held by another thread (a save committing) reads the last commit on a
// read-only connection of its own instead of waiting.
class RecordStore
{
public:
    enum class OpenError { none, cannotOpen, damaged, incompatible };

    // Opens (creating when missing) and migrates the store at path.
    static std::shared_ptr<RecordStore> open(const QString &path, OpenError *error = nullptr,
                                             QString *errorString = nullptr);
    ~RecordStore();

    const QString &path() const { return m_path; }
    // False once the store was taken down; saves then refuse to run.
    bool hasValidStores() const;
    // Takes the store down: closes the connection. Contexts stay usable but
    // fetch nothing and cannot save.
    void close();

    // Entries a context asked to journal with a save (see
    // ManagedObjectContext::setSaveJournal), in the order they were saved.
    // `mark` is -1 until markJournalEntries() set it.
    struct JournalEntry
    {
        qint64 id = 0;
        qint64 mark = -1;
        QByteArray data;
    };
    std::vector<JournalEntry> journalEntries(QString *error = nullptr) const;
    // Whether a stored row of any kind holds the uid: one indexed look-up,
    // for callers that ask once per record they make.
    bool containsUid(const QString &uid) const;
    // The uid of each stored row with these keys, in their order; a null
    // string where no row has the key. Off the main thread on a reader of
    // its own, whose cache keeps little: the uids of a whole list asked for
    // a page at a time fill no context's cache and are kept nowhere. False
    // with error when it could not read.
    bool uidsOfRows(const std::vector<qint64> &pks, QStringList &uids, QString *error = nullptr) const;
    // The values of request's propertiesToFetch for every stored row its
    // entity and predicate select, handed to `row` as each is read, in no
    // set order (sorting, limits and groups do not apply; unsaved changes of
    // the contexts are not seen); `row` returns false to end the scan there.
    // On a read connection of its own that maps no memory and keeps a small
    // cache: a pass over every record neither leaves the file's pages in
    // this process nor holds up the contexts meanwhile. It reads the store as
    // the last commit before it left it. False with error when it could not
    // read.
    bool scan(const FetchRequest &request, const std::function<bool(const std::vector<QVariant> &)> &row,
              QString *error = nullptr) const;
    // Counts and grouped counts (dictionaries with a countKey) of fetch
    // requests on a read connection of its own, as scan reads: a run of them
    // neither waits for nor holds up the contexts, and all of them read the
    // store as one commit left it, the last before the session began.
    // Unsaved changes of the contexts are not seen.
    class ReadSession
    {
    public:
        ~ReadSession();
        ReadSession(const ReadSession &) = delete;
        ReadSession &operator=(const ReadSession &) = delete;
        // -1 with error when it could not count.
        qint64 count(const FetchRequest &request, QString *error = nullptr);
        // False with error when it could not read.
        bool dictionaries(const FetchRequest &request, QList<QVariantMap> &out, QString *error = nullptr);

    private:
        friend class RecordStore;
        ReadSession() = default;
        struct Connection;
        std::unique_ptr<Connection> m_connection;
    };
    // Null with error when the store is closed or the file cannot be read.
    std::unique_ptr<ReadSession> openReadSession(QString *error = nullptr) const;
    // A rebuild that saves its records in parts: from here on each save of
    // new records leaves the secondary indexes out, and endBulkLoad() builds
    // them once over all rows. Meanwhile reads are answered by scanning. An
    // opening builds any index that is missing, so a bulk load cut short
    // leaves a store that is whole again at its next opening.
    void beginBulkLoad();
    bool endBulkLoad(QString *error = nullptr);
    // Notes a number on the entries, committed before it returns.
    bool markJournalEntries(const std::vector<qint64> &ids, qint64 mark, QString *error = nullptr);

    struct Impl;
    Impl &impl() const { return *m_impl; }

private:
    RecordStore();
    QString m_path;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrel::model
