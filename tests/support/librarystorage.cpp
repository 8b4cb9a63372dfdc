#include "support/librarystorage.h"

#include "foundation/qzid.h"
#include "storage/qzstoragefilecoordinator.h"
#include "storage/qzsyncpresenter.h"
#include "storage/syncinfofile.h"
#include "sync/storagefilestore.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>

namespace synctest {

using namespace tavrel::sync;

QString makeLibrary(const QString &root, const QString &workspaceId, int apiVersion)
{
    QDir().mkpath(root);
    QFile info(root + QStringLiteral("/info.json"));
    info.open(QIODevice::WriteOnly);
    info.write(QStringLiteral("{\n  \"apiVersion\" : %1,\n  \"createDate\" : 1767225600,\n  \"workspaceId\" : \"%2\",\n  \"workspaceType\" : \"tavrel2\"\n}")
                   .arg(apiVersion)
                   .arg(workspaceId)
                   .toUtf8());
    return root;
}

namespace {

// Stands in for the open library document: its folder and presenter.
class LibraryHandle final : public tavrel::storage::QzLibraryHandle
{
public:
    explicit LibraryHandle(QString root)
        : m_root(std::move(root)), m_presenter(std::make_shared<tavrel::storage::QzSyncPresenter>(m_root))
    {
    }
    std::optional<QString> fileURL() const override { return m_root; }
    std::shared_ptr<tavrel::storage::QzSyncPresenter> presenter() const override { return m_presenter; }

private:
    QString m_root;
    std::shared_ptr<tavrel::storage::QzSyncPresenter> m_presenter;
};

// Runs work on a thread of its own and waits for it, passing on what it
// throws: the storage writes nothing from the main thread.
void offMainThread(const std::function<void()> &work)
{
    std::exception_ptr failure;
    std::thread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure)
        std::rethrow_exception(failure);
}

std::shared_ptr<tavrel::storage::QzStorageFileCoordinator> coordinatedStorage(const std::shared_ptr<LibraryHandle> &handle)
{
    auto storage = std::make_shared<tavrel::storage::QzStorageFileCoordinator>();
    storage->setFileExtension(QStringLiteral(".dat"));
    storage->setLibrary(handle);
    return storage;
}

// The library's coordinated storage as the engine's file store, unlocked
// with the test password when the library is sealed. Writes reach it as the
// engine makes them: from its write queue, never the main thread, which the
// storage refuses.
class CoordinatedFiles final : public SyncFileStore
{
public:
    explicit CoordinatedFiles(const QString &root)
        : m_handle(std::make_shared<LibraryHandle>(root)), m_storage(coordinatedStorage(m_handle)), m_files(*m_storage)
    {
        const tavrel::storage::SyncInfoFile info = tavrel::storage::readInfoFile(*m_storage);
        if (info.encryption && !m_storage->tryUnlock(QString::fromLatin1(kLibraryPassword), *info.encryption))
            throw std::runtime_error("the sealed library does not open with the test password");
    }

    QString fileExtension() const override { return m_files.fileExtension(); }
    QString filePath(const QStringList &path) const override { return m_files.filePath(path); }
    QStringList clientIds() override { return m_files.clientIds(); }
    std::optional<QByteArray> readStored(const QStringList &path) override { return m_files.readStored(path); }
    void writeStored(const QStringList &path, const QByteArray &stored) override { m_files.writeStored(path, stored); }
    std::int64_t countTransactionFiles(const QString &clientId) override { return m_files.countTransactionFiles(clientId); }
    bool startDownloading(const QStringList &path) override { return m_files.startDownloading(path); }
    QByteArray seal(const QByteArray &plain) override { return m_files.seal(plain); }
    QByteArray open(const QByteArray &stored) override { return m_files.open(stored); }

private:
    std::shared_ptr<LibraryHandle> m_handle;
    std::shared_ptr<tavrel::storage::QzStorageFileCoordinator> m_storage;
    StorageFileStore m_files;
};

} // namespace

QString makeLibrary(const QString &root, LibraryAccess access)
{
    if (access == LibraryAccess::folder)
        return makeLibrary(root);
    QDir().mkpath(root);
    const auto handle = std::make_shared<LibraryHandle>(root);
    const auto storage = coordinatedStorage(handle);
    const std::optional<QString> password =
        access == LibraryAccess::sealed ? std::optional(QString::fromLatin1(kLibraryPassword)) : std::nullopt;
    offMainThread([&] {
        // A workspace of its own, as every new library gets: the device
        // remembers sealed workspaces and refuses them unsealed later.
        tavrel::storage::createInfoFile(tavrel::foundation::qzNewId(), QStringLiteral("0123456789abcdefghjkmnpqrt"), password, *storage);
    });
    return root;
}

std::unique_ptr<SyncFileStore> openLibraryFiles(const QString &root, LibraryAccess access)
{
    if (access == LibraryAccess::folder)
        return std::make_unique<FolderFileStore>(root);
    return std::make_unique<CoordinatedFiles>(root);
}

} // namespace synctest
