#pragma once

#include "storage/syncinfofile.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tavrel::library {

class KVTavrelLibrary;

// One password prompt of a sealed library, as the window's prompt drives it.
// The key derivation runs on a worker thread; the answer comes back on the
// main thread through attemptFinished(). The password is never logged, and
// every buffer of it this class holds is overwritten once it was used.
// Attempts are not limited; a wrong one leaves the prompt waiting.
class UnlockSession : public QObject
{
    Q_OBJECT

public:
    UnlockSession(std::weak_ptr<KVTavrelLibrary> library, tavrel::storage::SyncEncryptionInfo encryption);
    ~UnlockSession() override;

    // Takes the password out of `password` (left empty). Ignored while an
    // attempt runs or for an empty password.
    void submit(QString &password);
    // Closes the library.
    void cancel();
    bool isUnlocking() const { return m_unlocking; }
    bool unlockSucceeded() const { return m_succeeded; }

signals:
    void attemptFinished(bool success);

private:
    std::weak_ptr<KVTavrelLibrary> m_library;
    const tavrel::storage::SyncEncryptionInfo m_encryption;
    bool m_unlocking = false;
    bool m_succeeded = false;
};

// Overwrites a text's characters in place before it is let go.
void qzWipe(QString &text);

} // namespace tavrel::library
