#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "documents/documentlistquestions.h"

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::documents {

// The work of one merge, on a worker thread: the pages of the sources are
// appended to the target's PDF, their tags join the target's, and they are
// archived. Only uids cross threads; the records are fetched again in a
// private child context of the library's main context.
//
// A merge changes nothing unless the merged file is stored: a target whose
// file cannot be read is not replaced by the sources' pages, and a file that
// could not be stored leaves every source as it was. Only the sources whose
// pages went in are archived; the report names the others.
class DocumentMerge
{
public:
    // Nothing when the library is gone, closing or without its context.
    static std::optional<MergeReport> run(const std::weak_ptr<tavrel::library::LibrarySession> &library,
                                          const QString &targetUid, const QStringList &sourceUids);
};

} // namespace tavrel::documents
