#pragma once

#include <QString>

#include <optional>
#include <vector>

// Other versions of a library's files. On this platform they are the conflict
// copies that sync clients leave beside a file that two computers changed at
// once: Syncthing's "<stem>.sync-conflict-<date>-<time>-<device><.ext>" and
// Nextcloud's and Dropbox's "<stem> (… conflicted copy …)<.ext>".
namespace tavrel::storage {

struct QzConflictCopy
{
    QString path;         // the conflict copy
    QString originalPath; // the file it is a version of
};

// The name of the file a conflict copy belongs to; nothing for other names.
std::optional<QString> qzOriginalNameOfConflictCopy(const QString &fileName);

// Every conflict copy below the library folder, in path order.
std::vector<QzConflictCopy> qzFindConflictCopies(const QString &libraryRoot);

// Settles the library's conflicts: a copy whose file is missing in the library
// is written there (bytes unchanged, so sealed files stay sealed); a file the
// library has is never replaced. A copy is removed only once its content is
// safe in the library; a copy that could not be merged stays for the next run.
// True when conflict copies were found.
bool resolveConflictsAt(const std::optional<QString> &localURL);

// Copies one file's bytes to the destination; false (and a user warning) when
// that failed. An empty source is not copied and counts as done.
bool mergeConflictFile(const QString &from, const QString &to);

} // namespace tavrel::storage
