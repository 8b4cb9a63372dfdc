/*
 * Collects the files a sending application writes into a fresh temporary folder and passes each
 * usable one to a completion, with at most one receiver per library. setupFilePromiseHandling()
 * makes the folder and the receiver, whose observer reports paths to arrived(); that filters them,
 * calls the completion and checks the announced count. The count, the time-out, a closing library
 * and a replacement all end in stop(). A stopped receiver stays in the map until its library
 * closes or a new set-up replaces it.
 */
#include "import/pastepromisereceiver.h"
#include "import/pasteboardhelper.h"

#include "library/kvtavrellibrary.h"

#include "foundation/log.h"

#include <QDir>
#include <QFileInfo>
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
    // Arriving files do not restart this timer. It starts before the observation, so that a stop()
    // reached from the first report also ends it.
    m_timeout.start();
    // Reports what is there already, then what arrives.
    m_observer.setObservedDirectories({m_folder});
}

PastePromiseReceiver::~PastePromiseReceiver() = default;

void PastePromiseReceiver::stop()
{
    // Later calls return here, so stopped() is emitted once even if the completion calls stop()
    // and the announced count is then reached too.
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
        // A path that fails a check is not recorded, so a later report of it is examined again.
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
    // With 3 announced, reports of 2 files and then 1 more give sizes 2 and 3, and the second
    // stops the watch.
    if (m_announced > 0 && m_handedOrder.size() >= m_announced)
        stop();
}

// --- PasteboardHelper's side

struct PasteboardHelper::Impl
{
    // The running promise receiver of each open library.
    std::map<const tavrel::library::KVTavrelLibrary *, std::unique_ptr<PastePromiseReceiver>> receivers;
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

bool PasteboardHelper::isVisiblePath(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Climbs from the file name towards the root, at most ten names. For /home/a/.cache/x.pdf it
    // passes "x.pdf", then meets ".cache" and returns false. A parent of one or two characters,
    // such as "/", counts as the top.
    for (int budget = 10; budget > 0; --budget) {
        const QString name = QFileInfo(current).fileName();
        if (!name.isEmpty() && name.startsWith(QLatin1Char('.')))
            return false;
        const QString parent = QFileInfo(current).path();
        if (parent == current || parent.size() <= 2)
            return true;
        current = parent;
    }
    return true;
}

bool PasteboardHelper::setupFilePromiseHandling(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                                int announcedFiles, PromiseCompletion completion,
                                                std::chrono::milliseconds timeout)
{
    if (!library)
        return false;
    // At most one receiver per library: the previous one stops first.
    if (auto it = d->receivers.find(library.get()); it != d->receivers.end()) {
        it->second->stop();
        // Released before the erase so that the map does not delete it at once: this call may come
        // from within the receiver's own completion. A failure to make the new folder below leaves
        // the library without a receiver.
        it->second.release()->deleteLater();
        d->receivers.erase(it);
    }
    const auto folder = makeFilePromiseFolder();
    if (!folder) {
        QZ_LOG_WARNING(QStringLiteral("Failed to create temporary directory for file promises"));
        return false;
    }
    QZ_LOG_INFO(QStringLiteral("Pasteboard: Start listening to changes at ") + *folder);
    auto receiver = std::make_unique<PastePromiseReceiver>(*folder, announcedFiles, std::move(completion), timeout);
    const tavrel::library::KVTavrelLibrary *key = library.get();
    QObject::connect(library.get(), &tavrel::library::KVTavrelLibrary::closed, receiver.get(), [this, key] {
        // Looked up anew, because a replaced receiver keeps its connection until its deferred
        // deletion. If the library closes before that, the first handler removes the entry and the
        // second finds none.
        if (auto it = d->receivers.find(key); it != d->receivers.end()) {
            it->second->stop();
            it->second.release()->deleteLater();
            d->receivers.erase(it);
        }
    });
    d->receivers[key] = std::move(receiver);
    return true;
}

std::optional<QString> PasteboardHelper::filePromiseFolder(const tavrel::library::KVTavrelLibrary &library) const
{
    const auto it = d->receivers.find(&library);
    // The entry outlives the watch, so finding one is not enough.
    if (it == d->receivers.end() || !it->second->isWatching())
        return std::nullopt;
    return it->second->folder();
}

} // namespace tavrel::import
