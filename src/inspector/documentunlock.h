#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::inspector {

// One unlocking of a document under revision safety: when, on which
// installation and why. The trail travels with the document (its attribute
// "unlockLog", a JSON list), so every installation of the library sees it;
// installations that do not know the attribute drop it unseen.
struct UnlockEntry
{
    QDateTime date;       // UTC
    QString deviceId;     // the installation's id, as in transaction headers
    QString deviceTitle;  // "<login>@<host>" at the time
    QString reason;
};

// The document's trail, oldest first; unreadable text reads as none.
QList<UnlockEntry> qzUnlockLog(const tavrel::model::DocumentSchema &doc);

enum class UnlockResult { unlocked, notLocked, reasonMissing, saveFailed };

// Unlocks a locked document on the installation deviceId: notes the entry,
// clears `confirmed` and saves the document's context at once, so the trail
// leaves with the change that unlocked it. A document that is not locked, or
// a reason that is blank, changes nothing. On the document's context queue.
UnlockResult qzUnlockDocument(tavrel::model::DocumentSchema &doc, const QString &reason, const QString &deviceId);

} // namespace tavrel::inspector
