#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tavrel::import {

// Watches folders, at any depth, and hands each file that turns up in them to
// one callback. Each time its folders are (re)applied it first reports the
// files already there, so an owner treats present and new files alike. It
// knows nothing of libraries or imports.
//
// A file counts as arrived when its writer closes it, when it is renamed or
// moved into a watched folder (sync clients write elsewhere and rename), or,
// for a file that appears without being written (a link, the content of a
// folder moved in), once its size and date stayed the same for the quiet
// period. A file still open for writing is never reported. Arrivals within
// the latency are reported together. Folders below whose names begin with "."
// are not watched. Main thread only.
class DirectoryObserver : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const QStringList &paths)>;

    explicit DirectoryObserver(Callback callback, QObject *parent = nullptr);
    ~DirectoryObserver() override;

    // Replaces the folders (file URLs or paths; repeats collapse) and refreshes.
    void setObservedDirectories(const QStringList &paths);
    const QStringList &observedDirectories() const { return m_directories; }
    // Stops watching: no folders, refreshed.
    void stop();
    // Stops the current watch, reports the present files, watches anew.
    void refresh();
    // Filters the paths (hidden names, unreadable, not yet downloaded) and
    // hands the rest to the callback, in the given order.
    void handleFileChanges(const QStringList &paths);

    bool isObserving() const { return m_fd >= 0; }
    // Folders with a watch, the observed ones and their subfolders.
    QStringList watchedFolders() const;

    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }
    void setQuietPeriod(std::chrono::milliseconds period) { m_quietPeriod = period; }
    void setCloudRetryInterval(std::chrono::milliseconds interval) { m_cloudRetry = interval; }

private:
    struct Pending
    {
        bool written = false; // a writer had it open: wait for its close
        qint64 size = -1;
        qint64 modified = -1;
        QElapsedTimer since;
    };

    void startWatching();
    void stopWatching();
    void addWatchTree(const QString &folder, bool reportContent);
    void removeWatchTree(const QString &folder);
    void readEvents();
    void handleEvent(int wd, std::uint32_t mask, const QString &name);
    void markPending(const QString &path, bool written);
    void markArrived(const QString &path);
    void forget(const QString &path);
    void flushArrived();
    void checkQuietFiles();
    void rescanAll();

    Callback m_callback;
    QStringList m_directories;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_watchPaths;
    QHash<QString, int> m_watchIds;
    QHash<QString, Pending> m_pending;
    QStringList m_arrived;
    QSet<QString> m_arrivedSet;
    QTimer m_latencyTimer;
    QTimer m_quietTimer;
    std::chrono::milliseconds m_latency{250};
    std::chrono::milliseconds m_quietPeriod{2000};
    std::chrono::milliseconds m_cloudRetry{5000};
    bool m_watchLimitLogged = false;
};

// Whether path lies in folder, compared by path components: "/a/b" holds
// "/a/b" and "/a/b/x.pdf" but not "/a/bc/x.pdf". Both are taken as they are
// (normalise first).
bool qzPathIsInside(const QString &path, const QString &folder);
// Whether a component of path (split at "/") begins with ".".
bool qzPathHasHiddenComponent(const QString &path);

} // namespace tavrel::import
