#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "create/copytarget.h"

#include <optional>

namespace tavrel::storage {
class QzStorage;
}

namespace tavrel::create {

struct FullCopyOptions
{
    // Missing transaction files are stepped over and asset files whose bytes
    // no longer match their checksum are given the checksum of their bytes.
    // Off, either one fails the copy, so that damage is never hidden in a
    // copy that looks sound.
    bool repairMode = false;
    // Nothing: the copy is unsealed, also when the source is sealed.
    std::optional<QString> password;
    // Assets and transaction files copied of all referenced ones.
    CopyProgress progress = {};
};

struct FullCopyReport
{
    bool succeeded = false;
    QString error;
    // Something was written at the place (it was free and not refused), so
    // a retry may clear it.
    bool wroteTarget = false;
    int referencedAssets = 0;
    int copiedAssets = 0;
    // Asset keys ("client.index") of referenced files no longer stored; their
    // references are left out of the copy.
    QStringList missingAssets;
    // Asset keys whose size and checksum were set to what the bytes hold
    // (repair mode only).
    QStringList repairedAssets;
    int skippedTransactions = 0;
    // Written transaction files per client.
    QMap<QString, int> copiedTransactions;

    int skippedTotal() const { return skippedTransactions + int(missingAssets.size()); }
};

// Writes a copy of the library behind source at target with its whole
// history: the info file with the same workspace, every transaction file of
// every client (renumbered without gaps, the chain rebuilt on the copy's
// info file) and every asset file a transaction names (renumbered per client,
// the asset URLs in the lines rewritten). Each file is read through source
// (opened with its key) and sealed with the key of the new password. The
// source is only read. Target must be absent or an empty folder and not
// overlap the source; a failed copy leaves what it wrote.
FullCopyReport writeFullCopy(tavrel::storage::QzStorage &source, const QString &target,
                             const FullCopyOptions &options);

} // namespace tavrel::create
