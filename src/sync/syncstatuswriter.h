#pragma once

#include "sync/syncstate.h"

#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tavrel::sync {

// The status file of one library on this device, and the rule for when it
// may be written.
//
// The status on disk claims nothing the store does not hold:
//  (1) Own files. A file of this client is counted queued (main thread)
//      before it goes to the write queue, stored once it is written or given
//      up (write queue), and persisted once the store holds the versions
//      stamped for it (main thread), so persisted <= stored <= queued. The
//      status names the local index past those files: it is written only
//      while persisted == queued (mayWrite()).
//  (2) Remote files. While a run applies, and after a run whose save did not
//      reach the store, the status carries the progress kept when that run
//      began (SyncRunKeeper::statusForDisk()).
// A save made while a run applies leaves the write to the run's end, which
// writes it at once; a status the disk holds already is not written again.
class SyncStatusWriter
{
public:
    explicit SyncStatusWriter(const SyncConfig &config) : m_config(config) {}

    // Main thread: a file of this client is about to go to the write queue.
    void fileQueued();
    // Write queue: that file was stored, or given up.
    void fileStored();
    // Main thread: the store saved with no file in flight; it holds the
    // stamps of every file queued so far.
    void stampsPersisted();

    // A file is queued or being stored: the versions stamped for it must not
    // reach the store before it does.
    bool fileInFlight() const { return m_stored.load() != m_queued.load(); }
    // A file was stored whose stamps the store does not hold yet.
    bool stampsPending() const { return m_persisted.load() != m_queued.load(); }
    // The one rule for writing the status (see above).
    bool mayWrite() const { return !stampsPending(); }

    // Writes `status` unless the file holds it already; false when the disk
    // refused it. Only while mayWrite().
    bool write(const SyncStatus &status);
    // What the status file read at set-up holds.
    void knowOnDisk(const QJsonObject &stored);

private:
    void checkCounters() const;

    const SyncConfig &m_config;
    std::atomic<std::int64_t> m_queued{0};
    std::atomic<std::int64_t> m_stored{0};
    std::atomic<std::int64_t> m_persisted{0};
    // What the status file holds, its write time left out: none when it is
    // not known (no file read or written yet).
    std::mutex m_fileLock;
    std::optional<QJsonObject> m_onDisk;
};

} // namespace tavrel::sync
