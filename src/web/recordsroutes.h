#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <mutex>

namespace tavrel::model {
class ManagedObjectContext;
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
// The answer of "GET_/updates": the records with these uids, soft-deleted
// ones too (the page learns of a deletion from their form); uids of records
// no longer stored are left out.
QByteArray changedRecordsJson(tavrel::model::ManagedObjectContext &moc, const QSet<QString> &uids);

} // namespace tavrel::web
