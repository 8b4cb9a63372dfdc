#pragma once

#include <QString>
#include <QStringList>

#include "create/copytarget.h"
#include "library/librarysession.h"

#include <optional>


namespace tavrel::create {

struct StrippedCopyOptions
{
    // Leave out the documents' original files.
    bool stripOriginalAssets = false;
    // Nothing: the copy is unsealed, also when the library is sealed.
    std::optional<QString> password;
    // Records carried of all live records.
    CopyProgress progress = {};
};

struct StrippedCopyReport
{
    bool succeeded = false;
    QString error;
    int records = 0;
    int assets = 0;
    // The files the copy could not carry (not stored, not readable, damaged),
    // one line each naming the document and the file; the documents are in
    // the copy without them.
    QStringList unreadableFiles;
};

// Writes a new library at target that holds the live records of the open
// library as they are now, in one first transaction under a new workspace and
// client, with the documents' files stored again (sealed with the key of the
// new password, or plain). Soft-deleted records and all history are left out.
// The library is only read. Target must be absent or an empty folder and not
// overlap the library; when the copy fails, what it wrote is removed again.
// Any thread but the main one (it waits for the library's contexts).
StrippedCopyReport writeStrippedCopy(const tavrel::library::SessionLink &library, const QString &target,
                                     const StrippedCopyOptions &options);

} // namespace tavrel::create
