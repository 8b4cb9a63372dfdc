#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace tavrel::model {
class ManagedObjectContext;
class RecordStore;
}

namespace tavrel::web {

// The uids of the records changed since the page last asked for its
// updates. The screen adds them as changes arrive; an answer takes them all
// at once, and puts them back when it could not be given, so that no
// change is lost to a failed request. Any thread.
class ChangedRecords
{
public:
    void add(const QSet<QString> &uids);
    QSet<QString> take();
    void putBack(const QSet<QString> &uids);
    bool isEmpty() const;

private:
    mutable std::mutex m_lock;
    QSet<QString> m_uids;
};

// The answer of "GET_/all": every live record of the store, of every
// kind, as a JSON array of record forms. Main context, main thread.
QByteArray allRecordsJson(tavrel::model::ManagedObjectContext &moc);

// The same answer in two steps, so that the main thread is not held while
// a large library is read: what only the main context knows (its unsaved
// records, written as they stand, and the stored rows they stand for) is
// taken on its thread; the stored rest is read and written on any other.
struct AllRecordsSnapshot
{
    std::shared_ptr<tavrel::model::RecordStore> store;
    std::unordered_set<qint64> unsavedKeys;
    std::string unsavedForms;
    bool anyUnsaved = false;
    // The stored records are read by up to four readers side by side, each
    // for at least this many of them.
    int rowsPerPart = 8192;
    // The live records counted for the readers' shares, when counted
    // before; -1 while not.
    qint64 liveRows = -1;
};
// Nothing for a context that is not a store's own (a child's changes live
// in its parents too): such a one is answered by allRecordsJson(moc).
std::optional<AllRecordsSnapshot> snapshotForAllRecords(tavrel::model::ManagedObjectContext &moc);
QByteArray allRecordsJson(const AllRecordsSnapshot &snapshot);
// How many readers read the stored records side by side: one for each
// rowsPerPart live records, at least one, at most four; liveRows, when
// given, takes the count of live records it went by.
int storedRecordParts(const AllRecordsSnapshot &snapshot, qint64 *liveRows = nullptr);
// Whether a context with `loaded` records read holds most of the store's
// live ones: it writes them faster than the store gives them again.
bool holdsMostRecords(std::size_t loaded, qint64 liveRows);
// The answer of "GET_/updates": the records with these uids, soft-deleted
// ones too (the page learns of a deletion from their form); uids of records
// no longer stored are left out.
QByteArray changedRecordsJson(tavrel::model::ManagedObjectContext &moc, const QSet<QString> &uids);

} // namespace tavrel::web
