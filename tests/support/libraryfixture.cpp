/*
 * Creates library folders on disk, opens them through the real KVTavrelLibrary and scripts what
 * surrounds it: window, imports, cloud drive and log. makeLibraryFolder() writes the info file,
 * Device::environment() gathers one device's settings, and openLibrary() joins the two into an
 * OpenedLibrary that closes its library when it goes. The environment points back into the Device,
 * so the Device has to outlive the libraries opened with it. The remaining functions change, sync
 * or inspect such a library, waiting for its writes where other installations must see them.
 */
#include "support/libraryfixture.h"

#include "foundation/qzid.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"
#include "sync/qzsyncmanager.h"

#include <QDirIterator>
#include <QDir>
#include <QSignalSpy>

#include <future>
#include <thread>

namespace librarytest {

void LogLines::log(std::uint8_t, const char *, const char *, int, const std::optional<QString> &,
                   const QString &message, const QVariant &)
{
    // Lines may be logged on worker threads while a test reads them, so writers and readers share
    // this lock; lines() returns a copy for the same reason.
    std::lock_guard guard(m_lock);
    m_lines << message;
}

QStringList LogLines::lines() const
{
    std::lock_guard guard(m_lock);
    return m_lines;
}

bool LogLines::contains(const QString &text) const
{
    std::lock_guard guard(m_lock);
    for (const QString &line : m_lines)
        if (line.contains(text))
            return true;
    return false;
}

LogScope::LogScope() : log(std::make_shared<LogLines>())
{
    tavrel::foundation::qzLog();
    tavrel::foundation::QzLogHub::shared().addHandler(log);
}

LogScope::~LogScope()
{
    // Only the hub lets go here; a test that copied the log pointer can still read its lines.
    tavrel::foundation::QzLogHub::shared().removeHandler(log.get());
}

void ScriptedWindow::showUnlockPrompt(std::shared_ptr<tavrel::library::UnlockSession> session)
{
    ++prompts;
    m_session = session;
    // Connected before the first answer, so that a failed attempt leads straight to the next
    // password. With two wrong passwords, answer() runs three times: two submits, then a cancel.
    // The lambda takes a raw pointer because a shared one would make the session keep itself
    // alive.
    QObject::connect(session.get(), &tavrel::library::UnlockSession::attemptFinished, session.get(),
                     [this, raw = session.get()](bool ok) {
                         if (!ok)
                             answer(*raw);
                     });
    answer(*session);
}

void ScriptedWindow::answer(tavrel::library::UnlockSession &session)
{
    if (passwords.isEmpty()) {
        session.cancel();
        return;
    }
    ++attempts;
    // Taken off the list before submit(), so an attempt that fails within that call already finds
    // the next password in front.
    QString password = passwords.takeFirst();
    session.submit(password);
}

FakeModules::FakeModules() : m_queue(QStringLiteral("de.brannock.tavrel.importQueue"), 4) {}

FakeModules::~FakeModules()
{
    // Released first, since a held import that ignores cancellation would otherwise block the wait
    // for good. The wait itself keeps the lock and the gate alive until no operation uses them.
    release();
    m_queue.waitUntilAllOperationsAreFinished();
}

void FakeModules::addHeldImport(bool honoursCancel)
{
    m_queue.addOperation([this, honoursCancel] {
        std::unique_lock lock(m_lock);
        // An import added with honoursCancel false sleeps through cancelImports() and ends only
        // with release().
        m_gate.wait(lock, [&] { return m_released || (honoursCancel && cancelled.load()); });
    });
}

void FakeModules::release()
{
    {
        // Set under the lock, so an import between testing its condition and falling asleep cannot
        // miss the wake-up.
        std::lock_guard guard(m_lock);
        m_released = true;
    }
    m_gate.notify_all();
}

void FakeModules::cancelImports()
{
    cancelled.store(true);
    m_queue.cancelAllOperations();
    m_gate.notify_all();
}

bool FakeModules::waitForImports(std::chrono::milliseconds deadline)
{
    return testsupport::spinUntil([&] { return m_queue.operationCount() == 0; }, int(deadline.count()));
}

std::optional<tavrel::storage::QzCloudDownloadState::Answer> FakeCloud::query(const QString &path, QString *)
{
    std::lock_guard guard(m_lock);
    Answer answer;
    // Tested before anything else, so markAllPresent() also overrides the refused names.
    if (allPresent) {
        answer.status = Status::current;
        return answer;
    }
    // A path not seen before starts at 0, meaning no download was asked for. startDownload() sets
    // it to 1, and each query then adds one: with ticks at 2, the first two queries report a
    // download under way and the third finds the file current.
    int &progress = m_progress[path];
    if (progress <= 0 || refused.contains(QFileInfo(path).fileName())) {
        answer.status = Status::notDownloaded;
        return answer;
    }
    answer.status = progress > ticks ? Status::current : Status::notDownloaded;
    answer.isDownloading = answer.status != Status::current;
    ++progress;
    return answer;
}

bool FakeCloud::startDownload(const QString &path, QString *)
{
    std::lock_guard guard(m_lock);
    if (refused.contains(QFileInfo(path).fileName()))
        return false;
    // Asking again for the same file starts its count over.
    m_progress[path] = 1;
    return true;
}

void FakeCloud::markAllPresent()
{
    std::lock_guard guard(m_lock);
    allPresent = true;
}

FastCloudDownloads::FastCloudDownloads()
{
    tavrel::library::CloudDownload::setPollInterval(std::chrono::milliseconds(5));
    tavrel::library::CloudDownload::setTimeout(std::chrono::milliseconds(2000));
}

FastCloudDownloads::~FastCloudDownloads()
{
    // The download state and both times belong to the whole process, so they are put back for the
    // tests that follow, whether or not install() was called.
    tavrel::storage::QzAssetLoading::setCloudDownloadState(std::make_shared<tavrel::storage::QzLocalDownloadState>());
    tavrel::library::CloudDownload::setPollInterval(std::chrono::milliseconds(250));
    tavrel::library::CloudDownload::setTimeout(std::chrono::milliseconds(300000));
}

void FastCloudDownloads::install()
{
    tavrel::storage::QzAssetLoading::setCloudDownloadState(cloud);
}

Device::Device(const QString &name)
    : dataFolder(testsupport::freshDir(name + QStringLiteral("-data"))), deviceId(tavrel::foundation::qzNewId()),
      defaults(std::make_unique<tavrel::foundation::QzUserDefaults>(dataFolder + QStringLiteral("/defaults.json")))
{
}

tavrel::library::LibraryEnvironment Device::environment()
{
    tavrel::library::LibraryEnvironment env;
    env.dataFolder = dataFolder;
    env.deviceId = deviceId;
    // Lent as a plain pointer, and askToMigrate below captures this device: both hold only while
    // the Device lives. The rest is assigned as it stands now, so a member replaced later reaches
    // only libraries opened after that.
    env.defaults = defaults.get();
    env.referenceRenderer = renderer;
    env.exportNames = exportNames;
    env.makeModules = makeModules;
    env.processPendingContent = processPendingContent;
    env.importDeadline = importDeadline;
    env.alerts = alerts;
    env.exchangeRates = exchangeRates;
    env.askToMigrate = [this](const QUrl &url) { migrationAsked << url; };
    env.openLibrary = [](const QUrl &) {};
    return env;
}

QString makeLibraryFolder(const QString &name, const LibrarySpec &spec)
{
    const QString root = testsupport::freshDir(name);
    tavrel::storage::QzStorageSystem storage(root);
    storage.setFileExtension(QStringLiteral(".dat"));
    tavrel::storage::SyncInfoFile info;
    info.apiVersion = spec.apiVersion;
    info.createClientId = tavrel::foundation::qzNewId();
    info.createDate = 1700000000;
    info.workspaceId = spec.workspaceId.value_or(tavrel::foundation::qzNewId());
    info.workspaceType = spec.workspaceType;
    // Has to be in place before writeInfoFile(), the one time the info is written; without a
    // password the library stays unencrypted.
    if (spec.password)
        info.encryption = tavrel::storage::createEncryptionInfo(*spec.password, storage);
    tavrel::storage::writeInfoFile(info, storage);
    return root;
}

OpenedLibrary::~OpenedLibrary()
{
    // Null after a move, so only the last holder closes the library.
    if (library)
        library->close();
}

// Dropped without a close, a library something else still holds stays open
// to the process's exit, with its store's threads working while the statics
// they read are destroyed.
OpenedLibrary &OpenedLibrary::operator=(OpenedLibrary &&other)
{
    if (this == &other)
        return *this;
    // When both sides hold the same library it must stay open, because it is the one being kept.
    if (library && library != other.library)
        library->close();
    library = std::move(other.library);
    window = std::move(other.window);
    phases = std::move(other.phases);
    readError = std::move(other.readError);
    loadFailed = std::move(other.loadFailed);
    loadError = std::move(other.loadError);
    return *this;
}

OpenedLibrary openLibrary(Device &device, const QString &root, QStringList passwords, bool waitReady)
{
    OpenedLibrary opened;
    opened.library = tavrel::library::KVTavrelLibrary::create(device.environment());
    opened.window = std::make_shared<ScriptedWindow>();
    opened.window->passwords = std::move(passwords);
    opened.library->setWindowController(opened.window);
    // The handlers share these objects instead of referring to opened, which the caller may move
    // elsewhere while the library goes on sending signals. They are connected before read(), so
    // its first phases are recorded.
    const std::shared_ptr<QStringList> phases = opened.phases;
    QObject::connect(&opened.library->loadingStatus(), &tavrel::library::LoadingStatus::phaseChanged,
                     [phases](const QString &key) { phases->append(key); });
    const std::shared_ptr<bool> failed = opened.loadFailed;
    const std::shared_ptr<std::optional<tavrel::library::LibraryError>> loadError = opened.loadError;
    QObject::connect(opened.library.get(), &tavrel::library::KVTavrelLibrary::loadFailed,
                     [failed, loadError](const tavrel::library::LibraryError &error) {
                         *failed = true;
                         *loadError = error;
                     });
    try {
        opened.library->read(QUrl::fromLocalFile(root));
    } catch (const tavrel::library::LibraryError &e) {
        // The library pointer stays set after a failed read, so callers check readError, not the
        // pointer.
        opened.readError = e;
        return opened;
    }
    if (waitReady) {
        // A library that closes ends the wait early. After 20 seconds it is returned in whatever
        // state it has reached.
        testsupport::spinUntil([&] { return opened.library->isReady() || opened.library->isClosed(); }, 20000);
        // What the first sync saved is in the shared folder before the test goes on.
        if (opened.library->isReady())
            opened.library->sync()->waitForWrites();
    }
    return opened;
}

void FreshLibraryTest::SetUp()
{
    const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    device = std::make_unique<Device>(name);
    alertPresenter = device->scriptedAlerts;
    root = makeLibraryFolder(name + QStringLiteral("-lib"));
    opened = openLibrary(*device, root);
    // Checked before readiness, so a folder that could not be read is reported as such.
    ASSERT_FALSE(opened.readError);
    ASSERT_TRUE(opened.library->isReady());
}

QString addDocument(tavrel::library::KVTavrelLibrary &library, const QString &title,
                    const std::optional<QString> &reference)
{
    tavrel::model::ManagedObjectContext *moc = library.moc().get();
    tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
    doc->setTitle(title);
    if (reference)
        doc->setReference(*reference);
    // Saved first, then awaited: only then may another installation look for the document.
    moc->qzSaveAndHandleError();
    // Stored in the shared folder, where other installations read it.
    library.sync()->waitForWrites();
    return doc->uid();
}

int transactionFileCount(const QString &root)
{
    int files = 0;
    QDirIterator it(root + QStringLiteral("/transactions"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    return files;
}

std::vector<QJsonObject> transactionLines(tavrel::library::KVTavrelLibrary &library)
{
    std::vector<QJsonObject> out;
    const auto storage = library.storage();
    if (!storage)
        return out;
    for (const QString &client : storage->qzStorageClientIdList()) {
        const std::optional<qint64> last = storage->lastNumberedIndex(QStringLiteral("transactions"), client);
        // A client without numbered files is skipped, as last is empty. With a last index of 2,
        // files 0, 1 and 2 are tried, and a gap among them is passed over.
        for (qint64 index = 0; last && index <= *last; ++index) {
            const auto file = storage->readTransactionFile(client, index);
            if (!file)
                continue;
            for (const QJsonValue &value : tavrel::storage::parseTransactionFile(file->first, false).lines)
                out.push_back(value.toObject());
        }
    }
    return out;
}

bool syncUntil(tavrel::library::KVTavrelLibrary &library, const std::function<bool()> &done)
{
    // If done() already holds, no sync is started; otherwise at most 20 runs are tried.
    for (int round = 0; round < 20 && !done(); ++round) {
        QSignalSpy completed(library.sync(), &tavrel::sync::QzSyncManager::syncCompleted);
        library.sync()->triggerSyncExecute(QStringLiteral("Test"));
        // The spy exists before the trigger, so a run completed within that call is already
        // counted, and waiting for another signal would cost the full 10 seconds.
        if (completed.isEmpty())
            completed.wait(10000);
    }
    return done();
}

tavrel::storage::LibraryVerificationResult verifyLibrary(tavrel::library::KVTavrelLibrary &library)
{
    const std::shared_ptr<tavrel::storage::QzStorage> storage = library.storage();
    // get() blocks the caller until the check has ended and rethrows what it threw. The caller's
    // event loop stands still meanwhile.
    return std::async(std::launch::async, [storage] { return tavrel::storage::verifyLibraryIntegrity(storage); }).get();
}

} // namespace librarytest
