#pragma once

#include "sync/changeapplier.h"
#include "sync/syncrecordstore.h"
#include "sync/syncstate.h"

#include <QString>

#include <functional>

#include <cstdint>
#include <map>
#include <vector>

namespace tavrel::sync {

// One sync run's reading side: walks every other client's new transaction
// files along their chains and hands each change line to the applier.
//
// A client's progress moves past a file only when the file was complete
// (its "s" and "c" match), its chain link was right and its lines were
// handed on. Anything else stops that client at that file for this run:
// an incomplete file is read again later; a damaged one (whole in size, its
// body not matching its checksum) is reported and read again later; a broken
// chain stays stopped and is reported, because applying a forged or foreign
// file cannot be undone. A damaged or unopenable file its writer restated in
// a later file is passed over once the chain ties the two (damagedfiles.h).
class TransactionReader
{
public:
    TransactionReader(SyncState &state, SyncContext &context);

    // Returns the number of changes applied (from files and parked changes).
    // During a rebuild, saveApplied is called between files every
    // SyncState::rebuildSaveInterval changes, on the applying thread.
    int applyRemoteChanges(const std::function<void()> &saveApplied = {});

    struct ClientReport
    {
        int filesRead = 0;
        bool chainBroken = false;
        bool waitingForFile = false;
        // Stopped at a file that is whole in size but does not match its checksum.
        bool damagedFile = false;
    };
    const std::map<QString, ClientReport> &reports() const { return m_reports; }

private:
    void processRemoteClient(const QString &clientId, std::map<QString, std::vector<PendingChangeData>> &pending);
    void processPendingChanges();
    // Tells the user once per opening which file of which installation is
    // damaged and since when.
    void reportDamagedFile(const QString &clientId, std::int64_t index);
    void reportRestatedFile(const QString &clientId, std::int64_t index, std::int64_t restatingIndex);

    SyncState &m_state;
    SyncContext &m_context;
    ChangeApplier m_applier;
    int m_appliedChanges = 0;
    int m_appliedAtSave = 0;
    std::function<void()> m_saveApplied;
    std::map<QString, ClientReport> m_reports;
};

} // namespace tavrel::sync
