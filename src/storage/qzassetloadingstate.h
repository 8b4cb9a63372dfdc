#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tavrel::storage {

// What the PDF pane shows for a document's asset.
enum class QzAssetLoadingState { idle = 0, loading = 1, failed = 2 };
std::optional<QzAssetLoadingState> qzAssetLoadingStateFromRaw(int raw);

// Whether a stored file is on this computer yet. Cloud drives that keep
// placeholders answer per file; a plain Linux folder has every file present.
class QzCloudDownloadState
{
public:
    enum class Status { notInCloud, current, notDownloaded, olderVersionLocal };
    struct Answer
    {
        Status status = Status::notInCloud;
        bool isDownloading = false;
    };
    virtual ~QzCloudDownloadState() = default;
    // Nothing (and the reason in error) when the file cannot be asked about.
    virtual std::optional<Answer> query(const QString &path, QString *error) = 0;
    virtual bool startDownload(const QString &path, QString *error) = 0;
};

// Every existing file is present; a missing file cannot be asked about.
class QzLocalDownloadState : public QzCloudDownloadState
{
public:
    std::optional<Answer> query(const QString &path, QString *error) override;
    bool startDownload(const QString &path, QString *error) override;
};

// The document whose asset is loading, as the watcher needs it: its asset
// URL text and the announcements its observers (the PDF pane) listen to.
class QzAssetDocument
{
public:
    virtual ~QzAssetDocument() = default;
    virtual std::optional<QString> assetText() const = 0;
    virtual void willChangeValue(const QString &key) = 0;
    virtual void didChangeValue(const QString &key) = 0;
};

// Process-wide loading states by asset URL text and the download watchers.
// States and watchers are touched on the main thread only, except the state
// map, which background reads may set back to idle (guarded by one lock).
class QzAssetLoading
{
public:
    static QzAssetLoadingState state(const std::optional<QString> &assetUrl);
    // The document's state: its asset text's entry; setting announces
    // "qzAssetLoadingState" around the store; no asset text, no effect.
    static QzAssetLoadingState stateOf(const QzAssetDocument &doc);
    static void setStateOf(QzAssetDocument &doc, QzAssetLoadingState state);
    static bool hasEntry(const QString &assetUrl);
    // The PDF pane's retry: the entry goes, "asset" is announced.
    static void retry(QzAssetDocument &doc);

    // True when a download is under way and the caller must not read now.
    static bool checkAndStartICloudDownload(const std::shared_ptr<QzAssetDocument> &doc, const QString &fileUrl,
                                            const QString &assetUrl);
    static void startDownloadWatcher(const std::shared_ptr<QzAssetDocument> &doc, const QString &fileUrl,
                                     const QString &assetUrl);
    static void checkDownloadComplete(const std::shared_ptr<QzAssetDocument> &doc, const QString &fileUrl,
                                      const QString &assetUrl);
    static void stopDownloadWatcher(const QString &assetUrl);
    static bool hasWatcher(const QString &assetUrl);

    static void setCloudDownloadState(std::shared_ptr<QzCloudDownloadState> state);
    static std::shared_ptr<QzCloudDownloadState> cloudDownloadState();
    // 30 s; tests shorten it.
    static void setDownloadTimeout(std::chrono::milliseconds timeout);
};

} // namespace tavrel::storage
