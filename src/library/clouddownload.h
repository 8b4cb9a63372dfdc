#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tavrel::storage {
class QzCloudDownloadState;
}

namespace tavrel::library {

class KVTavrelLibrary;

// True as soon as one regular file below `folder` is a cloud placeholder;
// hidden entries and "assets" folders (any case, any depth) are skipped:
// document files are fetched when they are read.
bool qzDirectoryNeedsCloudDownload(const QString &folder, tavrel::storage::QzCloudDownloadState &state);

// Brings a library's files down from the cloud drive before its first sync:
// scans, asks for every placeholder, then polls until all are present or the
// time-out passed. Belongs to one library object; it tells that library only,
// never another one opened later, and the library cancels it when it closes.
// Main thread; the download sheet binds to the signals.
class CloudDownload : public QObject
{
    Q_OBJECT

public:
    CloudDownload(std::weak_ptr<KVTavrelLibrary> library, const KVTavrelLibrary *owner, QString folder,
                  std::shared_ptr<tavrel::storage::QzCloudDownloadState> state);
    ~CloudDownload() override;

    const KVTavrelLibrary *owner() const { return m_owner; }
    int totalFiles() const { return m_files.size(); }
    int downloadedFiles() const { return m_downloaded; }
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }

    void start();
    // The sheet's cancel button: the library closes.
    void cancelDownload();
    // Stops without telling the library (it is closing).
    void abandon();

    static void setPollInterval(std::chrono::milliseconds interval);
    static void setTimeout(std::chrono::milliseconds timeout);

signals:
    void progressChanged(int downloaded, int total);

private:
    void poll();
    void finish();

    std::weak_ptr<KVTavrelLibrary> m_library;
    const KVTavrelLibrary *m_owner;
    QString m_folder;
    std::shared_ptr<tavrel::storage::QzCloudDownloadState> m_state;
    QStringList m_files;
    QSet<QString> m_pending;
    int m_downloaded = 0;
    bool m_cancelled = false;
    bool m_finished = false;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace tavrel::library
