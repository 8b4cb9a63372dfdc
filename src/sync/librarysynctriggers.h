#pragma once

#include "sync/synclibrary.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::sync {

// Opens the library at `url` (the application's job, given as `open`). With
// `force`, this device's data folder of that library location (store and
// status) is moved aside first, so the library is built anew from the
// transaction files; it is moved, not deleted, like every rebuild, and
// nothing outside `dataFolder` is ever touched. Main thread.
void openTavrelLibrary(const QUrl &url, bool force, const QString &dataFolder,
                       const std::function<void(const QUrl &)> &open);

// The library document's sync actions: the window-activation trigger, the
// manual sync and the full rebuild. Owned by the library document; the
// rebuild reopens the library when this object goes with its library.
class LibrarySyncTriggers
{
public:
    struct Reopen
    {
        QString dataFolder;
        std::function<void(const QUrl &)> open;
    };

    LibrarySyncTriggers(SyncLibrary &library, Reopen reopen, tavrel::foundation::QzUserDefaults *defaults = nullptr);
    ~LibrarySyncTriggers();
    LibrarySyncTriggers(const LibrarySyncTriggers &) = delete;
    LibrarySyncTriggers &operator=(const LibrarySyncTriggers &) = delete;

    // The handler of "a window became key" (any window): the first
    // activation after opening never starts a run.
    void triggerSyncWindowActive();
    void doSync();
    // Closes the library to build it anew; the reopening follows when this
    // object is destroyed. Pending local changes are written by the close
    // (the engine's shutdown) before the local data is moved aside.
    void doSyncFull();

    std::int64_t windowActiveCount() const { return m_windowActiveCount; }
    const std::optional<QUrl> &reopenLibraryAt() const { return m_reopenLibraryAt; }

private:
    SyncLibrary &m_library;
    Reopen m_reopen;
    tavrel::foundation::QzUserDefaults *m_defaults;
    std::int64_t m_windowActiveCount = 0;
    std::optional<QUrl> m_reopenLibraryAt;
};

} // namespace tavrel::sync
