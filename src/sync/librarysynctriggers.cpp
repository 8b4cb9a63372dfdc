/*
 * Carries out the sync actions of a library document, including the rebuild that begins by closing
 * it. Window activation and the manual action ask the sync manager, when there is one, for an
 * immediate run. The full rebuild has two halves: doSyncFull() notes the library's URL and closes
 * the document, then the destructor hands that URL to openTavrelLibrary(), which moves the device
 * folder aside and opens the library again. A move that fails is logged, and the library is opened
 * all the same.
 */
#include "sync/librarysynctriggers.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "storage/qzlibraryassets.h"
#include "storage/syncinfofile.h"
#include "sync/qzsyncmanager.h"
#include "sync/synccontract.h"
#include "sync/syncstatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace tavrel::sync {

namespace {

// The workspace id comes from a file in the library folder, which other
// installations (or anyone with access to it) write: the name it makes must
// stay one plain folder name inside the data folder.
bool isPlainFolderName(const QString &name)
{
    // An id such as "../x" fails on its slash, while "..x" passes, being an ordinary name.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Moves the device folder of a library location aside; an error text, or
// empty when done or when there was nothing to move.
QString moveDeviceFolderAside(const QString &dataFolder, const QString &workspaceId, const QUrl &url)
{
    if (dataFolder.isEmpty())
        return QStringLiteral("no device data folder");
    const QString name = tavrel::storage::qzLocationHash(workspaceId, url);
    if (workspaceId.isEmpty() || !isPlainFolderName(workspaceId) || !isPlainFolderName(name))
        return QStringLiteral("the workspace id does not name a device folder");
    const QString folder = QDir(dataFolder).filePath(name);
    const QFileInfo info(folder);
    // exists() follows links, so a dangling link counts as nothing to move, while a link with a
    // live target reaches the next test and is refused.
    if (!info.exists())
        return QString();
    if (info.isSymLink() || !info.isDir())
        return QStringLiteral("%1 is not a device folder").arg(folder);
    const QString aside = folder + contract::replacedSuffix + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!QDir().rename(folder, aside))
        return QStringLiteral("%1 could not be moved aside").arg(folder);
    QZ_LOG_INFO(QStringLiteral("#sync Local data moved aside to ") + aside);
    return QString();
}

} // namespace

void openTavrelLibrary(const QUrl &url, bool force, const QString &dataFolder,
                       const std::function<void(const QUrl &)> &open)
{
    // The move needs the workspace id from the info file, so a URL that is not local, or an info
    // file that yields nothing, skips the move and leaves the device folder in use.
    if (force) {
        if (const std::optional<tavrel::storage::SyncInfoFile> info =
                url.isLocalFile() ? tavrel::storage::readInfoFile(url.toLocalFile()) : std::nullopt;
            !info) {
            QZ_LOG_ERROR(QStringLiteral("Could not read info file from ") + url.toString());
        } else if (const QString error = moveDeviceFolderAside(dataFolder, info->workspaceId, url); !error.isEmpty()) {
            QZ_LOG_ERROR(QStringLiteral("Error removing database: ") + error);
        }
    }
    if (open)
        open(url);
}

LibrarySyncTriggers::LibrarySyncTriggers(SyncLibrary &library, Reopen reopen, tavrel::foundation::QzUserDefaults *defaults)
    : m_library(library), m_reopen(std::move(reopen)),
      m_defaults(defaults ? defaults : &tavrel::foundation::QzUserDefaults::standard())
{
}

LibrarySyncTriggers::~LibrarySyncTriggers()
{
    if (!m_reopenLibraryAt)
        return;
    // The library is gone by now, so its engine has written everything.
    const QUrl url = *m_reopenLibraryAt;
    // Copied because the call may run once this object is gone; the lambda must not capture this.
    Reopen reopen = m_reopen;
    auto run = [url, reopen] { openTavrelLibrary(url, true, reopen.dataFolder, reopen.open); };
    // With the application as context the call runs in its thread, and is dropped if the
    // application goes first. Without one it runs at once.
    if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(200, app, run);
    else
        run();
}

void LibrarySyncTriggers::triggerSyncWindowActive()
{
    // Counted before the setting is read, so ignored activations count too.
    ++m_windowActiveCount;
    if (m_windowActiveCount < 2)
        return;
    if (m_defaults->boolForKey(QStringLiteral("SyncIgnoreWindowActive")))
        return;
    QZ_LOG_DEBUG(QStringLiteral("#lib #sync ") + m_library.logName() + QStringLiteral(" sync trigger window active"));
    if (QzSyncManager *manager = m_library.sync())
        manager->triggerSyncImmediate(QStringLiteral("Window active"));
}

void LibrarySyncTriggers::doSync()
{
    if (!m_library.isReady())
        return;
    QZ_LOG_DEBUG(QStringLiteral("#lib #sync ") + m_library.logName() + QStringLiteral(" sync trigger manually"));
    if (QzSyncManager *manager = m_library.sync())
        manager->triggerSyncImmediate(QStringLiteral("Manual forced trigger"));
}

void LibrarySyncTriggers::doSyncFull()
{
    if (!m_library.isReady())
        return;
    const std::optional<QUrl> url = m_library.fileUrl();
    if (!url)
        return;
    // Stored before the close, since the destructor acts only on this value. The close stays last
    // because it can end with this object destroyed.
    m_reopenLibraryAt = *url;
    m_library.closeDocument();
}

} // namespace tavrel::sync
