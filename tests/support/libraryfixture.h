#pragma once

#include "library/clouddownload.h"
#include "library/kvtavrellibrary.h"
#include "library/unlocksession.h"

#include "foundation/log.h"
#include "foundation/operationqueue.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "storage/libraryverification.h"
#include "storage/qzassetloadingstate.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace librarytest {

// Log lines of one test, debug ones included.
class LogLines : public tavrel::foundation::QzLogHandler
{
public:
    void log(std::uint8_t, const char *, const char *, int, const std::optional<QString> &, const QString &message,
             const QVariant &) override;
    void flush() override {}
    QStringList lines() const;
    bool contains(const QString &text) const;

private:
    mutable std::mutex m_lock;
    QStringList m_lines;
};

struct LogScope
{
    LogScope();
    ~LogScope();
    std::shared_ptr<LogLines> log;
};

// The window as the document sees it, scripted: the prompt answers with the
// given passwords in turn and cancels once they are used up.
class ScriptedWindow : public tavrel::library::LibraryWindowController
{
public:
    QStringList passwords;
    int prompts = 0;
    int attempts = 0;
    int finishLoadingCalls = 0;
    int closeWindowCalls = 0;
    bool commitResult = true;
    bool cancelDownloadWhenShown = false;
    std::shared_ptr<tavrel::library::CloudDownload> download;

    void showUnlockPrompt(std::shared_ptr<tavrel::library::UnlockSession> session) override;
    void showCloudDownload(std::shared_ptr<tavrel::library::CloudDownload> d) override { download = std::move(d); }
    void finishLoading() override { ++finishLoadingCalls; }
    bool commitEditing() override { return commitResult; }
    void closeWindow() override { ++closeWindowCalls; }

private:
    void answer(tavrel::library::UnlockSession &session);
    std::shared_ptr<tavrel::library::UnlockSession> m_session;
};

// An import queue whose operations can be held until released, and which
// may ignore cancellation (like an import stuck in a slow file read).
class FakeModules : public tavrel::library::LibraryModules
{
public:
    FakeModules();
    ~FakeModules() override;
    // Adds one import that runs until release().
    void addHeldImport(bool honoursCancel);
    void release();

    int importOperationCount() const override { return m_queue.operationCount(); }
    void cancelImports() override;
    bool waitForImports(std::chrono::milliseconds deadline) override;
    void detach() override { detached = true; }

    std::atomic<bool> detached{false};
    std::atomic<bool> cancelled{false};

private:
    tavrel::foundation::QzOperationQueue m_queue;
    std::mutex m_lock;
    std::condition_variable m_gate;
    bool m_released = false;
};

// Files of a cloud drive: every file is a placeholder until its download
// was asked for and `ticks` queries about it have passed; files named in
// `refused` never arrive.
class FakeCloud : public tavrel::storage::QzCloudDownloadState
{
public:
    int ticks = 2;
    QStringList refused;
    std::optional<Answer> query(const QString &path, QString *error) override;
    bool startDownload(const QString &path, QString *error) override;
    void markAllPresent();
    bool allPresent = false;

private:
    std::mutex m_lock;
    QHash<QString, int> m_progress; // -1: not asked yet
};

// Downloads that poll quickly and give up soon, over a fake cloud drive
// installed as the process's download state while the scope lasts.
struct FastCloudDownloads
{
    FastCloudDownloads();
    ~FastCloudDownloads();
    // Installs the fake drive (the libraries opened after see placeholders).
    void install();
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
};

// One device with its own data folder and preferences.
struct Device
{
    explicit Device(const QString &name);
    QString dataFolder;
    QString deviceId;
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
    tavrel::library::ReferenceRenderer renderer;
    std::shared_ptr<const tavrel::model::ExportNameRenderer> exportNames;
    std::function<std::unique_ptr<tavrel::library::LibraryModules>(tavrel::library::KVTavrelLibrary &)> makeModules;
    std::function<void(tavrel::library::KVTavrelLibrary &)> processPendingContent;
    std::chrono::milliseconds importDeadline{2000};
    QList<QUrl> migrationAsked;
    // The person at this device: answers its libraries' questions as
    // scripted and keeps what they asked. Handed to the libraries it opens
    // unless a test puts another presenter in `alerts`.
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> scriptedAlerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts = scriptedAlerts;
    // Refreshes the exchange rates of its libraries' documents; none while null.
    std::shared_ptr<tavrel::model::ExchangeRateUpdater> exchangeRates;
    tavrel::library::LibraryEnvironment environment();
};

// A new library folder with its info file; returns its root.
struct LibrarySpec
{
    std::optional<QString> password;
    std::optional<QString> workspaceId; // a fresh uid when none
    qint64 apiVersion = 5;
    QString workspaceType = QStringLiteral("tavrel2");
};
QString makeLibraryFolder(const QString &name, const LibrarySpec &spec = {});

// Made, read and loaded; waits for ready unless told not to. Null when
// reading failed (the error in *error).
// Closed when it goes, so that no library outlives its test's device.
struct OpenedLibrary
{
    OpenedLibrary() = default;
    OpenedLibrary(OpenedLibrary &&) = default;
    OpenedLibrary(const OpenedLibrary &) = delete;
    // Closes the library held before, as the destructor would.
    OpenedLibrary &operator=(OpenedLibrary &&other);
    ~OpenedLibrary();

    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    std::shared_ptr<ScriptedWindow> window;
    std::shared_ptr<QStringList> phases = std::make_shared<QStringList>();
    std::optional<tavrel::library::LibraryError> readError;
    std::shared_ptr<bool> loadFailed = std::make_shared<bool>(false);
    std::shared_ptr<std::optional<tavrel::library::LibraryError>> loadError =
        std::make_shared<std::optional<tavrel::library::LibraryError>>();
};
OpenedLibrary openLibrary(Device &device, const QString &root, QStringList passwords = {}, bool waitReady = true);

// A test with one new, plain library opened and ready on one device.
class FreshLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    tavrel::library::KVTavrelLibrary &library() { return *opened.library; }

    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alertPresenter;
    std::unique_ptr<Device> device;
    QString root;
    OpenedLibrary opened;
};

// A document saved into the library's main context.
QString addDocument(tavrel::library::KVTavrelLibrary &library, const QString &title,
                    const std::optional<QString> &reference = std::nullopt);

// Syncs an open library until done() holds (a run may already be under
// way when asked, and then answers for files it read before).
bool syncUntil(tavrel::library::KVTavrelLibrary &library, const std::function<bool()> &done);

// The transaction files of every installation in the library folder.
int transactionFileCount(const QString &root);

// The change lines of every installation's transaction files, as the
// library's storage reads them back (opened when sealed), file by file.
std::vector<QJsonObject> transactionLines(tavrel::library::KVTavrelLibrary &library);

// The verification of an open library, run off the main thread as the
// verify button runs it.
tavrel::storage::LibraryVerificationResult verifyLibrary(tavrel::library::KVTavrelLibrary &library);

} // namespace librarytest
