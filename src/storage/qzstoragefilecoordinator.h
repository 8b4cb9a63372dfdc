#pragma once

#include "storage/qzstoragelibrary.h"

#include <chrono>
#include <functional>

namespace tavrel::storage {

// Advisory lock standing in for file coordination between processes of this
// system on one machine: one lock file per library in the user's runtime
// folder, one byte of it per stored path (open-file-description locks, so
// threads of one process exclude each other too). Readers share, writers
// exclude. Sync clients do not take these locks; the atomic replace is what
// keeps them from seeing half a file.
class QzCoordinationLock
{
public:
    QzCoordinationLock(const QString &libraryRoot, const QString &filePath);
    ~QzCoordinationLock();
    QzCoordinationLock(const QzCoordinationLock &) = delete;
    QzCoordinationLock &operator=(const QzCoordinationLock &) = delete;

    // False when the timeout passed first; without a timeout waits for good.
    bool acquire(bool exclusive, std::optional<std::chrono::milliseconds> timeout);
    void release();

private:
    int m_fd = -1;
    qint64 m_offset = 0;
    bool m_held = false;
};

// The open library's storage: every write and every background read goes
// through the coordination lock. Writes block, so the main thread is refused;
// the main thread reads directly and never waits. A background read that
// cannot get the lock within the read timeout (5 s) reads directly.
class QzStorageFileCoordinator : public QzStorageLibrary
{
public:
    QzStorageFileCoordinator();

    void writeRaw(const QStringList &path, const QByteArray &data) override;
    void createRaw(const QStringList &path, const QByteArray &data) override;
    void moveInRaw(const QStringList &path, const QString &stagedFile) override;
    std::optional<QByteArray> readRaw(const QStringList &path, bool relaxed = false, bool mapped = false) override;
    QStringList qzStorageClientIdList() override;

    static std::chrono::milliseconds readTimeout();
    static void setReadTimeout(std::chrono::milliseconds timeout);

private:
    // Runs put with the file's path under its write lock, the write noted as
    // this process's own.
    void placeFile(const QStringList &path, const std::function<void(const QString &)> &put);
};

} // namespace tavrel::storage
