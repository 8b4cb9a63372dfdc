/*
 * Collects files that another application delivers after a paste, and removes them afterwards.
 * setupFilePromiseHandling() makes a new temporary folder and a receiver that watches it, and
 * keeps the receiver in a map keyed by library session. The receiver passes new files to the
 * completion until enough have come, the time runs out or it is stopped from outside. Its
 * stopped() signal then starts the clean-up, which lets the library's imports finish before the
 * folder goes.
 */
#include "import/paste/pastepromisereceiver.h"
#include "import/queue/importmodules.h"
#include "import/paste/pasteboardhelper.h"

#include "library/librarysession.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <map>

namespace tavrel::import {

PastePromiseReceiver::PastePromiseReceiver(QString folder, int announcedFiles, Completion completion,
                                           std::chrono::milliseconds timeout)
    : m_folder(std::move(folder)), m_announced(announcedFiles), m_completion(std::move(completion)),
      m_observer([this](const QStringList &paths) { arrived(paths); })
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        QZ_LOG_INFO(QStringLiteral("Pasteboard: Stopped waiting for promised files in ") + m_folder);
        stop();
    });
    // Started before the observer, so that a stop() caused by the observer's first report also
    // ends the timer.
    m_timeout.start();
    // Reports what is there already, then what arrives.
    m_observer.setObservedDirectories({m_folder});
}

PastePromiseReceiver::~PastePromiseReceiver() = default;

// Reached from the time-out, the file count, a newer receiver or the closing library. Clearing the
// flag first makes the signal go out once, even if a slot calls stop() again.
void PastePromiseReceiver::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    m_timeout.stop();
    m_observer.stop();
    emit stopped();
}

void PastePromiseReceiver::arrived(const QStringList &paths)
{
    if (!m_watching)
        return;
    QZ_LOG_INFO(QStringLiteral("Pasteboard: Originally found files ") + paths.join(QStringLiteral(", ")));
    QStringList ready;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Each file once: a sender that touches a file again sends no new one.
        if (path.isEmpty() || m_handed.contains(path) || !PasteboardHelper::isVisiblePath(path) || !info.isFile()
            || !info.isReadable())
            continue;
        m_handed.insert(path);
        m_handedOrder.append(path);
        ready.append(path);
    }
    if (!ready.isEmpty()) {
        QZ_LOG_INFO(QStringLiteral("Pasteboard: Finally handle files ") + ready.join(QStringLiteral(", ")));
        if (m_completion)
            m_completion(ready);
    }
    // Counts over all reports: with 3 announced, a report of 2 files and then one of 1 stop the
    // watch at the second. Comes after the completion, so that imports queued there can already
    // count when the clean-up looks at the queue.
    if (m_announced > 0 && m_handedOrder.size() >= m_announced)
        stop();
}

// --- PasteboardHelper's side

namespace {

// The sender's files stay only as long as their imports may still read
// them: what came late goes when the watch stops, the folder with the files
// handed over once the library's import queue is idle (or the library
// closes). The temporary folder would otherwise keep every pasted mail.
void removePromiseFolder(const std::weak_ptr<tavrel::library::LibrarySession> &weak, const QString &folder,
                         const QStringList &handed)
{
    // Paths are compared as plain strings, so the handed paths must be spelled as folder plus
    // name; an entry spelled otherwise is deleted here.
    const QSet<QString> kept(handed.begin(), handed.end());
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (kept.contains(entry.filePath()))
            continue;
        // A link to a directory is removed as a link, so that the content of its target stays.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    const auto library = weak.lock();
    // Holds the session weakly, so that the polling timer does not keep a library alive. A library
    // that is gone or closing counts as idle.
    const auto busy = [weak] {
        const auto lib = weak.lock();
        const ImportModules *modules = lib && !lib->isClosing() && !lib->isClosed() ? ImportModules::of(*lib) : nullptr;
        return modules && modules->importOperationCount() > 0;
    };
    if (handed.isEmpty() || !library || !busy()) {
        QDir(folder).removeRecursively();
        return;
    }
    // Being a child of the library's owner, the timer cannot outlive that object.
    auto *check = new QTimer(library->owner());
    check->setInterval(500);
    const auto finish = [check, folder] {
        QDir(folder).removeRecursively();
        check->stop();
        check->deleteLater();
    };
    QObject::connect(check, &QTimer::timeout, check, [busy, finish] {
        if (!busy())
            finish();
    });
    library->onClosed(check, finish);
    check->start();
}

} // namespace

struct PasteboardHelper::Impl
{
    // The running promise receiver of each open library.
    std::map<const tavrel::library::LibrarySession *, std::unique_ptr<PastePromiseReceiver>> receivers;
};

PasteboardHelper::PasteboardHelper() : d(std::make_unique<Impl>()) {}
PasteboardHelper::~PasteboardHelper() = default;

PasteboardHelper &PasteboardHelper::shared()
{
    // Made once and kept for the life of the process.
    static PasteboardHelper *helper = new PasteboardHelper;
    return *helper;
}


std::optional<QString> PasteboardHelper::makeFilePromiseFolder()
{
    const QString name = QStringLiteral("TavrelFilePromise_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = QDir::temp().filePath(name);
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

// Looks at the parent folders too, since a file inside a hidden folder counts as hidden:
// "/tmp/.work/a.pdf" fails at ".work". At most ten components are examined, from the file upwards.
bool PasteboardHelper::isVisiblePath(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int budget = 10; budget > 0; --budget) {
        const QString name = QFileInfo(current).fileName();
        if (!name.isEmpty() && name.startsWith(QLatin1Char('.')))
            return false;
        const QString parent = QFileInfo(current).path();
        // Ends the walk at a root, such as "/" or "C:".
        if (parent == current || parent.size() <= 2)
            return true;
        current = parent;
    }
    return true;
}

bool PasteboardHelper::setupFilePromiseHandling(const tavrel::library::SessionLink &link,
                                                int announcedFiles, PromiseCompletion completion,
                                                std::chrono::milliseconds timeout)
{
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    if (!library)
        return false;
    // At most one receiver per library: the previous one stops first.
    if (auto it = d->receivers.find(library.get()); it != d->receivers.end()) {
        // Stopping first starts the clean-up of the old folder. Deletion is deferred because this
        // can run inside the old receiver's own completion, and arrived() still uses its members
        // after that call returns.
        it->second->stop();
        it->second.release()->deleteLater();
        d->receivers.erase(it);
    }
    // By now the earlier receiver has ended, so a failure here leaves the library without a watch.
    const auto folder = makeFilePromiseFolder();
    if (!folder) {
        QZ_LOG_WARNING(QStringLiteral("Failed to create temporary directory for file promises"));
        return false;
    }
    QZ_LOG_INFO(QStringLiteral("Pasteboard: Start listening to changes at ") + *folder);
    auto receiver = std::make_unique<PastePromiseReceiver>(*folder, announcedFiles, std::move(completion), timeout);
    const tavrel::library::LibrarySession *key = library.get();
    PastePromiseReceiver *watch = receiver.get();
    QObject::connect(watch, &PastePromiseReceiver::stopped, watch,
                     [weak = std::weak_ptr<tavrel::library::LibrarySession>(library), folder = *folder, watch] {
                         removePromiseFolder(weak, folder, watch->handedOver());
                     });
    // Looks the receiver up by key, as the entry may have been replaced or removed since. The key
    // pointer is only compared, never followed.
    library->onClosed(receiver.get(), [this, key] {
        if (auto it = d->receivers.find(key); it != d->receivers.end()) {
            it->second->stop();
            it->second.release()->deleteLater();
            d->receivers.erase(it);
        }
    });
    d->receivers[key] = std::move(receiver);
    return true;
}

// A stopped receiver stays in the map until it is replaced or the library closes, so an entry
// alone does not prove a running watch. A null session finds nothing, because no entry is stored
// under null.
std::optional<QString> PasteboardHelper::filePromiseFolder(const tavrel::library::SessionLink &library) const
{
    const std::shared_ptr<tavrel::library::LibrarySession> session = library.session();
    const auto it = d->receivers.find(session.get());
    if (it == d->receivers.end() || !it->second->isWatching())
        return std::nullopt;
    return it->second->folder();
}

} // namespace tavrel::import
