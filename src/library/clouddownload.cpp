/*
 * Finds the files below a folder that still have to come from the cloud drive, requests them and
 * polls until they are present. start() scans once and fixes the list of files; poll() then
 * shrinks m_pending on each timer tick and reports progress. A run ends in finish() or
 * cancelDownload(), which tell the library if it still exists, or in abandon(), which tells
 * nobody. m_cancelled and m_finished keep a run that has ended from reporting a second time.
 */
#include "library/clouddownload.h"

#include "library/kvtavrellibrary.h"

#include "foundation/log.h"
#include "storage/qzassetloadingstate.h"

#include <QDirIterator>
#include <QFileInfo>

#include <atomic>

namespace tavrel::library {

namespace {

// In milliseconds, shared by all downloads. The interval is read when a CloudDownload is made, so
// a change reaches later objects only; the time-out is read at every poll and also affects a run
// in progress.
std::atomic<std::int64_t> g_pollMs{250};
std::atomic<std::int64_t> g_timeoutMs{300000};

// A failed query counts as no need to download, so a file whose state can't be read doesn't hold
// up the scan. Any status other than current and notInCloud counts as a need.
bool needsDownload(tavrel::storage::QzCloudDownloadState &state, const QString &path)
{
    QString error;
    const auto answer = state.query(path, &error);
    return answer && answer->status != tavrel::storage::QzCloudDownloadState::Status::current
           && answer->status != tavrel::storage::QzCloudDownloadState::Status::notInCloud;
}

// Visits the regular files below folder, hidden entries and "assets"
// folders left out, until visit() answers false.
template <class F>
void forEachFile(const QString &folder, F &&visit)
{
    // A queue instead of recursion: subfolders found on the way are appended and visited after the
    // current folder. Symbolic links are left out, so a link back to a parent can't make the walk
    // endless.
    QStringList todo{folder};
    while (!todo.isEmpty()) {
        const QString dir = todo.takeFirst();
        QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isDir()) {
                if (info.fileName().toLower() != QLatin1String("assets"))
                    todo << path;
                continue;
            }
            if (info.isFile() && !visit(path))
                return;
        }
    }
}

} // namespace

bool qzDirectoryNeedsCloudDownload(const QString &folder, tavrel::storage::QzCloudDownloadState &state)
{
    bool found = false;
    forEachFile(folder, [&](const QString &path) {
        if (!needsDownload(state, path))
            return true;
        // One hit is enough; the false below ends the whole walk, not just this folder.
        QZ_LOG_INFO(QStringLiteral("#icloud Found file needing download: ") + QFileInfo(path).fileName());
        found = true;
        return false;
    });
    return found;
}

// The library is held weakly, so a running download doesn't keep it alive. The owner pointer is
// only handed out by owner() and is not dereferenced here.
CloudDownload::CloudDownload(std::weak_ptr<KVTavrelLibrary> library, const KVTavrelLibrary *owner, QString folder,
                             std::shared_ptr<tavrel::storage::QzCloudDownloadState> state)
    : m_library(std::move(library)), m_owner(owner), m_folder(std::move(folder)), m_state(std::move(state))
{
    m_timer.setInterval(int(g_pollMs.load()));
    connect(&m_timer, &QTimer::timeout, this, &CloudDownload::poll);
}

CloudDownload::~CloudDownload() = default;

void CloudDownload::setPollInterval(std::chrono::milliseconds interval)
{
    g_pollMs.store(interval.count());
}

void CloudDownload::setTimeout(std::chrono::milliseconds timeout)
{
    g_timeoutMs.store(timeout.count());
}

// With nothing to fetch, finish() runs inside this call, so the library may hear of the end before
// start() returns.
void CloudDownload::start()
{
    QZ_LOG_INFO(QStringLiteral("#icloud Scanning for files to download at ") + m_folder);
    forEachFile(m_folder, [&](const QString &path) {
        if (needsDownload(*m_state, path))
            m_files << path;
        return true;
    });
    emit progressChanged(0, m_files.size());
    if (m_files.isEmpty()) {
        QZ_LOG_INFO(QStringLiteral("#icloud No files need downloading"));
        finish();
        return;
    }
    QZ_LOG_INFO(QStringLiteral("#icloud Found %1 files to download").arg(m_files.size()));
    for (const QString &file : std::as_const(m_files)) {
        QString error;
        // A refused request is waited for like the others, up to the time-out.
        m_state->startDownload(file, &error);
    }
    QZ_LOG_INFO(QStringLiteral("#icloud Started all downloads, waiting for completion"));
    // m_files keeps the full list for the total, while m_pending holds what is left. The clock
    // starts after the scan and the requests, so their time doesn't count towards the time-out.
    m_pending = QSet<QString>(m_files.begin(), m_files.end());
    m_started = std::chrono::steady_clock::now();
    m_timer.start();
}

void CloudDownload::poll()
{
    if (m_cancelled || m_finished)
        return;
    // Collected first and removed afterwards, because m_pending must not change while it is
    // iterated. A file whose query fails stays pending and is asked for again at the next tick.
    QStringList done;
    for (const QString &file : std::as_const(m_pending)) {
        QString error;
        const auto answer = m_state->query(file, &error);
        if (answer && answer->status == tavrel::storage::QzCloudDownloadState::Status::current)
            done << file;
    }
    if (!done.isEmpty()) {
        for (const QString &file : std::as_const(done))
            m_pending.remove(file);
        // Derived from what is left: of 10 files with 3 pending, 7 are downloaded.
        m_downloaded = int(m_files.size() - m_pending.size());
        QZ_LOG_DEBUG(QStringLiteral("#icloud Progress: %1/%2 files downloaded").arg(m_downloaded).arg(m_files.size()));
        emit progressChanged(m_downloaded, int(m_files.size()));
    }
    const auto elapsed = std::chrono::steady_clock::now() - m_started;
    // The time-out leads to finish() as well, so isFinished() alone doesn't mean that every file
    // arrived; downloadedFiles() against totalFiles() tells.
    if (m_pending.isEmpty() || elapsed >= std::chrono::milliseconds(g_timeoutMs.load())) {
        if (!m_pending.isEmpty())
            QZ_LOG_WARNING(QStringLiteral("#icloud Timeout: %1 files still pending").arg(m_pending.size()));
        finish();
    }
}

// The timer and the flag are settled before the library is called, so a cancelDownload() made from
// within that call returns at once. The locked pointer keeps the library alive for the length of
// the call.
void CloudDownload::finish()
{
    m_timer.stop();
    m_finished = true;
    QZ_LOG_INFO(QStringLiteral("#icloud All downloads complete"));
    if (const std::shared_ptr<KVTavrelLibrary> library = m_library.lock())
        library->cloudDownloadFinished(this);
}

void CloudDownload::cancelDownload()
{
    if (m_cancelled || m_finished)
        return;
    QZ_LOG_USER_INFO(QStringLiteral("iCloud download cancelled by user"));
    QZ_LOG_INFO(QStringLiteral("#icloud Download cancelled by user"));
    m_cancelled = true;
    m_timer.stop();
    if (const std::shared_ptr<KVTavrelLibrary> library = m_library.lock())
        library->cloudDownloadCancelled(this);
}

// Dropping the weak pointer cuts the way back to the library, and the flag turns a later poll() or
// cancelDownload() into a no-op.
void CloudDownload::abandon()
{
    m_cancelled = true;
    m_timer.stop();
    m_library.reset();
}

} // namespace tavrel::library
