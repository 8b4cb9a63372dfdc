/*
 * Turns what lies in tracked folders into import batches, one per source. Reports from the
 * DirectoryObserver wait in a timer, are expanded to single files and reach importClaimed;
 * startAll and addTrackedFolder get there at once through syncSource. importClaimed gives each
 * path to the source whose folder holds it most closely, drops files the ledger already knows,
 * then notes the rest in the ledger and submits them. Both routes may bring the same file, and the
 * ledger is what keeps it from being imported twice. tearDown strikes unfinished files from the
 * ledger and cuts the link to the import, which ends reports still waiting.
 */
#include "import/folders/kvsources.h"

#include "import/queue/kvimport.h"
#include "import/folders/directoryobserver.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzstrings.h"
#include "library/librarysession.h"
#include "model/context/deviceidentity.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/sourceschema.h"
#include "sync/qzsyncmanager.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace tavrel::import {

namespace {

QString text(const QString &key, const QString &english)
{
    return tavrel::foundation::qzLocalizedOrNothing(key).value_or(english);
}

// Gives nothing for a source without a folder path, so callers must handle sources that have no
// place on disk.
std::optional<QString> normalizedFolder(const tavrel::model::SourceSchema &source)
{
    if (source.folderPath().isEmpty())
        return std::nullopt;
    return tavrel::foundation::qzGetNormalizedPath(source.folderPath());
}

std::optional<QString> ledgerFile(const tavrel::library::LibrarySession *library)
{
    // Beside the local store: per device and library, and gone with them.
    if (!library || !library->engine())
        return std::nullopt;
    const QString store = library->engine()->localDatabasePath();
    if (store.isEmpty())
        return std::nullopt;
    // A store at "/d/lib/main.db" gives "/d/lib/ObservedFolderImports.json". Without a path the
    // ledger works in memory only.
    return QFileInfo(store).absolutePath() + QStringLiteral("/ObservedFolderImports.json");
}

} // namespace

// The ledger reads its file here, but no folder is watched or listed until startAll,
// updateFileObservers or addTrackedFolder is called.
KVSources::KVSources(const std::shared_ptr<tavrel::library::LibrarySession> &library, KVImport &import, bool shouldObserve)
    : m_shouldObserve(shouldObserve),
      m_library(library),
      m_import(&import),
      m_ledger(std::make_unique<KVSourcesLedger>(ledgerFile(library.get())))
{
}

KVSources::~KVSources()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit"));
    // Members are destroyed in reverse order of declaration, which would take m_ledger away before
    // the observer. Resetting it here ends the callbacks while everything they use still exists.
    m_folderObserver.reset();
}

// The session is held weakly, so this object does not keep a library open. Callers keep the
// returned pointer for as long as they use its context or records, and must ask again after any
// wait, because the library may have closed meanwhile.
std::shared_ptr<tavrel::library::LibrarySession> KVSources::liveLibrary() const
{
    std::shared_ptr<tavrel::library::LibrarySession> library = m_library.lock();
    if (!library || library->isClosed() || !library->storeContext())
        return nullptr;
    return library;
}

QStringList KVSources::getSourceFilePaths() const
{
    const auto library = liveLibrary();
    if (!library) {
        QZ_LOG_DEBUG(QStringLiteral("#source Cannot get source file paths: library or moc is nil."));
        return {};
    }
    QStringList paths;
    for (const tavrel::model::SourceSchema *source : tavrel::model::SourceSchema::qzAllActiveWithMoc(library->storeContext())) {
        const std::optional<QString> path = normalizedFolder(*source);
        // Two sources may track the same folder; it is watched once, and claimingFolder later
        // settles which of them gets the files.
        if (path && !paths.contains(*path))
            paths.append(*path);
    }
    QZ_LOG_INFO(QStringLiteral("#source Unique source paths: ") + paths.join(QStringLiteral(", ")));
    return paths;
}

void KVSources::updateFileObservers()
{
    // Leaves before anything is touched. startAll still runs syncSource in this mode, so present
    // files are imported although nothing is watched.
    if (!m_shouldObserve) {
        QZ_LOG_INFO(QStringLiteral("#source Skipping file observer callback due to shift key mode."));
        return;
    }
    const QStringList paths = getSourceFilePaths();
    // The old observer goes even when no folder is left, so removing the last source also ends the
    // watch.
    m_folderObserver.reset();
    if (paths.isEmpty()) {
        QZ_LOG_INFO(QStringLiteral("#source No source file paths to observe. Skipping observer setup."));
        return;
    }
    // The callback goes through a guarded pointer, so a report that comes after this object is
    // gone is dropped.
    QPointer<KVSources> self(this);
    m_folderObserver = std::make_unique<DirectoryObserver>([self](const QStringList &changed) {
        if (self)
            self->importObservedChanges(changed);
    });
    const auto library = liveLibrary();
    if (!library)
        return;
    // Sources added or changed in this run are written before their folders
    // report anything.
    library->storeContext()->qzSaveAndHandleError();
    // Comes last because applying the folders makes the observer report the files already there,
    // and the callback needs a live library. After startAll or addTrackedFolder those reports
    // largely repeat what syncSource handed over, and the ledger filters them out.
    m_folderObserver->setObservedDirectories(paths);
}

void KVSources::importObservedChanges(const QStringList &paths)
{
    if (!liveLibrary()) {
        QZ_LOG_WARNING(QStringLiteral("#source Failed to get library or moc in file observer callback."));
        return;
    }
    // Only for the message, and cut to whole seconds: 10000 ms shows as 10, 1500 ms as 1. The
    // timer below uses the exact delay.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_importDelay).count();
    QZ_LOG_USER_INFO(QStringLiteral("Observed %1 changes, will import in %2 seconds.").arg(paths.size()).arg(seconds));
    QZ_LOG_INFO(QStringLiteral("#source File observer presents %1 files.").arg(paths.size()));
    if (paths.isEmpty())
        return;
    QZ_LOG_DEBUG(QStringLiteral("#source ### Files: ") + paths.join(QStringLiteral(", ")));
    // Each report waits on its own; batches are never merged.
    QTimer::singleShot(m_importDelay, this, [this, paths] { finishObservedChanges(paths); });
}

// Runs when the delay is over, so the conditions checked at the report are checked again; tearDown
// may have cleared m_import and m_library in between.
void KVSources::finishObservedChanges(const QStringList &paths)
{
    if (!liveLibrary() || !m_import) // closed during the wait
        return;
    // Carries the paths as reported, before folders are expanded or sources claim anything, so it
    // can name files that are not imported in the end.
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_willUpdateWatchedFoldersList,
                                                                    QVariant(paths));
    importClaimed(expandToFiles(paths));
}

// Returns pairs of normalised path and path as reported: the first serves for claiming and the
// ledger, the second for the URL handed to the import. A folder is replaced by its visible files,
// whose listed path fills both places. A path that no longer exists passes through as if it were a
// file and is dropped by the isFile check in importClaimed.
QList<std::pair<QString, QString>> KVSources::expandToFiles(const QStringList &paths)
{
    QList<std::pair<QString, QString>> files;
    for (const QString &path : paths) {
        const std::optional<QString> normalized = tavrel::foundation::qzGetNormalizedPath(path);
        if (!normalized)
            continue;
        const QUrl url = QUrl::fromLocalFile(*normalized);
        if (tavrel::foundation::qzIsExistingFolder(url)) {
            for (const QUrl &file : tavrel::foundation::qzListAllVisibleFiles(url))
                files.append({file.toLocalFile(), file.toLocalFile()});
        } else {
            files.append({*normalized, path});
        }
    }
    return files;
}

int KVSources::claimingFolder(const QString &normalizedPath, const QStringList &folders)
{
    int best = -1;
    for (int i = 0; i < folders.size(); ++i) {
        if (!qzPathIsInside(normalizedPath, folders[i]))
            continue;
        // Folders holding the same path lie inside one another, so the longer one is the deeper
        // one. For "/home/u/in/tax/a.pdf", "/home/u/in" (10 characters) gives way to
        // "/home/u/in/tax" (14). The strict comparison keeps the first of two equal folders.
        if (best < 0 || folders[i].size() > folders[best].size())
            best = i;
    }
    return best;
}

void KVSources::importClaimed(const QList<std::pair<QString, QString>> &paths, const QString &onlySourceUid)
{
    const auto library = liveLibrary();
    if (!library || !m_import)
        return;
    const QList<tavrel::model::SourceSchema *> sources = tavrel::model::SourceSchema::qzAllActiveWithMoc(library->storeContext());
    QStringList folders;
    // A source without a usable folder still adds an empty entry, because folders, sources and
    // claimed share one index.
    for (const tavrel::model::SourceSchema *source : sources)
        folders.append(normalizedFolder(*source).value_or(QString()));

    QList<QList<std::pair<QString, QString>>> claimed(sources.size());
    for (const auto &path : paths) {
        const int index = claimingFolder(path.first, folders);
        if (index < 0)
            continue;
        // Hidden names count below the folder only (".TavrelTrash", partial
        // downloads), so a folder inside a hidden one is still observed.
        const QString folder = folders[index];
        // For the folder "/a/.x/in", the file "/a/.x/in/b.pdf" leaves "/b.pdf" and is kept, while
        // "/a/.x/in/.TavrelTrash/b.pdf" is skipped. A skipped file is not offered to an outer
        // folder's source either.
        if (qzPathHasHiddenComponent(path.first.mid(folder.size())))
            continue;
        claimed[index].append(path);
    }
    for (int i = 0; i < sources.size(); ++i) {
        tavrel::model::SourceSchema &source = *sources[i];
        const QString uid = source.uid();
        // The uid is compared only after all sources have made their claims. With sources on "/in"
        // and "/in/tax", syncing "/in" therefore leaves "/in/tax/a.pdf" alone instead of taking it
        // from the nearer source.
        if (claimed[i].isEmpty() || (!onlySourceUid.isEmpty() && uid != onlySourceUid))
            continue;
        QList<QUrl> urls;
        QList<QFileInfo> handed;
        for (const auto &[normalized, reported] : std::as_const(claimed[i])) {
            const QFileInfo info(normalized);
            // The ledger learns of these files only after the loop, so it cannot catch a repeat
            // within one report. If "/in/sub" and "/in/sub/a.pdf" arrive together, a.pdf appears
            // twice, and the check against handed removes the second.
            if (!info.isFile() || !m_ledger->isNew(uid, info) || handed.contains(info))
                continue;
            const std::optional<QUrl> url = tavrel::foundation::qzFileURLFromReference(reported);
            if (!url)
                continue;
            urls.append(*url);
            handed.append(info);
        }
        if (urls.isEmpty()) {
            QZ_LOG_DEBUG(QStringLiteral("#source Nothing new from source: ") + source.title());
            continue;
        }
        QZ_LOG_INFO(QStringLiteral("#source Importing files from source: ") + source.title());
        auto session = std::make_shared<KVImportSession>(m_import->modifierKeys());
        session->sourceID = uid;
        session->deleteAfterImport = source.deleteAfterImport().value_or(false);
        session->isManualMode = false;
        // Noted before submit, so that a later report of the same files finds them known, and
        // while the files are still in place to be stamped; the session may be set to delete them
        // after import.
        m_ledger->remember(uid, handed);
        // Batches whose files are all settled have nothing left for forgetUnsettled to strike, so
        // they are dropped here and the list does not grow with each import.
        std::erase_if(m_handed, [](const HandedBatch &batch) {
            return std::all_of(batch.urls.begin(), batch.urls.end(),
                               [&](const QUrl &url) { return batch.session->isSettled(url); });
        });
        // urls and handed were filled in step, so entry i of both is the same file.
        // forgetUnsettled relies on this.
        m_handed.push_back({uid, session, urls, handed});
        ImportBatch batch;
        batch.urls = urls;
        m_import->submit(batch, session);
        emit batchHandedOver(urls, session);
    }
}

// The order matters: the ledger is pruned and bookmarks are made first, then the watch begins,
// then present files are imported. Watching before listing means a file that arrives during the
// listing is still reported.
bool KVSources::startAll()
{
    QZ_LOG_DEBUG(QStringLiteral("#source Start observing all tracked folders."));
    const auto library = liveLibrary();
    if (!library) {
        QZ_LOG_WARNING(QStringLiteral("#source Cannot start all: library or moc is nil."));
        return false;
    }
    const QList<tavrel::model::SourceSchema *> sources = tavrel::model::SourceSchema::qzAllActiveWithMoc(library->storeContext());
    QSet<QString> uids;
    for (const tavrel::model::SourceSchema *source : sources)
        uids.insert(source->uid());
    // Done only once the library is known to be live, since an empty set of uids erases the whole
    // ledger.
    m_ledger->prune(uids);
    if (sources.isEmpty()) {
        updateFileObservers();
        return true;
    }
    for (tavrel::model::SourceSchema *source : sources) {
        // A filled pattern already holds a bookmark in Base64 and is left as it is. A failed
        // bookmark is only logged, and the source is still synchronised below.
        if (!source->pattern().isEmpty() || source->folderPath().isEmpty())
            continue;
        const std::optional<QUrl> url = tavrel::foundation::qzFileURLFromReference(source->folderPath());
        if (!url || !tavrel::foundation::qzIsExistingFolder(*url))
            continue;
        QZ_LOG_INFO(QStringLiteral("#source Upgrade source to bookmark: ") + source->folderPath());
        const std::optional<QByteArray> bookmark = tavrel::foundation::qzFileSecureBookmark(url);
        if (!bookmark)
            QZ_LOG_WARNING(QStringLiteral("#source Failed to upgrade source to bookmark: ") + source->folderPath());
        else
            source->setPattern(QString::fromLatin1(bookmark->toBase64()));
    }
    updateFileObservers();
    for (tavrel::model::SourceSchema *source : sources) {
        const std::optional<QUrl> url = source->folderURL();
        if (url && tavrel::foundation::qzIsExistingFolder(*url)) {
            m_accessedURLs.insert(*url);
            QZ_LOG_USER_INFO(QStringLiteral("Observing at ") + tavrel::foundation::qzDisplayPath(url->toLocalFile()));
        }
        syncSource(*source);
    }
    return true;
}

bool KVSources::syncSource(tavrel::model::SourceSchema &source)
{
    const std::optional<QUrl> url = source.folderURL();
    if (!url || !tavrel::foundation::qzIsExistingFolder(*url)) {
        // Asked from the event loop, so that startAll can go on with its other sources instead of
        // stopping at a question. The uid is passed rather than the record, which is looked up
        // again when the question is due.
        QTimer::singleShot(0, this, [this, uid = source.uid()] { askAboutMissingFolder(uid); });
        return false;
    }
    QList<std::pair<QString, QString>> files;
    for (const QUrl &file : tavrel::foundation::qzListAllVisibleFiles(*url)) {
        const QString path = file.toLocalFile();
        files.append({tavrel::foundation::qzGetNormalizedPath(path).value_or(path), path});
    }
    importClaimed(files, source.uid());
    return true;
}

void KVSources::askAboutMissingFolder(const QString &sourceUid)
{
    const auto library = liveLibrary();
    if (!library)
        return;
    tavrel::model::SourceSchema *source = nullptr;
    for (tavrel::model::SourceSchema *candidate : tavrel::model::SourceSchema::qzAllActiveWithMoc(library->storeContext()))
        if (candidate->uid() == sourceUid)
            source = candidate;
    if (!source)
        return;
    std::optional<QString> path;
    if (const std::optional<QUrl> url = source->folderURL())
        path = tavrel::foundation::qzFilePathFromAny(*url);
    if (!path || path->isEmpty())
        path = text(QStringLiteral("source.error.empty_path"), QStringLiteral("(no path)"));
    // "%@" stands for the folder's path and is replaced below, so a translated message must
    // contain it for the path to show.
    const QString message = text(QStringLiteral("source.error.folder_not_found.message"),
                                 QStringLiteral("The observed folder “%@” cannot be found. Keep observing it, or remove it?"));
    const bool keep = tavrel::foundation::qzConfirm(
        *library->alerts(), text(QStringLiteral("source.error.folder_not_found.title"), QStringLiteral("Observed folder not found")),
        tavrel::foundation::qzReplace(message, QStringLiteral("%@"), *path));
    if (keep)
        return;
    // The record is marked as deleted rather than removed, and the folder URL cached under its uid
    // is dropped with it.
    tavrel::model::SourceSchema::removeCachedFolderURL(sourceUid);
    source->setQzIsDeleted(true);
    library->saveDocument();
}

void KVSources::addTrackedFolder(const QUrl &folder, bool)
{
    const auto library = liveLibrary();
    if (!library) {
        QZ_LOG_WARNING(QStringLiteral("#source Cannot add tracked folder: library or moc is nil."));
        return;
    }
    auto *source = tavrel::model::SourceSchema::qzInsert(library->storeContext().get());
    if (!source) {
        QZ_LOG_ERROR(QStringLiteral("#source Failed to create new SourceSchema object."));
        return;
    }
    const QString plain = folder.toLocalFile();
    const QString path = tavrel::foundation::qzGetNormalizedPath(plain).value_or(plain);
    QString title = tavrel::foundation::qzGetLastPathComponent(path).value_or(path);
    if (title.isEmpty())
        title = text(QStringLiteral("source.new"), QStringLiteral("New Folder"));
    // Records take this device's id by themselves only where the device
    // identity installed its provider; without it the folder would never be
    // one of this device's sources.
    if (source->did().isEmpty())
        source->setDid(tavrel::model::qzDeviceId());
    source->setTitle(title);
    source->setFolderPath(path);
    const std::optional<QByteArray> bookmark =
        tavrel::foundation::qzFileSecureBookmark(tavrel::foundation::qzFileURLFromReference(path));
    if (bookmark)
        source->setPattern(QString::fromLatin1(bookmark->toBase64()));
    else
        QZ_LOG_WARNING(QStringLiteral("#source Failed to create bookmark for path: ") + path);
    source->setArchived(false);
    source->setDeleteAfterImport(false);
    source->setActive(true);
    // The record must be complete and saved before syncSource: importClaimed fetches the sources
    // afresh and matches them by uid, so a source missing from that list would get no files.
    library->storeContext()->qzSaveAndHandleError();
    syncSource(*source);
    updateFileObservers();
}

bool KVSources::stopAll()
{
    QZ_LOG_INFO(QStringLiteral("#source Stop observing all tracked folders."));
    if (m_folderObserver)
        m_folderObserver->stop();
    stopAccessingSecurityScopedURLs();
    return true;
}

void KVSources::stopAccessingSecurityScopedURLs()
{
    // No sandbox scopes on this platform: the set only records what was opened.
    m_accessedURLs.clear();
}

// A file whose import the closing library stops was handed over but never
// became a document: the next opening hands it over again.
void KVSources::forgetUnsettled()
{
    // Taking the list out leaves m_handed empty, so a second call has nothing to strike.
    for (const HandedBatch &batch : std::exchange(m_handed, {})) {
        QList<QFileInfo> unsettled;
        for (qsizetype i = 0; i < batch.urls.size(); ++i)
            if (!batch.session->isSettled(batch.urls[i]))
                unsettled.append(batch.files[i]);
        m_ledger->forget(batch.sourceUid, unsettled);
    }
}

void KVSources::tearDown()
{
    // Comes first, while the sessions in m_handed can still tell which files are settled.
    forgetUnsettled();
    m_folderObserver.reset();
    stopAccessingSecurityScopedURLs();
    stopAll();
    // A timer of importObservedChanges may still be running; with m_import null,
    // finishObservedChanges returns without importing.
    m_import = nullptr;
    m_library.reset();
}

} // namespace tavrel::import
