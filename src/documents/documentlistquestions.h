#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tavrel::documents {

// What the merge asks before it runs: the document the others go into,
// named, and how many go into it.
struct MergeQuestion
{
    QString targetUid;
    QString targetTitle;
    int sourceCount = 0;
};

// How a merge ended, for the user to be told.
struct MergeReport
{
    enum class Outcome {
        merged,            // the appended sources are in the target and archived
        nothingAppended,   // no source had a readable PDF: nothing changed
        targetUnreadable,  // the target's own file could not be read: nothing changed
        notStored,         // the merged file could not be stored: nothing changed
        targetNotFound,
    };
    Outcome outcome = Outcome::merged;
    QString targetUid;
    QStringList appendedUids;  // merged and archived, in list order
    QStringList leftOutUids;   // not merged (their file could not be read or was not found), left as they were
};

// The questions the list's commands put to the user, answered by the window
// that shows the list. The core never shows anything itself; an answer may
// come later (a sheet), and the core acts on it then.
class DocumentListQuestions
{
public:
    virtual ~DocumentListQuestions() = default;
    virtual void confirmMerge(const MergeQuestion &question, std::function<void(bool merge)> answer) = 0;
    virtual void confirmDeletePermanently(int count, std::function<void(bool remove)> answer) = 0;
    // Runs on the main thread once a merge has ended.
    virtual void mergeEnded(const MergeReport &report) = 0;
    // Commits an edit still in a text field of the window before the records change.
    virtual void commitEditing() {}
};

} // namespace tavrel::documents
