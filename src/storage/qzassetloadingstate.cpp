/*
 * Keeps an idle, loading or failed state per asset URL text and watches files that a cloud client
 * is still fetching. checkAndStartICloudDownload asks the cloud backend about a file, marks the
 * document loading and hands over to startDownloadWatcher. File events then lead to
 * checkDownloadComplete, which ends the wait with idle and an "asset" announcement, while the
 * timer ends it with failed; both go through stopDownloadWatcher. All of this shares one Registry
 * whose lock covers the state map alone, so everything else must run on the main thread.
 */
#include "storage/qzassetloadingstate.h"

#include "foundation/log.h"
#include "foundation/qzfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace tavrel::storage {

namespace {

// One inotify descriptor per watched asset file; closed when the watcher goes.
class DownloadWatcher
{
public:
    // Takes over the descriptor, which the destructor closes. The connection captures this, which
    // is sound because the notifier is a member and its connections end with it.
    DownloadWatcher(int fd, std::function<void()> onEvent) : m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this, onEvent] {
            char buffer[4096];
            // The descriptor is non-blocking, so read fails once the queue is empty and the loop
            // ends. Events left unread would make the notifier fire again at once. Their content
            // is ignored: a burst of events leads to a single onEvent call, which asks for the
            // status afresh.
            while (::read(m_fd, buffer, sizeof buffer) > 0) {
            }
            onEvent();
        });
    }
    ~DownloadWatcher()
    {
        // The notifier member is destroyed after this body, so it must stop polling before the
        // descriptor closes and its number can be reused.
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }
    // Stops further events but leaves the descriptor open, so it can be called from inside the
    // watcher's own handler.
    void cancel() { m_notifier.setEnabled(false); }

private:
    int m_fd;
    QSocketNotifier m_notifier;
};

struct Registry
{
    std::mutex lock; // guards states only; watchers and timers live on the main thread
    QHash<QString, QzAssetLoadingState> states;
    QHash<QString, std::shared_ptr<DownloadWatcher>> watchers;
    QHash<QString, std::shared_ptr<QTimer>> timeouts;
    // Never null: setCloudDownloadState puts a local backend in place of a null one.
    std::shared_ptr<QzCloudDownloadState> cloud = std::make_shared<QzLocalDownloadState>();
    std::chrono::milliseconds timeout{30000};
};

Registry &registry()
{
    // Never deleted, so the timers and notifiers it holds are not torn down during static
    // destruction, when the Qt application object may be gone.
    static Registry *r = new Registry;
    return *r;
}

const QString stateKey = QStringLiteral("qzAssetLoadingState");

} // namespace

std::optional<QzAssetLoadingState> qzAssetLoadingStateFromRaw(int raw)
{
    // The bounds repeat the enum's values, so 2 gives failed and 3 gives nothing. A new state
    // needs a new upper bound here.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<QzAssetLoadingState>(raw);
}

std::optional<QzCloudDownloadState::Answer> QzLocalDownloadState::query(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("The file \u201C%1\u201D doesn\u2019t exist.").arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    // The default answer is notInCloud, which makes checkAndStartICloudDownload return false, so
    // the caller reads the file directly.
    return Answer{};
}

bool QzLocalDownloadState::startDownload(const QString &, QString *)
{
    return true;
}

QzAssetLoadingState QzAssetLoading::state(const std::optional<QString> &assetUrl)
{
    if (!assetUrl || assetUrl->isEmpty())
        return QzAssetLoadingState::idle;
    auto &r = registry();
    std::lock_guard guard(r.lock);
    // An asset without an entry reads as idle, just like a stored idle; only hasEntry tells them
    // apart.
    return r.states.value(*assetUrl, QzAssetLoadingState::idle);
}

QzAssetLoadingState QzAssetLoading::stateOf(const QzAssetDocument &doc)
{
    return state(doc.assetText());
}

void QzAssetLoading::setStateOf(QzAssetDocument &doc, QzAssetLoadingState state)
{
    const auto text = doc.assetText();
    if (!text || text->isEmpty())
        return;
    // Both announcements are made outside the lock. An observer that calls state() from its
    // handler would otherwise block on the non-recursive mutex.
    doc.willChangeValue(stateKey);
    {
        auto &r = registry();
        std::lock_guard guard(r.lock);
        r.states.insert(*text, state);
    }
    doc.didChangeValue(stateKey);
}

bool QzAssetLoading::hasEntry(const QString &assetUrl)
{
    auto &r = registry();
    std::lock_guard guard(r.lock);
    return r.states.contains(assetUrl);
}

void QzAssetLoading::retry(QzAssetDocument &doc)
{
    if (const auto text = doc.assetText()) {
        auto &r = registry();
        std::lock_guard guard(r.lock);
        r.states.remove(*text);
    }
    // Announced even when the document has no asset text, and after the lock is released, so
    // observers can query the state from their handlers.
    doc.willChangeValue(QStringLiteral("asset"));
    doc.didChangeValue(QStringLiteral("asset"));
}

void QzAssetLoading::setCloudDownloadState(std::shared_ptr<QzCloudDownloadState> state)
{
    registry().cloud = state ? std::move(state) : std::make_shared<QzLocalDownloadState>();
}

std::shared_ptr<QzCloudDownloadState> QzAssetLoading::cloudDownloadState()
{
    return registry().cloud;
}

void QzAssetLoading::setDownloadTimeout(std::chrono::milliseconds timeout)
{
    // Applies to watchers started from now on; a running timer keeps its interval.
    registry().timeout = timeout;
}

bool QzAssetLoading::hasWatcher(const QString &assetUrl)
{
    return registry().watchers.contains(assetUrl) || registry().timeouts.contains(assetUrl);
}

bool QzAssetLoading::checkAndStartICloudDownload(const std::shared_ptr<QzAssetDocument> &doc, const QString &fileUrl,
                                                 const QString &assetUrl)
{
    const auto cloud = cloudDownloadState();
    QString error;
    const auto answer = cloud->query(fileUrl, &error);
    if (!answer) {
        QZ_LOG_DEBUG(QStringLiteral("Not an iCloud file or error checking status: ") + error);
        return false;
    }
    if (answer->status == QzCloudDownloadState::Status::notInCloud
        || answer->status == QzCloudDownloadState::Status::current)
        return false;
    QZ_LOG_INFO(QStringLiteral("Asset needs iCloud download: ") + assetUrl);
    // A download already in progress is not requested again, but it still gets a watcher below.
    if (!answer->isDownloading) {
        if (!cloud->startDownload(fileUrl, &error)) {
            QZ_LOG_DEBUG(QStringLiteral("Not an iCloud file or error checking status: ") + error);
            return false;
        }
        QZ_LOG_USER_INFO(QStringLiteral("Started iCloud download for: ") + tavrel::foundation::qzDisplayPath(fileUrl));
    }
    // Must come before the watcher starts: if the watch cannot be set up, startDownloadWatcher
    // stores failed, and the reverse order would overwrite that with loading. True is returned in
    // that case too.
    setStateOf(*doc, QzAssetLoadingState::loading);
    startDownloadWatcher(doc, fileUrl, assetUrl);
    return true;
}

void QzAssetLoading::startDownloadWatcher(const std::shared_ptr<QzAssetDocument> &doc, const QString &fileUrl,
                                          const QString &assetUrl)
{
    // Starting again for the same URL replaces the earlier watcher and timer, so the time limit
    // begins anew.
    stopDownloadWatcher(assetUrl);
    auto &r = registry();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch descriptor is not kept, because closing the inotify descriptor also removes its
    // watch.
    const int wd = fd < 0 ? -1
                          : ::inotify_add_watch(fd, QFile::encodeName(fileUrl).constData(),
                                                IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF);
    if (wd < 0) {
        if (fd >= 0)
            ::close(fd);
        QZ_LOG_WARNING(QStringLiteral("Could not open file descriptor for iCloud monitoring: ") + fileUrl);
        // Nothing would ever move the state on; let the pane offer a retry.
        if (doc)
            setStateOf(*doc, QzAssetLoadingState::failed);
        return;
    }
    // The registry holds these callbacks, so a shared pointer here would keep the document alive
    // until the download ends or times out.
    const std::weak_ptr<QzAssetDocument> weak = doc;
    r.watchers.insert(assetUrl, std::make_shared<DownloadWatcher>(fd, [weak, fileUrl, assetUrl] {
        if (const auto d = weak.lock())
            checkDownloadComplete(d, fileUrl, assetUrl);
    }));
    // File events do not restart this timer. With the default of 30000 ms, a download unfinished
    // after 30 s becomes failed even if data is still arriving.
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [weak, assetUrl] {
        QZ_LOG_WARNING(QStringLiteral("iCloud download timeout for asset: ") + assetUrl);
        // Also when the document is gone: an abandoned watcher would keep
        // its descriptor open for the rest of the session.
        stopDownloadWatcher(assetUrl);
        if (const auto d = weak.lock())
            setStateOf(*d, QzAssetLoadingState::failed);
    });
    r.timeouts.insert(assetUrl, timer);
    timer->start(r.timeout);
}

void QzAssetLoading::checkDownloadComplete(const std::shared_ptr<QzAssetDocument> &doc, const QString &fileUrl,
                                           const QString &assetUrl)
{
    QString error;
    const auto answer = cloudDownloadState()->query(fileUrl, &error);
    // A failed query does not end the wait: the watcher and timer stay, and a later event or the
    // timeout decides.
    if (!answer) {
        QZ_LOG_WARNING(QStringLiteral("Error checking download status: ") + error);
        return;
    }
    if (answer->status != QzCloudDownloadState::Status::current)
        return;
    QZ_LOG_INFO(QStringLiteral("iCloud download complete for: ") + assetUrl);
    stopDownloadWatcher(assetUrl);
    // Idle is stored before "asset" is announced, so an observer that reloads on the announcement
    // no longer finds the loading state.
    setStateOf(*doc, QzAssetLoadingState::idle);
    doc->willChangeValue(QStringLiteral("asset"));
    doc->didChangeValue(QStringLiteral("asset"));
}

void QzAssetLoading::stopDownloadWatcher(const QString &assetUrl)
{
    auto &r = registry();
    // Taken out and silenced now, destroyed once control is back in the event
    // loop: the watcher or timer may be stopping itself from its own handler.
    const auto watcher = r.watchers.take(assetUrl);
    const auto timer = r.timeouts.take(assetUrl);
    // Both pointers are null for an unknown URL, so stopping twice does no harm.
    if (watcher)
        watcher->cancel();
    if (timer)
        timer->stop();
    if (watcher || timer)
        QTimer::singleShot(0, [watcher, timer] {});
}

} // namespace tavrel::storage
