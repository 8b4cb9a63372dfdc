#pragma once

#include "sync/syncrecordstore.h"
#include "sync/syncstate.h"
#include "sync/synctransaction.h"

#include "foundation/librarychanges.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrel::sync {

// Announces what one change set changed (posted as qz_didUpdateRecords by
// default); never called with an empty set.
using SyncNotifier = std::function<void(const tavrel::foundation::LibraryChanges &changes)>;

// One change set as it is read: what it changed, announced once, and the
// lines it sends.
struct ChangeCollectionContext
{
    tavrel::foundation::LibraryChanges changes;
    std::vector<QJsonObject> outgoingChanges;
    std::int64_t timestamp = 0;

    void noteRecord(const RecordChange &change, tavrel::foundation::LibraryChanges::Kind kind, const QString &uid);
    void announce(const SyncNotifier &notify) const;
};

// Turns saved local changes into change lines and writes them as this
// installation's next transaction file.
class ChangeCollector
{
public:
    explicit ChangeCollector(SyncState &state) : m_state(state) {}

    // The handler of a saved change set. Remote sets only notify. Returns the
    // lines to write (empty for none).
    std::vector<QJsonObject> collectLocalChanges(const ChangeSet &changes, const SyncNotifier &notify,
                                                 std::int64_t *timestamp = nullptr);

    std::optional<QJsonObject> buildChangeRecord(SyncRecord &record, const QVariantMap &eventChanges,
                                                 const QDateTime &now);
    std::optional<QJsonValue> convertValueForSync(const QVariant &value, const QString &intKey, AttributeType type,
                                                  const QString &extKey, const QVariant &fromValue,
                                                  const QString &uid, SyncRecord &record,
                                                  QStringList *entryKeys = nullptr);

    // Stores the lines as the next file. The index and previous hash move
    // only once the file is stored; lines of a failed write are kept and go
    // out with the next write. False when the file could not be stored.
    // `journal`: the store's journal entries of the change sets the lines
    // come from; they travel with the lines, unsent ones included.
    // `restates`: the file names the damaged own file whose changes its lines
    // state again; it is written even without lines.
    bool writeTransaction(const std::vector<QJsonObject> &changes, std::int64_t timestamp,
                          const std::vector<std::int64_t> &journal = {},
                          const std::optional<DamagedFile> &restates = std::nullopt);
    // What this installation last wrote of the record, each field at the
    // version it went out with (one line per version), so that a reader that
    // never got the file carrying it gets the same values and one that did
    // changes nothing. Fields another installation wrote last are left to
    // that installation's files; a value or entry this installation cleared
    // last is restated as cleared (null).
    std::vector<QJsonObject> restateOwnFields(SyncRecord &record);
    bool hasUnsentChanges() const;
    // Writes what a failed write left, if anything.
    bool retryUnsent();

    // Called after every stored file, so the status on disk never lags.
    std::function<void()> onStored;
    // Journal entries, before the file at `index` that carries them is
    // stored, and once it is (or when they had no lines to send).
    std::function<void(const std::vector<std::int64_t> &entries, std::int64_t index)> willStoreJournal;
    std::function<void(const std::vector<std::int64_t> &entries)> storedJournal;

private:
    SyncState &m_state;
    mutable std::mutex m_unsentLock;
    std::vector<QJsonObject> m_unsent;
    std::vector<std::int64_t> m_unsentJournal;
};

} // namespace tavrel::sync
