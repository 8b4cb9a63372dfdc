#pragma once

#include "foundation/debouncertimer.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"
#include "sync/modelrecordstore.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncfilestore.h"
#include "sync/synclibrary.h"

#include "common/testsupport.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace synctest {

// Calls a hook whenever the engine touches the duplicates cache, which it
// does from inside the apply of a document line.
struct HookDuplicates : tavrel::sync::SyncDuplicates
{
    std::function<void()> hook;
    void setDuplicate(const std::optional<QString> &, const QString &) override { fire(); }
    void updateDuplicate(const std::optional<QString> &, const std::optional<QString> &, const QString &) override
    {
        fire();
    }
    void removeDuplicates(const QString &) override { fire(); }
    void fire()
    {
        if (hook)
            hook();
    }
};

// An open library document over a real model store, as the engine sees it.
class FakeLibrary : public tavrel::sync::SyncLibrary
{
public:
    std::unique_ptr<tavrel::sync::ModelSyncSession> session;
    std::shared_ptr<tavrel::model::AppWorkspace> workspace = std::make_shared<tavrel::model::AppWorkspace>(nullptr);
    bool ready = false;
    std::optional<QUrl> url;
    std::optional<QString> currency;
    QString locale;
    bool needsDownload = false;
    int migrateCalls = 0;
    // Times its engine told that the first run finished, as the document
    // that finishes its loading on it hears it.
    int finishLoadingCalls = 0;
    int dialogCalls = 0;
    int closeCalls = 0;
    std::function<void()> onClose;

    std::shared_ptr<tavrel::model::ManagedObjectContext> moc() const override { return session ? session->moc : nullptr; }
    tavrel::sync::ModelRecordStore *recordStore() const override { return session ? session->store.get() : nullptr; }
    tavrel::sync::QzSyncManager *sync() const override { return session ? session->manager.get() : nullptr; }
    std::optional<QUrl> fileUrl() const override { return url; }
    bool isReady() const override { return ready; }
    std::optional<QString> settingsCurrency() const override { return currency; }
    QString localeCurrencyCode() const override { return locale; }
    QString logName() const override { return QStringLiteral("1.lib"); }
    bool directoryNeedsCloudDownload(const QUrl &) const override { return needsDownload; }
    void showCloudDownloadDialog() override { ++dialogCalls; }
    void migrateSettings() override { ++migrateCalls; }
    void closeDocument() override
    {
        ++closeCalls;
        if (onClose)
            onClose();
    }

    // Holds the next run at its first step until release().
    void holdNextRun()
    {
        std::lock_guard guard(m_gateLock);
        m_armed = true;
        m_released = false;
        m_waiting = false;
    }
    bool runIsHeld() const
    {
        std::lock_guard guard(m_gateLock);
        return m_waiting;
    }
    void release()
    {
        {
            std::lock_guard guard(m_gateLock);
            m_released = true;
        }
        m_gate.notify_all();
    }
    bool isClosing() const override
    {
        std::unique_lock lock(m_gateLock);
        if (m_armed) {
            m_armed = false;
            m_waiting = true;
            m_gate.wait(lock, [this] { return m_released; });
            m_waiting = false;
        }
        lock.unlock();
        return SyncLibrary::isClosing();
    }

private:
    mutable std::mutex m_gateLock;
    mutable std::condition_variable m_gate;
    mutable bool m_armed = false;
    mutable bool m_waiting = false;
    bool m_released = false;
};

// One installation of a library as an open document: its data folder, its
// schedule on a manual clock and its own preferences.
struct LibraryInstallation
{
    QString libraryRoot;
    QString dataFolder;
    QString deviceId;
    std::unique_ptr<tavrel::sync::SyncFileStore> files;
    tavrel::foundation::QzManualDebouncerTimer timer;
    tavrel::foundation::QzUserDefaults defaults;
    HookDuplicates duplicates;
    std::shared_ptr<FakeLibrary> library;
    int completedRuns = 0;

    LibraryInstallation(QString root, QString data, QString device)
        : libraryRoot(std::move(root)), dataFolder(std::move(data)), deviceId(std::move(device)),
          files(std::make_unique<tavrel::sync::FolderFileStore>(libraryRoot)), defaults(dataFolder + "-defaults.json")
    {
    }
    ~LibraryInstallation() { close(); }

    void open(bool forceRebuild = false)
    {
        tavrel::sync::QzSyncManager::Options options;
        options.libraryUrl = QUrl::fromLocalFile(libraryRoot);
        options.files = files.get();
        options.dataFolder = dataFolder;
        options.deviceId = deviceId;
        options.forceRebuild = forceRebuild;
        options.duplicates = &duplicates;
        options.debounceTimer = &timer;
        options.defaults = &defaults;
        library = std::make_shared<FakeLibrary>();
        library->url = options.libraryUrl;
        library->session = tavrel::sync::ModelSyncSession::open(options, library->workspace);
        manager()->setLibrary(library);
        manager()->addObservers();
        QObject::connect(manager(), &tavrel::sync::QzSyncManager::syncCompleted, [this](int) { ++completedRuns; });
        QObject::connect(manager(), &tavrel::sync::QzSyncManager::firstRunFinished,
                         [lib = library.get()] { ++lib->finishLoadingCalls; });
        completedRuns = 0;
    }
    void close()
    {
        if (library)
            library->session.reset();
        library.reset();
    }
    tavrel::sync::QzSyncManager *manager() const { return library->sync(); }
    tavrel::model::ManagedObjectContext *moc() const { return library->moc().get(); }
    QString clientId() const { return manager()->config().localClientId; }

    // Waits until `runs` runs have completed in all.
    bool waitForRuns(int runs) { return testsupport::spinUntil([&] { return completedRuns >= runs; }, 10000); }
    void advance(double seconds)
    {
        timer.advance(std::chrono::nanoseconds(std::int64_t(seconds * 1e9)));
    }
    // One run now, waited for, with the file of what it saved stored.
    bool syncNow(const QString &reason = QStringLiteral("Test"))
    {
        const int before = completedRuns;
        manager()->triggerSyncExecute(reason);
        const bool ran = waitForRuns(before + 1);
        manager()->waitForWrites();
        return ran;
    }
    // Saves on the main thread, as the user does, and waits until the file
    // it made is stored.
    bool save()
    {
        const bool ok = moc()->save();
        manager()->waitForWrites();
        return ok;
    }
};

} // namespace synctest
