#pragma once

#include "sync/synctransaction.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Transaction files damaged after they were stored (a sync client changed or
// cut their bytes). Files are never rewritten (invariant 1 of the chain), so
// the writer restates what a damaged file carried in a new file at the end of
// its chain, and readers pass over the damaged one only when the chain ties
// the restating file to it.
namespace tavrel::sync {

class SyncFileStore;

// This installation's files 0 … localIndex-1 whose stored bytes no longer
// hash to what was stored: the "p" of the next file, or localPreviousHash
// for the last. Files a later own file already restates are left out, so a
// damaged file is restated once. A file whose successor cannot say what it
// was (absent, or its header unreadable too) is not judged.
// Files below `from` are taken as known whole and are not read.
std::vector<DamagedFile> findDamagedOwnFiles(SyncFileStore &files, const QString &clientId, std::int64_t localIndex,
                                             const std::optional<QString> &localPreviousHash, std::int64_t from = 0);

// findDamagedOwnFiles() at an opening, reading only files not found whole
// before. `checkedPath` (device-private) notes how many files were found
// whole, with the size, inode and modification and change times of each as
// they were before reading them. Files are never rewritten by this
// installation, so a file whose entry still matches holds the bytes read
// then: no program writes, replaces or re-dates a file without changing its
// change time, which cannot be set back. Any difference reads all again.
std::vector<DamagedFile> checkOwnFilesAtOpening(SyncFileStore &files, const QString &clientId, std::int64_t localIndex,
                                                const std::optional<QString> &localPreviousHash,
                                                const QString &checkedPath);

// Whether the client's file at `index` is here, its stored bytes no longer
// hash to `originalHash`, and they are no whole file either: the box does not
// open, or the body is not what its header says. A whole file of other bytes
// is another file (another library's, a folder put back from elsewhere), not
// damage.
bool isDamagedFile(SyncFileStore &files, const QString &clientId, std::int64_t index, const QString &originalHash);

// For a reader at a sealed file of another client that does not open: a box
// says nothing of its size, so one cut short looks like one whose bytes were
// changed. Damage is certain once the writer has moved on: the client's next
// file is here and whole, and it names other stored bytes for this one. A
// box without such a successor may still be on its way.
bool isSupersededUnopenableFile(SyncFileStore &files, const QString &clientId, std::int64_t index);

// For a reader stopped at `index` of another client: the index of a later
// file of that client that restates it, when every link from index+1 up to
// that file holds, anchored at the hash the next file names for the damaged
// one, and that file names the same hash. The damaged file's original hash
// comes with it. nullopt when there is none (yet).
struct Restatement
{
    std::int64_t restatingIndex = 0;
    QString originalHash;
};
std::optional<Restatement> findRestatingFile(SyncFileStore &files, const QString &clientId, std::int64_t index);

} // namespace tavrel::sync
