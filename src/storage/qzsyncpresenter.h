#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QSocketNotifier;

namespace tavrel::storage {

// The sync manager's side: told of every change notice; must return at once
// and do its work later on its own thread.
class QzSyncPresenterDelegate
{
public:
    virtual ~QzSyncPresenterDelegate() = default;
    virtual void presenterDidChange(const QString &name, const std::optional<QString> &url) = 0;
};

// Watches the open library folder with inotify and reports what other
// processes change in it. inotify does not follow subfolders, so every folder
// gets its own watch, and folders that appear later are added as they come.
// Our own coordinated writes are announced through noteOwnWrite() and not
// reported back, as the platform's file coordination would do.
class QzSyncPresenter : public QObject
{
    Q_OBJECT

public:
    explicit QzSyncPresenter(std::optional<QString> url, QObject *parent = nullptr);
    ~QzSyncPresenter() override;

    const std::optional<QString> &presentedItemURL() const { return m_url; }

    void setDelegate(std::weak_ptr<QzSyncPresenterDelegate> delegate);
    std::shared_ptr<QzSyncPresenterDelegate> delegate() const;

    void startPresenting();
    void stopPresenting();
    bool isPresenting() const { return m_fd >= 0; }

    // Called by the coordinated storage before it replaces a file; notices
    // about that path within a short window are our own and are dropped.
    void noteOwnWrite(const QString &absolutePath);

    // Once the library folder itself was deleted or moved away, nothing may
    // be written into it any more; the owner closes the library.
    bool isFolderDeleted() const { return m_folderDeleted.load(); }

signals:
    void libraryFolderDeleted();

private:
    void readEvents();
    void addWatchRecursively(const QString &folder, bool reportContents);
    void notify(const char *name, const std::optional<QString> &url);
    bool isOwnWrite(const QString &path);

    std::optional<QString> m_url;
    int m_fd = -1;
    int m_rootWd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_folders; // watch descriptor -> folder path
    mutable std::mutex m_lock;
    std::weak_ptr<QzSyncPresenterDelegate> m_delegate;
    QHash<QString, std::chrono::steady_clock::time_point> m_ownWrites;
    std::atomic<bool> m_folderDeleted{false};
};

} // namespace tavrel::storage
