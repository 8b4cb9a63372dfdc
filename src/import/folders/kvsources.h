#pragma once

#include "import/queue/kvimportsession.h"
#include "import/folders/kvsourcesledger.h"

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::model {
class SourceSchema;
}

namespace tavrel::import {

class DirectoryObserver;
class KVImport;

// The observed folders of one open library on this device: one directory
// observer over the folders of this device's sources; what it reports, and
// what a folder holds when the library opens, becomes one import batch per
// source after a short wait. A file is handed to the import once, also
// across openings, and always to the source whose folder holds it most
// closely. Made when the library has loaded; main thread only.
class KVSources : public QObject
{
    Q_OBJECT

public:
    // shouldObserve false (the Shift key held at launch): folders are still
    // synchronised at start, but never watched.
    KVSources(const std::shared_ptr<tavrel::library::LibrarySession> &library, KVImport &import, bool shouldObserve = true);
    ~KVSources() override;

    // The distinct normalised folders of this device's sources.
    QStringList getSourceFilePaths() const;
    int observedFoldersCount() const { return static_cast<int>(getSourceFilePaths().size()); }

    // Replaces the observer by a new one over the current folders.
    void updateFileObservers();
    // The observer's callback: waits, then forms one batch per source.
    void importObservedChanges(const QStringList &paths);

    // Once per opening: bookmarks folders that have none, watches, and
    // imports what every folder holds. False without library.
    bool startAll();
    // Imports the folder's new files; false (and the question whether to
    // keep the source) when the folder is gone.
    bool syncSource(tavrel::model::SourceSchema &source);
    // A new tracked folder, saved, imported at once and observed. `sync` is
    // kept for callers; the folder is always synchronised.
    void addTrackedFolder(const QUrl &folder, bool sync = true);

    bool stopAll();
    void stopAccessingSecurityScopedURLs();
    // The library closes: nothing is imported from now on.
    void tearDown();

    // How long reported files wait before their batch forms.
    void setImportDelay(std::chrono::milliseconds delay) { m_importDelay = delay; }
    DirectoryObserver *folderObserver() const { return m_folderObserver.get(); }
    const QSet<QUrl> &accessedSecurityScopedURLs() const { return m_accessedURLs; }

    // The folder among `folders` (normalised, each with its source) that
    // holds path most closely; -1 when none does. Equal folders: the first.
    static int claimingFolder(const QString &normalizedPath, const QStringList &folders);

signals:
    // A batch was handed to the import queue.
    void batchHandedOver(const QList<QUrl> &urls, tavrel::import::ImportSessionPtr session);

private:
    std::shared_ptr<tavrel::library::LibrarySession> liveLibrary() const;
    void finishObservedChanges(const QStringList &paths);
    // Forms and hands over the batches of paths (normalised path → as
    // reported), one per claiming source, leaving out files handed over before.
    void importClaimed(const QList<std::pair<QString, QString>> &paths, const QString &onlySourceUid = QString());
    void askAboutMissingFolder(const QString &sourceUid);
    static QList<std::pair<QString, QString>> expandToFiles(const QStringList &paths);

    const bool m_shouldObserve;
    std::weak_ptr<tavrel::library::LibrarySession> m_library;
    KVImport *m_import = nullptr;
    std::unique_ptr<DirectoryObserver> m_folderObserver;
    QSet<QUrl> m_accessedURLs;
    std::unique_ptr<KVSourcesLedger> m_ledger;
    // Batches handed over whose files may not all be imported yet.
    struct HandedBatch
    {
        QString sourceUid;
        ImportSessionPtr session;
        QList<QUrl> urls;
        QList<QFileInfo> files;
    };
    std::vector<HandedBatch> m_handed;
    void forgetUnsettled();
    std::chrono::milliseconds m_importDelay{10000};
};

} // namespace tavrel::import
