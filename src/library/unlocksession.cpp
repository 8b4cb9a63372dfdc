/*
 * Runs password attempts for a sealed library one at a time, each on its own short-lived thread.
 * submit() moves the password into a buffer shared with the worker, which tries it on the library
 * and wipes it. The outcome then travels as a queued call to the application object, which updates
 * the session's flags and emits attemptFinished().
 */
#include "library/unlocksession.h"

#include "library/kvtavrellibrary.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace tavrel::library {

void qzWipe(QString &text)
{
    // data() detaches first, so a copy shared with someone else is not
    // touched; the caller owns the only buffer we can clear.
    QChar *chars = text.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        chars[i] = QChar(0);
    text.clear();
}

UnlockSession::UnlockSession(std::weak_ptr<KVTavrelLibrary> library, tavrel::storage::SyncEncryptionInfo encryption)
    : m_library(std::move(library)), m_encryption(std::move(encryption))
{
}

UnlockSession::~UnlockSession() = default;

void UnlockSession::submit(QString &password)
{
    // An attempt turned away here still consumes the password: the caller's text is wiped and no
    // signal follows.
    if (password.isEmpty() || m_unlocking) {
        qzWipe(password);
        return;
    }
    m_unlocking = true;
    auto secret = std::make_shared<QString>();
    // Swapping with an empty string empties the caller's text without making a second copy of the
    // characters.
    secret->swap(password);
    QPointer<UnlockSession> self(this);
    std::weak_ptr<KVTavrelLibrary> weakLibrary = m_library;
    // The worker gets its own copy, so it never reads members of a session that may be destroyed
    // while it runs.
    const tavrel::storage::SyncEncryptionInfo encryption = m_encryption;
    QThread *worker = QThread::create([self, weakLibrary, encryption, secret] {
        bool ok = false;
        std::shared_ptr<KVTavrelLibrary> library = weakLibrary.lock();
        if (library)
            ok = library->tryUnlock(*secret, encryption);
        else
            QZ_LOG_ERROR(QStringLiteral("#lib Library released during unlock attempt"));
        qzWipe(*secret);
        // The library is let go on the main thread, where it lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, library]() mutable {
                library.reset();
                if (!self)
                    return;
                // Cleared before the signal, so a slot that calls submit() again is not turned
                // away.
                self->m_unlocking = false;
                self->m_succeeded = ok;
                emit self->attemptFinished(ok);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void UnlockSession::cancel()
{
    QZ_LOG_USER_INFO(QStringLiteral("Library unlock cancelled by user"));
    QZ_LOG_INFO(QStringLiteral("#lib unlock cancelled by user"));
    if (const std::shared_ptr<KVTavrelLibrary> library = m_library.lock())
        library->close();
}

} // namespace tavrel::library
